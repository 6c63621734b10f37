// Labels read from text: the words that the stream extraction takes from
// arbitrary bytes, and the numbers read from each word in both encodings.
// Every word is the one the standard library's own extraction takes (as far
// as a NUL inside it lets a label hold it); each number's end lies within
// its text, and the two encodings read the same number to the same end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "TLabel.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void readNumbers(const TLabel& narrow) {
    TLabel wide(narrow);
    wide.convert(TLabel::wideEncoding);
    const int32_t length = narrow.length();
    for (int32_t start : {0, 1, length / 2, length, length + 3}) {
        int32_t a = start, b = start;
        const double x = narrow.toDouble(&a);
        const double y = wide.toDouble(&b);
        if (a != b || !same(x, y)) std::abort();
        if (start <= length && (a < start || a > length)) std::abort();
        for (int32_t base : {0, 10, 16, 36}) {
            a = start;
            b = start;
            if (narrow.toLong(base, &a) != wide.toLong(base, &b) || a != b) std::abort();
            if (start <= length && (a < start || a > length)) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::string expected;
    std::istringstream words(text);
    TLabel word;
    for (int n = 0; n < 64 && in >> word; ++n) {
        // The same word as the standard library's own extraction takes it; a
        // NUL inside it ends the label's text of that piece.
        if (!(words >> expected)) std::abort();
        if (word.encoding() != TLabel::narrowEncoding || word.length() > static_cast<int32_t>(expected.size()))
            std::abort();
        if (expected.find('\0') == std::string::npos && !(word == expected.c_str())) std::abort();
        readNumbers(word);
    }
    // The whole input as one text, a NUL ending it early.
    readNumbers(TLabel(text.c_str()));
    return 0;
}
