// On Windows a single-byte path is in the system code page, and a junction
// inside a tree is removed as the link it is, never entered.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TLabel.h"

namespace {

namespace fs = std::filesystem;

std::u16string fromCodePage(const char* text) {
    // With length -1 the count includes the terminator: "ab" gives 3, so the string gets 2
    // characters and the terminator falls on its own. A failure gives 0 and empty text gives 1;
    // both return an empty string.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
}

std::vector<std::u16string> listing(const fs::path& dir) {
    std::vector<std::u16string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().u16string());
    return names;
}

TEST(FileWin, ASingleByteNameIsInTheSystemCodePage) {
    const std::string dir = testhost::freshScratchDir("files-code-page");
    // A hex escape takes in every hex digit that follows, so the space after \x80 and the dot
    // after \xe9 also serve to end them.
    const char name[] = "euro\x80 caf\xe9.txt";
    TLabel file(dir.c_str());
    file.appendPath(name, "\\");
    std::ofstream out;
    ASSERT_TRUE(TLabel::openStream(out, file, std::ios::binary));
    out.close();
    const std::u16string expected = fromCodePage(name);
    EXPECT_EQ(listing(dir), std::vector<std::u16string>{expected});
    // Index 4 is the character right after "euro". Byte 0x80 is the euro sign in code page 1252,
    // and other code pages may map it differently.
    if (GetACP() == 1252) {
        // Widening the byte would have named U+0080, another file.
        EXPECT_EQ(expected[4], u'\u20ac');
    }
    EXPECT_TRUE(TLabel::exists(file));
    EXPECT_TRUE(TLabel::removeFile(file));
}

// Makes link a junction to target (both full Windows paths); false where
// the file system has no junctions.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // A junction starts as an empty directory. Backup semantics are required to open a directory
    // at all, and the reparse flag opens the entry itself instead of what it may point to.
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const std::wstring print = target;
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // The mount-point reparse record: tag, data length, reserved, the two
    // names' offsets and lengths, then both names with terminators.
    std::vector<BYTE> record(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
    auto put16 = [&](std::size_t at, WORD v) { std::memcpy(&record[at], &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&record[0], &tag, 4);
    // For a target of 10 characters the names take 28 and 20 bytes, the record 68 and its data 60.
    // The print name's offset, 30, counts from byte 16, so it starts at byte 46, just where it is
    // copied below.
    put16(4, static_cast<WORD>(record.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    put16(12, static_cast<WORD>(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(&record[16], substitute.c_str(), substituteBytes);
    std::memcpy(&record[16 + substituteBytes + 2], print.c_str(), printBytes);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, record.data(), static_cast<DWORD>(record.size()),
                                    nullptr, 0, &returned, nullptr);
    // The handle was opened without sharing, so it must be closed before the directory can be
    // removed or queried through its path.
    CloseHandle(h);
    if (!ok) RemoveDirectoryW(link.c_str());
    return ok && (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::wstring fullPath(const fs::path& p) {
    // The junction's target has to be a full path, as the prefix allows no relative one. It must
    // fit this buffer, since only then is n the number of characters written.
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(p.wstring().c_str(), MAX_PATH * 4, buffer, nullptr);
    return std::wstring(buffer, n);
}

TEST(FileWin, RemoveTreeRemovesAJunctionWithoutEnteringIt) {
    const fs::path root(testhost::freshScratchDir("files-junction"));
    fs::create_directories(root / "outside" / "kept");
    std::ofstream(root / "outside" / "kept" / "keep.txt") << "x";
    fs::create_directories(root / "tree");
    if (!makeJunction(fullPath(root / "tree" / "junction"), fullPath(root / "outside")))
        GTEST_SKIP() << "no junctions on this file system";
    // The file must be reachable through the junction first; otherwise its survival would not show
    // that the removal stayed out.
    ASSERT_TRUE(fs::exists(root / "tree" / "junction" / "kept" / "keep.txt"));
    TLabel tree(root.string().c_str());
    tree.appendPath("tree", "\\");
    EXPECT_TRUE(TLabel::removeTree(tree));
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_TRUE(fs::exists(root / "outside" / "kept" / "keep.txt"));
}

}  // namespace
