/*
 * Turns one outside map file into records. It copies the source into the asset folder and opens
 * the source as a zip archive when its extension is "xmind". It then hands one shared
 * ImportSession to the JSON reader when the archive holds content.json, or to the XML reader
 * otherwise. Counts and warnings gathered in the session go into the result before one flush makes
 * the written files durable.
 */
#include "import/MapImport.hpp"

#include "import/ImportSession.hpp"
#include "import/TextPath.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

namespace pondril {

namespace {

// Splits the listing at newlines into a set of entry names after replacing invalid UTF-8, skipping
// empty lines: "a", a blank line and "b" give {"a", "b"}.
std::unordered_set<std::string> entryNames(const std::string& listing) {
    std::unordered_set<std::string> names;
    std::string text = replacingInvalidUtf8(listing);
    std::size_t start = 0;
    // The loop also runs when start equals the size, so a last name without a trailing newline is
    // still taken.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

MapImportResult importMapFile(const std::filesystem::path& source,
                              const std::filesystem::path& assets, std::size_t inflateBudget,
                              const StopRequest& stop) {
    createFolders(assets);
    // The source's copy and the pictures reach the disk in one flush at the end, not one each;
    // until then no record names them.
    FileSystemFlush durable(assets);
    ImportSession session;
    session.files = &durable;
    session.inflateBudget = inflateBudget;
    session.source = source;
    session.assets = assets;
    std::string fileName = source.filename().string();
    std::string extension = pathExtension(fileName);
    session.archive = asciiLower(extension) == "xmind";
    // A file that is no archive fails here, before anything is copied.
    if (session.archive) {
        session.zip.emplace(source);
        session.entries = entryNames(session.zip->listing());
    }

    std::string stored = storedFileName(extension);
    durable.copyNewFile(source, stored, stop);
    // A stop request seen after the copy also ends the import here, before any sheet is read.
    if (stop && stop())
        throw CopyCancelled();
    session.sourceAttachment = Attachment{Uuid::random(), "原始文件 · " + fileName, stored, false};

    MapImportResult result;
    result.records = session.archive && session.entries.contains("content.json")
                         ? readJsonSheets(session)
                         : readXmlSheets(session);
    // An import that yields no record fails instead of returning an empty result.
    if (result.records.empty())
        throw Error::pondril(48);
    session.warn("主题样式、跨节点关系、任务等尚未转换；原文件已附在每份导入图的根节点资料中。");
    result.nodes = session.nodes;
    result.notes = session.notes;
    result.warnings = session.sortedWarnings();
    durable.flush();
    return result;
}

} // namespace pondril
