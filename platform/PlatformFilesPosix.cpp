#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "Memory.h"
#include "PlatformFiles.h"

namespace TOVbase::Platform {

namespace {

// A path in the system's form: UTF-8, with '/' for every backslash. A UTF-16
// unit that is half of a surrogate pair on its own keeps three bytes of its
// own, so that distinct UTF-16 names stay distinct.
class NativePath {
public:
    explicit NativePath(StringRef path) {
        if (!path.text) return;
        if (path.encoding == StringRef::narrow) {
            const char* s = static_cast<const char*>(path.text);
            const std::size_t n = std::strlen(s);
            text_ = TOV_NEW char[n + 1];
            if (!text_) return;
            for (std::size_t i = 0; i <= n; ++i) text_[i] = s[i] == '\\' ? '/' : s[i];
        } else if (path.encoding == StringRef::wide) {
            const char16_t* s = static_cast<const char16_t*>(path.text);
            std::size_t n = 0;
            while (s[n]) ++n;
            text_ = TOV_NEW char[3 * n + 1];
            if (!text_) return;
            std::size_t w = 0;
            for (std::size_t i = 0; i < n; ++i) {
                uint32_t c = s[i];
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                    ++i;
                }
                if (c == '\\') {
                    text_[w++] = '/';
                } else if (c < 0x80) {
                    text_[w++] = static_cast<char>(c);
                } else if (c < 0x800) {
                    text_[w++] = static_cast<char>(0xC0 | (c >> 6));
                    text_[w++] = static_cast<char>(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    text_[w++] = static_cast<char>(0xE0 | (c >> 12));
                    text_[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    text_[w++] = static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    text_[w++] = static_cast<char>(0xF0 | (c >> 18));
                    text_[w++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                    text_[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    text_[w++] = static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            text_[w] = 0;
        }
    }
    ~NativePath() { delete[] text_; }
    NativePath(const NativePath&) = delete;
    NativePath& operator=(const NativePath&) = delete;
    // Null when the path could not be made.
    const char* get() const { return text_; }
    char* get() { return text_; }

private:
    char* text_ = nullptr;
};

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
int32_t utf16FromUtf8(const char* text, char16_t* out, int32_t capacity) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    int64_t need = 0;
    auto put = [&](uint32_t u) {
        if (need < capacity) out[need] = static_cast<char16_t>(u);
        ++need;
    };
    for (std::size_t i = 0; s[i];) {
        uint32_t c = s[i];
        int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (c >= 0xF5) extra = 0;
        uint32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool valid = c < 0x80 || extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                value = (value << 6) | (s[i + k] & 0x3F);
        }
        if (c < 0x80) value = c;
        if (!valid) {
            put(0xFFFD);
            ++i;
            continue;
        }
        i += 1 + extra;
        if (value >= 0x10000) {
            put(0xD800 + ((value - 0x10000) >> 10));
            put(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            put(value);
        }
    }
    put(0);
    if (need > capacity) {
        if (capacity > 0) out[0] = 0;
    }
    return need > INT32_MAX ? 0 : static_cast<int32_t>(need);
}

// The walk works relative to directories it holds open, never through
// their paths again: an entry that is a directory is opened without
// following a link, so that swapping it for a link after it was looked at
// leads nowhere outside the tree. Nothing in it allocates, so every way out
// closes what it opened.
bool removeContents(int directory);

// Removes one entry of the open directory at, a directory with everything in it.
bool removeEntry(int at, const char* name) {
    struct stat st = {};
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlinkat(at, name, 0) == 0;
    if (removeTreeProbe) removeTreeProbe(StringRef(name));
    const int child = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
        // No longer a directory (a link put in its place, say): the entry
        // itself goes, whatever it points to stays.
        if (errno == ELOOP || errno == ENOTDIR) return unlinkat(at, name, 0) == 0;
        return false;
    }
    const bool emptied = removeContents(child);
    return unlinkat(at, name, AT_REMOVEDIR) == 0 && emptied;
}

// Takes the descriptor over and closes it.
bool removeContents(int directory) {
    DIR* search = fdopendir(directory);
    if (!search) {
        close(directory);
        return false;
    }
    const int at = dirfd(search);
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* entry = readdir(search);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        ok = removeEntry(at, entry->d_name);
    }
    closedir(search);
    return ok;
}

}  // namespace

bool openFile(std::filebuf& file, StringRef path, int32_t mode) {
    NativePath native(path);
    if (!native.get()) return false;
    return file.open(native.get(), static_cast<std::ios_base::openmode>(mode)) != nullptr;
}

bool removeFile(StringRef path) {
    NativePath native(path);
    return native.get() && unlink(native.get()) == 0;
}

// As on Windows, an existing target is never replaced: the same call must
// not destroy a file on one system that it leaves alone on the other.
bool renameFile(StringRef from, StringRef to) {
    NativePath a(from);
    NativePath b(to);
    if (!a.get() || !b.get()) return false;
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, a.get(), AT_FDCWD, b.get(), RENAME_NOREPLACE) == 0) return true;
    // Only a file system that cannot refuse to replace is asked the plain way.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    struct stat st = {};
    if (lstat(b.get(), &st) == 0) return false;
    return std::rename(a.get(), b.get()) == 0;
}

bool replaceFile(StringRef from, StringRef to) {
    NativePath a(from);
    NativePath b(to);
    if (!a.get() || !b.get()) return false;
    if (std::rename(a.get(), b.get()) != 0) return false;
    // The new name lives in the directory: until the directory is synced a
    // crash may bring the old name back. The file is replaced by now, so a
    // file system that cannot sync a directory does not undo the answer.
    char* path = b.get();
    char* slash = std::strrchr(path, '/');
    int directory = -1;
    if (!slash) {
        directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == path) {
        directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        *slash = 0;
        directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        *slash = '/';
    }
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

bool syncFile(StringRef path) {
    NativePath native(path);
    if (!native.get()) return false;
    const int fd = open(native.get(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool pathMissing(StringRef path) {
    NativePath native(path);
    struct stat st = {};
    return native.get() && lstat(native.get(), &st) != 0 && errno == ENOENT;
}

bool changeDirectory(StringRef path) {
    NativePath native(path);
    return native.get() && chdir(native.get()) == 0;
}

bool makeDirectory(StringRef path) {
    NativePath native(path);
    return native.get() && mkdir(native.get(), 0777) == 0;
}

bool removeDirectory(StringRef path) {
    NativePath native(path);
    return native.get() && rmdir(native.get()) == 0;
}

bool resizeFile(StringRef path, int64_t size) {
    NativePath native(path);
    if (!native.get() || size < 0) return false;
    const int fd = open(native.get(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    return ok;
}

bool statPath(StringRef path, FileStatus& status) {
    NativePath native(path);
    struct stat st = {};
    if (!native.get() || stat(native.get(), &st) != 0) return false;
    status.modified = st.st_mtime;
    status.changed = st.st_ctime;
    status.size = st.st_size;
    status.directory = S_ISDIR(st.st_mode);
    return true;
}

RemoveTreeProbe removeTreeProbe = nullptr;

bool removeTree(StringRef directory) {
    NativePath native(directory);
    if (!native.get()) return false;
    // A trailing separator would make the opening follow a link.
    char* path = native.get();
    for (std::size_t n = std::strlen(path); n > 1 && path[n - 1] == '/'; --n) path[n - 1] = 0;
    const int top = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        // The directory is itself a link: only the link goes.
        struct stat st = {};
        if ((errno == ELOOP || errno == ENOTDIR) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
            return unlink(path) == 0;
        return false;
    }
    const bool emptied = removeContents(top);
    return rmdir(path) == 0 && emptied;
}

int32_t currentDirectory(char16_t* out, int32_t capacity) {
    for (std::size_t size = 512; size <= (std::size_t{1} << 20); size *= 2) {
        char* buffer = TOV_NEW char[size];
        if (!buffer) return 0;
        if (getcwd(buffer, size)) {
            int32_t need = utf16FromUtf8(buffer, out, capacity);
            delete[] buffer;
            return need;
        }
        delete[] buffer;
        if (errno != ERANGE) return 0;
    }
    return 0;
}

}  // namespace TOVbase::Platform
