// The file operations that Windows and POSIX provide differently.
// PlatformFilesWin.cpp calls the wide-character functions with the UTF-16 path
// as it is and converts single-byte paths from the system code page;
// PlatformFilesPosix.cpp turns UTF-16 paths into UTF-8, takes single-byte
// paths as UTF-8, and reads the backslash as the separator, as the library's
// paths are Windows paths.
//
// Every path is a StringRef of encoding 1 or 2 with a text; the callers
// have already refused a path without one. No function throws or reports
// the system's error code: each answers whether it succeeded.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "StringRef.h"

namespace TOVbase::Platform {

// Opens the buffer on the path with the mode, sharing the file for reading
// and writing with everyone else where the system has sharing modes.
bool openFile(std::filebuf& file, StringRef path, int32_t mode);
bool removeFile(StringRef path);
// Fails when the target exists, on every system.
bool renameFile(StringRef from, StringRef to);
// Gives the file from the name to in one step, replacing a file of that name:
// whoever opens to meanwhile finds the old file or the new one, whole, never
// neither. The new name is made durable before the answer where the system
// allows (natively the directory is synced; Windows writes the change
// through). Moves within one directory, not across file systems.
bool replaceFile(StringRef from, StringRef to);
// Writes the file's data that the system still holds through to the device.
bool syncFile(StringRef path);
// True only when the system answers that nothing exists under the path; false
// when something does, or when it cannot tell (no access to the directory).
bool pathMissing(StringRef path);
bool changeDirectory(StringRef path);
bool makeDirectory(StringRef path);
bool removeDirectory(StringRef path);
// Sets the size of an existing file.
bool resizeFile(StringRef path, int64_t size);

struct FileStatus {
    int64_t modified = 0;  // seconds since 1970-01-01 UTC
    int64_t changed = 0;   // status change natively, creation on Windows
    int64_t size = 0;
    bool directory = false;
};
bool statPath(StringRef path, FileStatus& status);

// Removes the directory with everything in it, depth first. An entry that is
// a link (a symbolic link, or a junction on Windows) is removed itself and
// never followed; so is the directory when it is a link, also when it turns
// into one while the walk runs. Stops at the first entry that cannot be
// removed.
bool removeTree(StringRef directory);

// Null in the library. A test sets it to act in the moment between the walk
// finding an entry to be a directory and its descending into it, where a
// directory may be swapped for a link; it is given the entry's name.
using RemoveTreeProbe = void (*)(StringRef name);
extern RemoveTreeProbe removeTreeProbe;

// The current directory as UTF-16 into out (capacity units, terminator
// included); returns the units it needs with its terminator, 0 on failure.
// out holds the directory only when that need is at most capacity.
int32_t currentDirectory(char16_t* out, int32_t capacity);

}  // namespace TOVbase::Platform
