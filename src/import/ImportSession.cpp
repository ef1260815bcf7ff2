#include "import/ImportSession.hpp"

#include "import/MapImport.hpp"
#include "import/TextPath.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace pondril {

namespace {

bool isImageExtension(const std::string& extension) {
    static const char* const images[] = {"png", "jpg", "jpeg", "gif", "webp", "heic", "tiff"};
    std::string lower = asciiLower(extension);
    for (const char* image : images)
        if (lower == image)
            return true;
    return false;
}

std::string composed(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status))
        return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

} // namespace

std::string storedFileName(const std::string& extension) {
    return Uuid::random().toString() + "." + extension;
}

std::optional<std::string> joinedNote(std::vector<std::string> parts) {
    if (parts.empty())
        return std::nullopt;
    std::string note = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        note += "\n\n";
        note += parts[i];
    }
    return note;
}

std::optional<Attachment> ImportSession::attach(const std::string& reference) {
    if (auto hit = cache_.find(reference); hit != cache_.end())
        return hit->second;
    std::string path = percentDecoded(reference).value_or(reference);
    if (path.starts_with("xap:"))
        path.erase(0, 4);
    if (archive)
        path.erase(0, std::min(path.find_first_not_of('/'), path.size()));
    if (!archive || !entries.contains(path)) {
        warn("外部链接或图片未复制：" + reference);
        return std::nullopt;
    }
    // An entry that could not be read fails the same way each time: the archive stays open
    // and unchanged. Reading it again for every mention would let a hundred bytes that
    // inflate past the limit hold an import for hours.
    // Once the import has inflated its budget nothing more is read, and an entry that took it
    // past the budget is not written.
    std::string bytes;
    bool withinBudget = zip->inflatedBytes() < inflateBudget;
    try {
        if (withinBudget && !unreadableEntries_.contains(path))
            bytes = zip->entry(path);
    } catch (const std::exception&) {
        unreadableEntries_.insert(path);
    }
    if (!withinBudget || zip->inflatedBytes() > inflateBudget ||
        unreadableEntries_.contains(path)) {
        warn("附件未能复制：" + reference);
        return std::nullopt;
    }
    // The stored name is always fresh: nothing of the entry's path reaches the file system.
    try {
        std::string name = lastPathComponent(path);
        std::string extension = pathExtension(name);
        std::string stored = storedFileName(extension);
        // Made durable with every other file of the import, before the records name it.
        files->writeNewFile(stored, bytes);
        Attachment attachment{Uuid::random(), name, stored, isImageExtension(extension)};
        cache_.emplace(reference, attachment);
        return attachment;
    } catch (const std::exception&) {
        // A failed write is not remembered: the next reference to it tries again.
        warn("附件未能复制：" + reference);
        return std::nullopt;
    }
}

void ImportSession::account(const Thought& node) {
    ++nodes;
    if (node.note && !node.note->empty())
        ++notes;
    if (nodes > maxImportNodes)
        throw Error::pondril(43, "节点数量过多，请拆分文件后导入。");
}

void ImportSession::accountImages(std::size_t references) {
    imageReferences += references;
    if (imageReferences > maxImportImageReferences)
        throw Error::pondril(49, "图片引用过多，请拆分文件后导入。");
}

void ImportSession::warn(const std::string& text) {
    // Most warnings repeat word for word; only new texts are composed and compared.
    if (!seenWarnings_.insert(text).second)
        return;
    warnings_.emplace(composed(text), text);
}

std::vector<std::string> ImportSession::sortedWarnings() const {
    std::vector<std::string> out;
    out.reserve(warnings_.size());
    for (const auto& [key, text] : warnings_)
        out.push_back(text);
    return out;
}

Record ImportSession::makeRecord(std::string title, Thought root) const {
    if (!root.attachments)
        root.attachments.emplace();
    root.attachments->push_back(sourceAttachment);
    Forest roots;
    roots.push_back(std::move(root));
    return Record(Uuid::random(), std::move(title), std::move(roots), Date::now(), std::nullopt);
}

std::string ImportSession::fallbackTitle() const {
    return deletingPathExtension(source.filename().string());
}

} // namespace pondril
