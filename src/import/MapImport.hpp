#pragma once

#include "model/FileIO.hpp"
#include "model/Record.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pondril {

// What one import of an outside map file made.
struct MapImportResult {
    std::vector<Record> records;       // one per sheet, in sheet order
    std::size_t nodes = 0;             // nodes made over all records
    std::size_t notes = 0;             // of those, nodes with a non-empty note
    std::vector<std::string> warnings; // distinct, sorted ascending
};

// Most nodes one import may make, and the deepest topic level (the root is level 0).
inline constexpr std::size_t maxImportNodes = 30'000;
inline constexpr int maxTopicDepth = 150;
// Most picture references one import may follow. A topic takes the pictures of every topic
// below it, so a deep chain over many pictures multiplies them: a 19 MB file made 11 million
// attachments in 3.5 GB of memory before this limit.
inline constexpr std::size_t maxImportImageReferences = 10 * maxImportNodes;
// Most bytes one import inflates out of an archive, ten times what one entry may hold. Entries
// can share their compressed data and bzip2 packs a gigabyte into a few hundred bytes, so
// without it a file of a few kilobytes could fill the disk with copies of its pictures.
inline constexpr std::size_t maxImportInflatedBytes = 1'048'576'000;

// Converts an XMind archive (extension "xmind" in any case) or a FreeMind-style XML file
// into new records. The source file and the archive entries that topics refer to are copied
// into `assets` under fresh names, and stay there whatever the outcome; each appears whole
// or not at all, and all of them are on disk when the records are returned. Touches no
// application state; throws the errors 40 to 49 of the "pondril" domain and the system's.
// Pictures and files past `inflateBudget` are not copied and get a warning. When `stop` asks
// it to, the copy of the source ends and throws CopyCancelled before any conversion begins.
MapImportResult importMapFile(const std::filesystem::path& source,
                              const std::filesystem::path& assets,
                              std::size_t inflateBudget = maxImportInflatedBytes,
                              const StopRequest& stop = {});

} // namespace pondril
