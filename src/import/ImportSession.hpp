#pragma once

#include "import/Zip.hpp"
#include "model/Attachment.hpp"
#include "model/FileIO.hpp"
#include "model/Record.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pondril {

// The state of one conversion of an outside map file, shared by its readers.
struct ImportSession {
    std::filesystem::path source;
    std::filesystem::path assets;
    FileSystemFlush* files = nullptr; // the attachments folder, open for new files
    bool archive = false;
    std::optional<ZipArchive> zip;           // the source, open once in archive mode
    std::unordered_set<std::string> entries; // entry names of the archive
    std::size_t inflateBudget = 0;           // most bytes the archive's entries may inflate to
    std::size_t nodes = 0;
    std::size_t notes = 0;
    std::size_t imageReferences = 0;
    Attachment sourceAttachment;

    // Resolves an image source or a link to an attachment copied out of the archive, once
    // per reference text; otherwise records a warning and gives nothing. Never throws.
    std::optional<Attachment> attach(const std::string& reference);
    // Counts a finished node; throws error 43 past the node limit.
    void account(const Thought& node);
    // Counts the picture references a topic is about to follow; throws error 49 past their
    // limit.
    void accountImages(std::size_t references);
    void warn(const std::string& text);
    // The distinct warnings, sorted by their canonically composed texts.
    std::vector<std::string> sortedWarnings() const;

    // A new record of one sheet, its root ending with the source attachment.
    Record makeRecord(std::string title, Thought root) const;
    // The source's file name without its extension: the title of a sheet without one.
    std::string fallbackTitle() const;

private:
    std::unordered_map<std::string, Attachment> cache_; // keyed by the reference as written
    std::unordered_set<std::string> unreadableEntries_; // entry names whose reading failed
    std::unordered_set<std::string> seenWarnings_;
    std::map<std::string, std::string> warnings_; // composed form -> text as first added
};

// The attachments of one node as they are found: each attachment once, however often the
// node or the topics below it refer to it. Listed twice it would show twice in the node and
// go as one, and a picture repeated in a deep topic would be copied into the list of every
// topic above it once per mention: a small file could make millions of entries.
class NodeAttachments {
public:
    void add(const Attachment& attachment) {
        if (stored_.insert(attachment.filename).second)
            list_.push_back(attachment);
    }
    // The list, or nothing when it is empty.
    std::optional<std::vector<Attachment>> take() {
        if (list_.empty())
            return std::nullopt;
        return std::move(list_);
    }

private:
    std::vector<Attachment> list_;
    std::unordered_set<std::string> stored_; // stored names are fresh for every attachment
};

// A fresh stored file name: an upper-case UUID, ".", and the extension unchanged.
std::string storedFileName(const std::string& extension);

// Joins note parts with a blank line; no parts gives no note.
std::optional<std::string> joinedNote(std::vector<std::string> parts);

// The two readers: the sheets of an archive's content.json, or of content.xml / a
// FreeMind-style file.
std::vector<Record> readJsonSheets(ImportSession& session);
std::vector<Record> readXmlSheets(ImportSession& session);

} // namespace pondril
