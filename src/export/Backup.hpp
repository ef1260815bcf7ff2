#pragma once

#include "model/Date.hpp"
#include "model/FileIO.hpp"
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
// backup folder at `destination`. The folder is built under a hidden ".pondril-<UUID>" sibling,
// locked while it is written, flushed to disk and renamed into place only when complete, and
// the folder holding it is flushed after the rename; on any failure, CopyCancelled included,
// that staging folder is removed and nothing exists at `destination`. Staging folders that an
// earlier backup left there (killed midway) are removed first, unless a running backup holds
// their lock. Throws code 12 when something already exists at `destination`.
void writeBackup(const Library& library, const std::filesystem::path& assets,
                 const std::filesystem::path& destination, const StopRequest& stop = {});

// Checks the whole backup at `backup` first (codes 10, 11 and 13: nothing is copied when a
// check fails), then copies its attachment files into `assets` under fresh names, each whole or
// not at all, and returns its records as new records: fresh record, node and attachment ids,
// titles with "（导入）". The copies are on disk when it returns. `stop` as for writeBackup.
std::vector<Record> readBackup(const std::filesystem::path& backup,
                               const std::filesystem::path& assets, const StopRequest& stop = {});

// "pondril-2024-05-01T08-30-00Z.pondrilbackup" for that instant in UTC.
std::string proposedBackupName(Date now);

} // namespace pondril
