// Labels as the wide Win32 calls take and give them: UTF-16 on both sides.
#pragma once

#include <windows.h>

#include "TLabel.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

namespace TOVwin {

// The text of a label as a UTF-16 buffer for one call; the empty text for a
// label without text.
class WideText {
public:
    explicit WideText(TLabelArg text) { wide.assign(text); }
    // Writable only as far as the calls that take it never write.
    LPWSTR get() { return const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(wide.wstr(true))); }

private:
    TLabel wide;  // UTF-16
};

// An owned UTF-16 label of at most `limit` units of the text (limit < 0: to
// its terminator); the empty text for null.
inline TLabelPtrRet ownedText(const wchar_t* text, int limit = -1) {
    TLabelPtrRet result;
    result.assignWide16(reinterpret_cast<const Unit16*>(text ? text : L""), limit);
    return result;
}

}  // namespace TOVwin
