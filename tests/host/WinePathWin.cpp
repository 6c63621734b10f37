/*
 * Turns a Unix path into its wine form: "/tmp/a" becomes "Z:\tmp\a".
 */
#include "WinePathWin.h"

namespace testhost {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

std::wstring wineWidePath(const std::string& path) {
    std::wstring result = !path.empty() && path[0] == '/' ? L"Z:" : L"";
    // The unsigned char step keeps bytes above 0x7F from being sign-extended.
    for (char c : path) result += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
}

}  // namespace testhost
