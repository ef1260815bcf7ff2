#pragma once

#include "model/Date.hpp"
#include "model/Library.hpp"

#include <filesystem>
#include <string>
#include <vector>

// The full backup: a plain folder holding `library.json` and `Attachments/`, a flat copy of
// every stored file the library's attachments name.
namespace pondril {

// Every attachment of every node of every record: records in order, nodes in pre-order (a
// node's own attachments before its children's, folded branches included). Duplicates stay.
std::vector<Attachment> libraryAttachments(const std::vector<Record>& records);

// The path of the stored file `filename` inside `folder`, unresolved. Throws code 10 for a
// name that is empty, "." or ".." or holds a "/" or "\", and code 11 for a name whose location,
// symbolic links resolved, lies outside the folder.
std::filesystem::path safeAttachment(const std::string& filename,
                                     const std::filesystem::path& folder);

// Writes `library` and a copy of every attachment file it names (read from `assets`) as a new
// backup folder at `destination`. The folder is built under a hidden ".pondril-<UUID>" sibling
// and renamed into place only when complete; on any failure that staging folder is removed
// and nothing exists at `destination`. Throws code 12 when something already exists there.
void writeBackup(const Library& library, const std::filesystem::path& assets,
                 const std::filesystem::path& destination);

// Checks the whole backup at `backup` first (codes 10, 11 and 13: nothing is copied when a
// check fails), then copies its attachment files into `assets` under fresh names and returns
// its records as new records: fresh record, node and attachment ids, titles with "（导入）".
std::vector<Record> readBackup(const std::filesystem::path& backup,
                               const std::filesystem::path& assets);

// "pondril-2024-05-01T08-30-00Z.pondrilbackup" for that instant in UTC.
std::string proposedBackupName(Date now);

} // namespace pondril
