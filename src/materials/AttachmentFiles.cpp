/*
 * Names, classifies and copies attachment files into the attachments folder. Each stored copy gets
 * a fresh UUID-based name from storedAttachmentName, and isStoredAttachmentName accepts exactly
 * that form, so removeUnfinishedCopies can clear partial copies without touching other files.
 * copyAttachments copies a list one file at a time through a single FileSystemFlush. It collects
 * the copied attachments and one failure line per failed file, then flushes once at the end, so
 * the batch is only reported after it reaches the disk.
 */
#include "materials/AttachmentFiles.hpp"

#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <algorithm>
#include <optional>

namespace pondril {

namespace fs = std::filesystem;

const std::vector<std::string>& imageExtensions() {
    static const std::vector<std::string> extensions = {"png",  "jpg",  "jpeg", "jpe",  "gif",
                                                        "bmp",  "tiff", "tif",  "heic", "heif",
                                                        "webp", "avif", "ico",  "icns", "svg"};
    return extensions;
}

// Example: "Photo.JPG" gives ".JPG", then "JPG", then "jpg", which is in the list. A name with no
// extension, or with only ".", fails the size check.
bool isImageFileName(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension.size() < 2)
        return false;
    extension.erase(0, 1);
    // Only ASCII A to Z are lowered, so the result does not depend on the locale.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    const auto& images = imageExtensions();
    return std::find(images.begin(), images.end(), extension) != images.end();
}

std::string storedAttachmentName(const fs::path& source) {
    std::string extension = source.extension().string();
    if (!extension.empty())
        extension.erase(0, 1); // the dot
    // Example: "a.PDF" gives the UUID followed by ".PDF", because the extension keeps its case.
    return Uuid::random().toString() + "." + extension;
}

bool isStoredAttachmentName(std::string_view name) {
    constexpr std::size_t uuidLength = 36;
    // The first 36 characters must be the UUID and the 37th a dot. A name of exactly 37
    // characters, UUID plus ".", passes with an empty extension.
    if (name.size() <= uuidLength || name[uuidLength] != '.')
        return false;
    const std::string_view id = name.substr(0, uuidLength);
    const std::optional<Uuid> parsed = Uuid::parse(id);
    // Comparing toString with the text rejects any spelling that parse accepts but toString would
    // not produce.
    return parsed && parsed->toString() == id &&
           name.find_first_of("./", uuidLength + 1) == std::string_view::npos;
}

void removeUnfinishedCopies(const fs::path& assets) {
    removeUnfinishedWrites(assets, isStoredAttachmentName);
}

AttachmentCopy copyAttachments(const std::vector<fs::path>& files, const fs::path& assets,
                               const StopRequest& stop) {
    AttachmentCopy copy;
    // The copies reach the disk in one flush at the end, before the batch names them.
    std::optional<FileSystemFlush> durable;
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        try {
            createFolders(assets);
            // The FileSystemFlush is made lazily: only after the folder exists, and only when at
            // least one file is tried.
            if (!durable)
                durable.emplace(assets);
            std::string filename = storedAttachmentName(file);
            durable->copyNewFile(file, filename, stop);
            copy.batch.push_back(Attachment{Uuid::random(), name, filename, isImageFileName(file)});
        } catch (const CopyCancelled&) {
            break; // the process is ending: the rest is not copied
        } catch (const Error& error) {
            copy.failures.push_back(name + ": " + error.displayText());
        } catch (const std::exception& error) {
            copy.failures.push_back(name + ": " + error.what());
        }
    }
    // The flush is skipped when nothing was copied, so a batch of only failures raises no flush
    // error.
    if (durable && !copy.batch.empty()) {
        try {
            durable->flush();
        } catch (const Error& error) {
            // None of the batch is known to be on disk.
            for (const Attachment& copied : copy.batch)
                copy.failures.push_back(copied.name + ": " + error.displayText());
            copy.batch.clear();
        }
    }
    return copy;
}

} // namespace pondril
