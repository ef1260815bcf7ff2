#pragma once

#include "FuzzCheck.hpp"
#include "Scratch.hpp"
#include "import/MapImport.hpp"
#include "model/ModelJson.hpp"

#include <set>

namespace pondril::fuzz {

namespace detail {

inline std::size_t countNodes(const Thought& node, std::set<std::string>& files) {
    std::size_t n = 1;
    if (node.attachments)
        for (const Attachment& a : *node.attachments)
            files.insert(a.filename);
    for (const Thought& child : node.children)
        n += countNodes(child, files);
    return n;
}

// A stored name as the import makes it: 36 characters of a UUID, ".", the extension.
inline bool freshName(const std::string& name) {
    return name.size() >= 37 && name[36] == '.' &&
           name.find_first_not_of("0123456789ABCDEF-") == 36;
}

} // namespace detail

// Imports the input as a file of that name into an attachments folder beside it, and checks
// what the user would be left with: a clean Error or records the program can store and read
// back; the source untouched; nothing written but fresh, whole files in the attachments folder;
// and after a success, every file there belonging to an attachment of the result.
inline void importAndCheck(Scratch& scratch, const std::string& name, std::string_view input) {
    std::filesystem::path source = scratch.put(name, input);
    std::filesystem::path assets = scratch.box() / "Attachments";
    std::optional<MapImportResult> result;
    try {
        result = importMapFile(source, assets);
    } catch (const Error& error) {
        if (error.displayText().empty())
            broken("an error without a text to show");
    }

    scratch.expectNothingOutsideTheBox();
    if (namesIn(scratch.box()) != std::vector<std::string>{"Attachments", name})
        broken("a file was written beside the source and its attachments folder");
    if (readWholeFile(source) != input)
        broken("the source file was changed");
    std::vector<std::string> stored = namesIn(assets);
    for (const std::string& file : stored) {
        if (!detail::freshName(file))
            broken("a file in the attachments folder under a name the import does not make");
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(assets / file)))
            broken("something in the attachments folder that is no regular file");
    }
    if (!result)
        return;

    if (result->records.empty() || result->warnings.empty())
        broken("a success without records or without the standing warning");
    std::set<std::string> referenced;
    std::size_t nodes = 0;
    for (const Record& record : result->records) {
        if (record.roots.size() != 1 || record.created)
            broken("an imported record of another shape");
        nodes += detail::countNodes(record.roots[0], referenced);
        // The library stores the records as they are; they must read back the same.
        std::string written = encodeRecord(record);
        Record back;
        try {
            back = decodeRecord(written);
        } catch (const Error& error) {
            std::fprintf(stderr, "%s\n", error.what());
            broken("an imported record that does not read back once stored");
        }
        if (!same(back, record) || encodeRecord(back) != written)
            broken("an imported record reads back as another");
    }
    if (nodes != result->nodes || nodes > maxImportNodes)
        broken("the node count is not the number of nodes made");
    if (std::vector<std::string>(referenced.begin(), referenced.end()) != stored)
        broken("the attachments folder and the attachments of the result differ");
    const Attachment& original = result->records[0].roots[0].attachments->back();
    if (readWholeFile(assets / original.filename) != input)
        broken("the source copy differs from the source");
}

} // namespace pondril::fuzz
