#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#include "Memory.h"
#include "PlatformFiles.h"

namespace TOVbase::Platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

namespace {

// A path as the wide-character calls take it: UTF-16 as it is, single-byte
// text converted from the system code page.
class WidePath {
public:
    explicit WidePath(StringRef path) {
        if (!path.text) return;
        if (path.encoding == StringRef::wide) {
            const char16_t* s = static_cast<const char16_t*>(path.text);
            std::size_t n = 0;
            while (s[n]) ++n;
            text_ = TOV_NEW wchar_t[n + 1];
            if (!text_) return;
            for (std::size_t i = 0; i <= n; ++i) text_[i] = static_cast<wchar_t>(s[i]);
        } else if (path.encoding == StringRef::narrow) {
            const char* s = static_cast<const char*>(path.text);
            const int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
            if (n <= 0) return;
            text_ = TOV_NEW wchar_t[n];
            if (!text_) return;
            if (MultiByteToWideChar(CP_ACP, 0, s, -1, text_, n) != n) {
                delete[] text_;
                text_ = nullptr;
            }
        }
    }
    ~WidePath() { delete[] text_; }
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;
    // Null when the path could not be made.
    const wchar_t* get() const { return text_; }

private:
    wchar_t* text_ = nullptr;
};

// A symbolic link or a junction (or any other reparse point): removed as it
// stands, never entered.
bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool removeLink(const wchar_t* path, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path) != 0 : DeleteFileW(path) != 0;
}

// Closes what the walk opened however it ends, also when a path cannot be
// made for want of memory.
class HeldHandle {
public:
    explicit HeldHandle(HANDLE handle) : handle_(handle) {}
    ~HeldHandle() { close(); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

class HeldSearch {
public:
    explicit HeldSearch(HANDLE search) : search_(search) {}
    ~HeldSearch() {
        if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
    }
    HeldSearch(const HeldSearch&) = delete;
    HeldSearch& operator=(const HeldSearch&) = delete;
    bool valid() const { return search_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return search_; }

private:
    HANDLE search_;
};

bool removeTreeAt(const std::wstring& directory) {
    // The directory is held open while it is walked, shared for everything
    // but deletion, so that nobody renames it away and puts a link in its
    // place meanwhile; what it is comes from the opened object itself, not
    // from whatever the path names a moment later.
    HeldHandle held(CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held.valid()) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(held.get(), &info)) return false;
    if (isLink(info.dwFileAttributes)) {
        held.close();
        return removeLink(directory.c_str(), info.dwFileAttributes);
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::wstring base = directory;
    if (base.empty() || (base.back() != L'\\' && base.back() != L'/')) base += L'\\';
    WIN32_FIND_DATAW entry;
    bool ok = true;
    {
        HeldSearch search(FindFirstFileW((base + L"*").c_str(), &entry));
        if (!search.valid()) return false;
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = base + name;
            if (isLink(entry.dwFileAttributes)) {
                ok = removeLink(child.c_str(), entry.dwFileAttributes);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (removeTreeProbe) removeTreeProbe(StringRef(reinterpret_cast<const char16_t*>(name.c_str())));
                ok = removeTreeAt(child);
            } else {
                ok = _wremove(child.c_str()) == 0;
            }
        } while (ok && FindNextFileW(search.get(), &entry));
    }
    // Let go first: a directory held open cannot be removed.
    held.close();
    return _wrmdir(directory.c_str()) == 0 && ok;
}

}  // namespace

// The runtime's _wfopen, under the stream, opens with _SH_DENYNO: others may
// read and write the file while it is open.
bool openFile(std::filebuf& file, StringRef path, int32_t mode) {
    WidePath wide(path);
    if (!wide.get()) return false;
    return file.open(wide.get(), static_cast<std::ios_base::openmode>(mode)) != nullptr;
}

bool removeFile(StringRef path) {
    WidePath wide(path);
    return wide.get() && _wremove(wide.get()) == 0;
}

bool renameFile(StringRef from, StringRef to) {
    WidePath a(from);
    WidePath b(to);
    return a.get() && b.get() && _wrename(a.get(), b.get()) == 0;
}

// A rename within the volume with its target replaced: one change of the
// directory entry, written through before the call returns.
bool replaceFile(StringRef from, StringRef to) {
    WidePath a(from);
    WidePath b(to);
    return a.get() && b.get() && MoveFileExW(a.get(), b.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Another handle serves: the system keeps one cache per file, and the
// runtime's own opening shares the file for writing.
bool syncFile(StringRef path) {
    WidePath wide(path);
    if (!wide.get()) return false;
    HeldHandle file(CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && FlushFileBuffers(file.get()) != 0;
}

bool pathMissing(StringRef path) {
    WidePath wide(path);
    if (!wide.get()) return false;
    if (GetFileAttributesW(wide.get()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool changeDirectory(StringRef path) {
    WidePath wide(path);
    return wide.get() && _wchdir(wide.get()) == 0;
}

bool makeDirectory(StringRef path) {
    WidePath wide(path);
    return wide.get() && _wmkdir(wide.get()) == 0;
}

bool removeDirectory(StringRef path) {
    WidePath wide(path);
    return wide.get() && _wrmdir(wide.get()) == 0;
}

bool resizeFile(StringRef path, int64_t size) {
    WidePath wide(path);
    if (!wide.get() || size < 0) return false;
    const int fd = _wopen(wide.get(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return false;
    const bool ok = _chsize_s(fd, size) == 0;
    _close(fd);
    return ok;
}

bool statPath(StringRef path, FileStatus& status) {
    WidePath wide(path);
    struct _stat64 st = {};
    if (!wide.get() || _wstat64(wide.get(), &st) != 0) return false;
    status.modified = st.st_mtime;
    status.changed = st.st_ctime;
    status.size = st.st_size;
    status.directory = (st.st_mode & _S_IFDIR) != 0;
    return true;
}

RemoveTreeProbe removeTreeProbe = nullptr;

bool removeTree(StringRef directory) {
    WidePath wide(directory);
    if (!wide.get()) return false;
    try {
        return removeTreeAt(wide.get());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int32_t currentDirectory(char16_t* out, int32_t capacity) {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0 || need > INT32_MAX) return 0;
    if (static_cast<int64_t>(need) > capacity) return static_cast<int32_t>(need);
    wchar_t* buffer = TOV_NEW wchar_t[need];
    if (!buffer) return 0;
    const DWORD n = GetCurrentDirectoryW(need, buffer);
    int32_t result = 0;
    if (n > 0 && n < need) {
        for (DWORD i = 0; i <= n; ++i) out[i] = static_cast<char16_t>(buffer[i]);
        result = static_cast<int32_t>(n + 1);
    }
    delete[] buffer;
    return result;
}

}  // namespace TOVbase::Platform
