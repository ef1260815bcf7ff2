/* A disk that turns read-only or slow while the program runs, for the window suite's part
 * "saving". Loaded into the program with LD_PRELOAD, it passes every call on to the C library,
 * except for files under the folder named by DISK_SHIM_FOLDER:
 *   - while the file DISK_SHIM_CONTROL/readonly exists, making, opening for writing, renaming
 *     or removing a file there fails with EROFS, as on a file system remounted read-only;
 *   - while DISK_SHIM_CONTROL/slow exists, each flush (fsync, fdatasync, syncfs) of a file there
 *     first waits 3 seconds, as on a disk slow to answer.
 * The suite runs as root, for whom a folder without write permission is still writable. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int flagged(const char *name) {
    const char *control = getenv("DISK_SHIM_CONTROL");
    if (!control)
        return 0;
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", control, name);
    return access(path, F_OK) == 0;
}

static int under(const char *path) {
    const char *folder = getenv("DISK_SHIM_FOLDER");
    if (!folder || !path)
        return 0;
    size_t n = strlen(folder);
    return strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

/* The path of `path` as opened relative to `dir`. */
static void resolve(int dir, const char *path, char *out, size_t size) {
    if (path[0] == '/' || dir == AT_FDCWD) {
        if (path[0] == '/' || !getcwd(out, size))
            snprintf(out, size, "%s", path);
        else
            snprintf(out + strlen(out), size - strlen(out), "/%s", path);
        return;
    }
    char link[64], folder[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    ssize_t n = readlink(link, folder, sizeof folder - 1);
    folder[n > 0 ? n : 0] = '\0';
    snprintf(out, size, "%s/%s", folder, path);
}

static int fdUnder(int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return under(path);
}

static int refused(int dir, const char *path) {
    if (!flagged("readonly"))
        return 0;
    char full[PATH_MAX];
    resolve(dir, path, full, sizeof full);
    return under(full);
}

static void slowFlush(int fd) {
    if (flagged("slow") && fdUnder(fd)) {
        struct timespec wait = {3, 0};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
}

#define REAL(type, name, ...) ((type(*)(__VA_ARGS__))dlsym(RTLD_NEXT, #name))

static int writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) || (flags & __O_TMPFILE) == __O_TMPFILE;
}

static int needsMode(int flags) {
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE;
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    if (writes(flags) && refused(dir, path)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, openat, int, const char *, int, mode_t)(dir, path, flags, mode);
}

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) __attribute__((alias("open")));

int mkostemp(char *template, int flags) {
    if (refused(AT_FDCWD, template)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, mkostemp, char *, int)(template, flags);
}

int mkostemp64(char *template, int flags) {
    return mkostemp(template, flags);
}

int mkstemp(char *template) {
    return mkostemp(template, 0);
}

int rename(const char *from, const char *to) {
    if (refused(AT_FDCWD, from) || refused(AT_FDCWD, to)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, rename, const char *, const char *)(from, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) {
    if (refused(fromDir, from) || refused(toDir, to)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, renameat2, int, const char *, int, const char *, unsigned)(fromDir, from,
                                                                             toDir, to, flags);
}

int unlink(const char *path) {
    if (refused(AT_FDCWD, path)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, unlink, const char *)(path);
}

int mkdir(const char *path, mode_t mode) {
    if (refused(AT_FDCWD, path)) {
        errno = EROFS;
        return -1;
    }
    return REAL(int, mkdir, const char *, mode_t)(path, mode);
}

int fsync(int fd) {
    slowFlush(fd);
    return REAL(int, fsync, int)(fd);
}

int fdatasync(int fd) {
    slowFlush(fd);
    return REAL(int, fdatasync, int)(fd);
}

int syncfs(int fd) {
    slowFlush(fd);
    return REAL(int, syncfs, int)(fd);
}
