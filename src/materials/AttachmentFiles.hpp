#pragma once

#include "model/Attachment.hpp"
#include "model/FileIO.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pondril {

// The extensions, in lower case, whose files are shown as pictures.
const std::vector<std::string>& imageExtensions();

// Whether the file name's extension, in any case, names an image type.
bool isImageFileName(const std::filesystem::path& file);

// A fresh name for a stored copy of `source`: an upper-case UUID, ".", and the source's
// extension as written ("UUID." when it has none).
std::string storedAttachmentName(const std::filesystem::path& source);

// Whether `name` has the form storedAttachmentName gives: an upper-case hyphenated UUID, ".",
// and an extension without "." or "/".
bool isStoredAttachmentName(std::string_view name);

// Removes from `assets` the hidden partial copies of stored files that copies killed midway
// left behind on a file system without unnamed files: only of stored files' names, never a copy
// still being made (see removeUnfinishedWrites).
void removeUnfinishedCopies(const std::filesystem::path& assets);

// What copying a batch of chosen files into the attachments folder gave.
struct AttachmentCopy {
    std::vector<Attachment> batch;     // the files copied, in the order given
    std::vector<std::string> failures; // "name: description" for each file that failed
};

// Copies each file into `assets` (made when missing) under a fresh name, each whole or not at
// all; the batch is on disk when it returns. A file that fails adds a failure line and the next
// one is tried; files already copied stay. When `stop` ends a copy, the files after it are not
// tried.
AttachmentCopy copyAttachments(const std::vector<std::filesystem::path>& files,
                               const std::filesystem::path& assets, const StopRequest& stop = {});

} // namespace pondril
