#include "export/Backup.hpp"

#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>

namespace pondril {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWith(const std::error_code& ec, const std::string& action,
                           const std::string& name) {
    throw Error("POSIX", ec.value(), "未能" + action + "“" + name + "”：" + ec.message());
}

void collect(const Thought& node, std::vector<Attachment>& out) {
    if (node.attachments)
        out.insert(out.end(), node.attachments->begin(), node.attachments->end());
    for (const Thought& child : node.children)
        collect(child, out);
}

// The path with symbolic links resolved as far as it exists, without a trailing separator.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec)
        failWith(ec, "读取", path.filename().string());
    if (!out.has_filename() && out.has_relative_path())
        out = out.parent_path();
    return out;
}

void copyFile(const fs::path& from, const fs::path& to, const std::string& name) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
        failWith(ec, "复制", name);
}

// Moves the finished staging folder into place without ever replacing what may have appeared
// at the destination since it was checked.
void moveIntoPlace(const fs::path& staging, const fs::path& destination) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) ==
        0)
        return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) { // a file system without no-replace renames
        std::error_code ec;
        if (fs::symlink_status(destination, ec).type() == fs::file_type::not_found &&
            ::rename(staging.c_str(), destination.c_str()) == 0)
            return;
        err = ec ? ec.value() : errno ? errno : EEXIST;
    }
    if (err == EEXIST || err == ENOTEMPTY)
        throw Error::pondril(12, "该位置已有同名备份，请使用新的名称。");
    failWith(std::error_code(err, std::generic_category()), "移动备份",
             destination.filename().string());
}

// Removes the staging folder when the backup ends, however it ends.
struct StagingGuard {
    fs::path folder;
    ~StagingGuard() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Thought remapped(const Thought& old, const std::map<std::string, std::string>& names) {
    Thought node;
    node.id = Uuid::random();
    node.text = old.text;
    node.folded = old.folded;
    node.note = old.note;
    node.revisit = old.revisit;
    node.children.reserve(old.children.size());
    for (const Thought& child : old.children)
        node.children.push_back(remapped(child, names));
    if (old.attachments) {
        std::vector<Attachment> list;
        list.reserve(old.attachments->size());
        for (const Attachment& a : *old.attachments)
            list.push_back(Attachment{Uuid::random(), a.name, names.at(a.filename), a.image});
        node.attachments = std::move(list);
    }
    return node;
}

// A fresh stored name that keeps the old name's extension: "<UUID>.<ext>", "<UUID>." without.
std::string freshFileName(const std::string& old) {
    std::string extension = fs::path(old).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return Uuid::random().toString() + "." + extension;
}

} // namespace

std::vector<Attachment> libraryAttachments(const std::vector<Record>& records) {
    std::vector<Attachment> out;
    for (const Record& record : records)
        for (const Thought& root : record.roots)
            collect(root, out);
    return out;
}

fs::path safeAttachment(const std::string& filename, const fs::path& folder) {
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find_first_of("/\\") != std::string::npos)
        throw Error::pondril(10, "备份中包含无效附件路径。");
    fs::path candidate = folder / filename;
    // A name that is a symbolic link to a file elsewhere resolves to another folder.
    if (resolved(candidate).parent_path() != resolved(folder))
        throw Error::pondril(11, "附件路径超出备份目录。");
    return candidate;
}

void writeBackup(const Library& library, const fs::path& assets, const fs::path& destination) {
    std::error_code ec;
    fs::file_status existing = fs::symlink_status(destination, ec);
    if (existing.type() != fs::file_type::not_found) {
        if (ec)
            failWith(ec, "读取", destination.filename().string());
        throw Error::pondril(12, "该位置已有同名备份，请使用新的名称。");
    }

    fs::path staging = destination.parent_path() / (".pondril-" + Uuid::random().toString());
    createFolders(staging / "Attachments");
    StagingGuard guard{staging};

    std::set<std::string> copied;
    for (const Attachment& attachment : libraryAttachments(library.records)) {
        if (!copied.insert(attachment.filename).second)
            continue;
        fs::path source = safeAttachment(attachment.filename, assets);
        copyFile(source, staging / "Attachments" / attachment.filename, attachment.filename);
    }
    writeFileAtomically(staging / "library.json", encodeLibrary(library));
    moveIntoPlace(staging, destination);
}

std::vector<Record> readBackup(const fs::path& backup, const fs::path& assets) {
    Library library = decodeLibrary(readWholeFile(backup / "library.json"));
    const fs::path files = backup / "Attachments";
    std::vector<Attachment> attachments = libraryAttachments(library.records);

    // Everything is checked before the first file is copied.
    for (const Attachment& attachment : attachments) {
        fs::path file = safeAttachment(attachment.filename, files);
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            throw Error::pondril(13, "备份缺少附件：" + attachment.name);
    }

    createFolders(assets);
    std::map<std::string, std::string> names;
    for (const Attachment& attachment : attachments) {
        if (names.count(attachment.filename))
            continue;
        std::string fresh = freshFileName(attachment.filename);
        fs::path source = safeAttachment(attachment.filename, files);
        copyFile(source, assets / fresh, attachment.name);
        names.emplace(attachment.filename, fresh);
    }

    std::vector<Record> records;
    records.reserve(library.records.size());
    for (const Record& old : library.records) {
        Forest roots;
        roots.reserve(old.roots.size());
        for (const Thought& root : old.roots)
            roots.push_back(remapped(root, names));
        records.emplace_back(Uuid::random(), old.title + "（导入）", std::move(roots), old.updated,
                             old.created);
    }
    return records;
}

std::string proposedBackupName(Date now) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(now.toUnix()));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return std::string("pondril-") + stamp + ".pondrilbackup";
}

} // namespace pondril
