#include "export/Backup.hpp"

#include "materials/AttachmentFiles.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"
#include "model/ModelJson.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace pondril {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWith(const std::error_code& ec, const std::string& action,
                           const std::string& name) {
    throw Error("POSIX", ec.value(), "未能" + action + "“" + name + "”：" + ec.message());
}

// An attachment with the record it is in: what a failure names it by.
struct PlacedAttachment {
    const Attachment* attachment;
    const Record* record;

    const std::string& filename() const { return attachment->filename; }
    // As the user knows it: its name on the map and its record's title,
    // “会议纪要.pdf”（记录“周会”）.
    std::string shown() const {
        const std::string& name = attachment->name.empty() ? filename() : attachment->name;
        return "“" + name + "”（记录“" + record->title + "”）";
    }
};

void collect(const Thought& node, const Record& record, std::vector<PlacedAttachment>& out) {
    if (node.attachments)
        for (const Attachment& attachment : *node.attachments)
            out.push_back({&attachment, &record});
    for (const Thought& child : node.children)
        collect(child, record, out);
}

// libraryAttachments, each with its record.
std::vector<PlacedAttachment> placedAttachments(const std::vector<Record>& records) {
    std::vector<PlacedAttachment> out;
    for (const Record& record : records)
        for (const Thought& root : record.roots)
            collect(root, record, out);
    return out;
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

[[noreturn]] void failWith(int err, const std::string& action, const std::string& name) {
    failWith(std::error_code(err, std::generic_category()), action, name);
}

// Moves the finished staging folder into place without ever replacing what may have appeared
// at the destination since it was checked.
void moveIntoPlace(const fs::path& staging, const fs::path& destination) {
    const int err = renameWithoutReplacing(staging, destination);
    if (err == 0)
        return;
    if (err == EEXIST || err == ENOTEMPTY)
        throw Error::pondril(12, "该位置已有同名备份，请使用新的名称。");
    failWith(err, "移动备份", destination.filename().string());
}

constexpr std::string_view stagingPrefix = ".pondril-";

// Exactly a staging folder's name: the prefix and an upper-case hyphenated UUID.
bool isStagingName(const std::string& name) {
    if (!name.starts_with(stagingPrefix))
        return false;
    const std::string id = name.substr(stagingPrefix.size());
    const std::optional<Uuid> parsed = Uuid::parse(id);
    return parsed && parsed->toString() == id;
}

// Removes what earlier backups into `folder` left behind when they were killed midway: only
// folders with a staging folder's exact name, and only those whose lock no running backup
// holds. Whatever cannot be removed stays; that is no failure of the new backup.
void removeStaleStaging(const fs::path& folder) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isStagingName(it->path().filename().string()))
            candidates.push_back(it->path());
    for (const fs::path& path : candidates) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat locked {
        }, named{};
        // Once locked, the name must still lead to that folder: the backup that held the lock
        // may have just moved it into place.
        if (takeLock(fd, false) && ::fstat(fd, &locked) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        ::close(fd); // releases the lock
    }
}

// The hidden folder a backup is built in, beside its destination. It holds its own lock for as
// long as it is written, so that the clean-up of another backup leaves it alone, and it is
// removed when the backup ends, however it ends, unless it was moved into place.
class Staging {
public:
    explicit Staging(const fs::path& parent) {
        for (int attempt = 1;; ++attempt) {
            path_ = parent / (std::string(stagingPrefix) + Uuid::random().toString());
            if (::mkdir(path_.c_str(), 0755) != 0)
                failWith(errno, "创建文件夹", path_.filename().string());
            fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0) {
                const int err = errno;
                ::rmdir(path_.c_str());
                failWith(err, "创建文件夹", path_.filename().string());
            }
            // On a file system without locks no clean-up can lock it either, so none removes it.
            takeLock(fd_, true);
            struct stat info {};
            if (::fstat(fd_, &info) == 0 && info.st_nlink > 0)
                return;
            // Another backup's clean-up took the folder between its making and its lock.
            ::close(fd_);
            fd_ = -1;
            if (attempt == 3)
                failWith(ENOENT, "创建文件夹", path_.filename().string());
        }
    }
    ~Staging() {
        if (!moved_) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const fs::path& path() const { return path_; }
    void moveTo(const fs::path& destination) {
        moveIntoPlace(path_, destination);
        moved_ = true;
    }

private:
    fs::path path_;
    int fd_ = -1;
    bool moved_ = false;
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

// The failure of a stored name that is invalid (code 10) or leads out of its folder (11),
// naming the attachment as `shown` tells, after a "：" in place of the sentence's end, or not
// at all when `shown` is empty.
Error pathFailure(int code, const std::string& shown) {
    const std::string sentence = code == 10 ? "备份中包含无效附件路径" : "附件路径超出备份目录";
    return Error::pondril(code, shown.empty() ? sentence + "。" : sentence + "：" + shown);
}

// The check of safeAttachment, its failures naming the attachment as `shown` tells.
fs::path inFolder(const std::string& filename, const fs::path& folder, const std::string& shown) {
    if (filename.empty() || filename == "." || filename == ".." ||
        filename.find_first_of("/\\") != std::string::npos)
        throw pathFailure(10, shown);
    fs::path candidate = folder / filename;
    // A name that is a symbolic link to a file elsewhere resolves to another folder.
    if (resolved(candidate).parent_path() != resolved(folder))
        throw pathFailure(11, shown);
    return candidate;
}

fs::path inFolder(const PlacedAttachment& placed, const fs::path& folder) {
    return inFolder(placed.filename(), folder, placed.shown());
}

// A backup's Attachments folder, held open while it is imported: every check and copy finds
// the files in this very folder, named through its descriptor, whatever its path leads to
// meanwhile. A symbolic link in its place is refused as a linked file is: it may lead out of
// the backup.
class BackupFiles {
public:
    explicit BackupFiles(const fs::path& folder)
        : folder_(folder),
          fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
          error_(fd_ < 0 ? errno : 0) {
        // Opened without following a link, a link gives ELOOP or, to a folder, ENOTDIR.
        struct stat info {};
        if ((error_ == ENOTDIR || error_ == ELOOP) && ::lstat(folder.c_str(), &info) == 0 &&
            S_ISLNK(info.st_mode))
            linked_ = true;
        if (fd_ < 0)
            return;
        const fs::path held = "/proc/self/fd/" + std::to_string(fd_);
        // Without /proc the path is all there is.
        if (::access(held.c_str(), X_OK) == 0)
            folder_ = held;
    }
    ~BackupFiles() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BackupFiles(const BackupFiles&) = delete;
    BackupFiles& operator=(const BackupFiles&) = delete;

    // The file of `placed` in the folder, checked as safeAttachment checks it; codes 11 and
    // 13 where the folder is a link or missing.
    fs::path file(const PlacedAttachment& placed) const {
        if (linked_)
            throw pathFailure(11, placed.shown());
        if (error_ != 0 && error_ != ENOENT && error_ != ENOTDIR)
            failWith(error_, "读取", folder_.filename().string());
        fs::path file = inFolder(placed, folder_);
        std::error_code ec;
        if (error_ != 0 || !fs::is_regular_file(file, ec))
            throw Error::pondril(13, "备份缺少附件：" + placed.attachment->name);
        return file;
    }

private:
    fs::path folder_;
    int fd_;
    int error_;
    bool linked_ = false;
};

} // namespace

std::vector<Attachment> libraryAttachments(const std::vector<Record>& records) {
    std::vector<Attachment> out;
    for (const PlacedAttachment& placed : placedAttachments(records))
        out.push_back(*placed.attachment);
    return out;
}

fs::path safeAttachment(const std::string& filename, const fs::path& folder) {
    return inFolder(filename, folder, {});
}

void writeBackup(const Library& library, const fs::path& assets, const fs::path& destination,
                 const StopRequest& stop) {
    std::error_code ec;
    fs::file_status existing = fs::symlink_status(destination, ec);
    if (existing.type() != fs::file_type::not_found) {
        if (ec)
            failWith(ec, "读取", destination.filename().string());
        throw Error::pondril(12, "该位置已有同名备份，请使用新的名称。");
    }

    fs::path parent = destination.parent_path();
    if (parent.empty())
        parent = ".";
    createFolders(parent);
    removeStaleStaging(parent);
    Staging staging(parent);
    const fs::path files = staging.path() / "Attachments";
    createFolders(files);
    // Every file of the backup reaches the disk in one flush, before the folder takes its name.
    FileSystemFlush durable(files);

    std::set<std::string> copied;
    for (const PlacedAttachment& placed : placedAttachments(library.records)) {
        if (!copied.insert(placed.filename()).second)
            continue;
        fs::path source = inFolder(placed, assets);
        durable.copyNewFile(source, placed.filename(), stop, placed.shown());
    }
    writeNewFile(staging.path() / "library.json", encodeLibrary(library));
    // A stop before the move ends the backup as a cancelled copy does: the staging folder goes,
    // and with its files whatever of them was not yet written.
    durable.flush(stop);
    throwIfStopped(stop);
    syncFolder(staging.path());
    throwIfStopped(stop);
    staging.moveTo(destination);
    syncFolder(parent);
}

std::vector<Record> readBackup(const fs::path& backup, const fs::path& assets,
                               const StopRequest& stop) {
    Library library = decodeLibrary(readWholeFile(backup / "library.json"));
    const BackupFiles files(backup / "Attachments");
    const std::vector<PlacedAttachment> attachments = placedAttachments(library.records);

    // Everything is checked before the first file is copied.
    for (const PlacedAttachment& placed : attachments)
        files.file(placed);

    createFolders(assets);
    // What an earlier import or attachment copy left half done when it was killed.
    removeUnfinishedCopies(assets);
    // The copies reach the disk in one flush, before any record names them.
    FileSystemFlush durable(assets);
    std::map<std::string, std::string> names;
    for (const PlacedAttachment& placed : attachments) {
        if (names.count(placed.filename()))
            continue;
        std::string fresh = storedAttachmentName(placed.filename());
        durable.copyNewFile(files.file(placed), fresh, stop, placed.shown());
        names.emplace(placed.filename(), fresh);
    }
    durable.flush();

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
