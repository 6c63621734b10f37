// Path texts and file helpers. The path texts are plain string work on
// Windows paths; everything that reaches the file system goes through the
// platform layer, which takes each path in its own encoding.
#include <algorithm>
#include <climits>
#include <fstream>

#include "PlatformFiles.h"
#include "TLabel.h"
#include "TextUnits.h"

namespace Platform = TOVbase::Platform;

namespace {

using TOVbase::TextUnits::emptyWide;

uint32_t unitAt(const TLabel& label, int64_t index) {
    return TOVbase::TextUnits::unitAt(label.data(), label.encoding(), index);
}

// The index counts characters of the label's own encoding, not bytes, so callers can mix it freely
// with length().
const void* textAt(const TLabel& label, int64_t index) {
    return TOVbase::TextUnits::advanceChars(label.data(), label.encoding(), index);
}

// Built from a bare pointer into the label's text, so it runs to the label's terminator. Any
// encoding but narrow is read as UTF-16, which is why the callers check the encoding first.
TLabelArg viewAt(const TLabel& label, int64_t index) {
    if (label.encoding() == TLabel::narrowEncoding) return TLabelArg(static_cast<const char*>(textAt(label, index)));
    return TLabelArg(static_cast<const char16_t*>(textAt(label, index)));
}

// Compares exactly s characters from index. Both searches keep index + s within the text, so the
// comparison stays inside it.
bool separatorAt(const TLabel& text, const TLabel& separator, int64_t index, int64_t s) {
    return TLabel::compareChars(textAt(text, index), text.encoding(), separator.data(), separator.encoding(), false,
                                static_cast<int32_t>(s)) == 0;
}

// What a search for the (n + 1)-th separator found.
constexpr int64_t exactlyN = -1;    // exactly n separators: the text runs out
// The search from the start also returns this when exactly n are found.
constexpr int64_t fewerThanN = -2;  // fewer than n

// The index of the (n + 1)-th separator from the end; a separator that ends
// the text is not counted.
int64_t findFromEnd(const TLabel& text, const TLabel& separator, int32_t n) {
    const int64_t s = separator.length();
    // The loop steps back before its first test, which is what skips a separator ending the text.
    // In "a\b\c" with "\" the scan starts at 4: n = 0 gives 3, n = 1 gives 1, n = 2 gives exactlyN
    // and n = 3 fewerThanN. A text shorter than the separator starts below zero and counts as
    // having none.
    int64_t pos = text.length() - s;
    int32_t found = 0;
    for (int32_t round = 0; round <= std::max(n, 0) && pos >= 0; ++round) {
        --pos;
        while (pos >= 0 && !separatorAt(text, separator, pos, s)) --pos;
        if (pos < 0) break;
        ++found;
    }
    if (found == std::max(n, 0) + 1) return pos;
    return found == std::max(n, 0) ? exactlyN : fewerThanN;
}

// The twin from the start; a separator that starts the text is not counted.
int64_t findFromStart(const TLabel& text, const TLabel& separator, int32_t n) {
    const int64_t s = separator.length();
    const int64_t length = text.length();
    int64_t pos = 0;
    int32_t found = 0;
    for (int32_t round = 0; round <= std::max(n, 0); ++round) {
        // Stepping before the test skips index 0: in "\a\b" with n = 0 the result is 2.
        ++pos;
        while (pos + s <= length && !separatorAt(text, separator, pos, s)) ++pos;
        if (pos + s > length) break;
        ++found;
    }
    return found == std::max(n, 0) + 1 ? pos : fewerThanN;
}

// Writes into the label's buffer through a cast, so the label must own its text before this is
// called. The index must not exceed the length.
void terminateAt(TLabel& label, int64_t index) {
    void* text = const_cast<void*>(label.data());
    if (label.encoding() == TLabel::wideEncoding)
        static_cast<char16_t*>(text)[index] = 0;
    else
        static_cast<char*>(text)[index] = 0;
}

// The file is opened directly on the stream's buffer, which leaves the stream's state alone, so
// the state is set here by hand. A null path returns early and leaves that state as it was.
template <class Stream>
bool openWith(Stream& stream, const TLabel& path, int32_t mode) {
    if (!path.data()) return false;
    if (Platform::openFile(*stream.rdbuf(), refOf(path), mode)) {
        stream.clear();
        return true;
    }
    stream.setstate(std::ios::failbit);
    return false;
}

// Sizes and times are 64-bit at the platform but reported in 32: a file of 3221225472 bytes reads
// as 2147483647.
int32_t clamp32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The status of the path as normalizeDirectory leaves it.
bool statNormalized(const TLabel& path, Platform::FileStatus& status) {
    if (!path.data()) return false;
    // Normalizing edits its argument, so it works on a label of its own.
    TLabel normalized;
    if (normalized.setLabel(path) < 0) return false;
    TLabel::normalizeDirectory(normalized);
    return Platform::statPath(refOf(normalized), status);
}

}  // namespace

// ---------------------------------------------------------------- files

bool TLabel::openStream(std::ifstream& stream, TLabelArg path, int32_t mode) {
    return openWith(stream, path, mode | std::ios::in);
}
bool TLabel::openStream(std::ofstream& stream, TLabelArg path, int32_t mode) {
    return openWith(stream, path, mode | std::ios::out);
}
// Unlike the other two, no direction is added: mode itself must name reading, writing or both.
bool TLabel::openStream(std::fstream& stream, TLabelArg path, int32_t mode) { return openWith(stream, path, mode); }

bool TLabel::removeFile(TLabelArg path) { return path.data() && Platform::removeFile(refOf(path)); }

// Each path goes to the system in its own encoding: bringing a single-byte
// path to UTF-16 by widening its bytes would name another file.
bool TLabel::renameFile(TLabelArg from, TLabelArg to) {
    return from.data() && to.data() && Platform::renameFile(refOf(from), refOf(to));
}

bool TLabel::changeDirectory(TLabelArg path) { return path.data() && Platform::changeDirectory(refOf(path)); }

bool TLabel::makeDirectory(TLabelArg path) { return path.data() && Platform::makeDirectory(refOf(path)); }

bool TLabel::resizeFile(TLabelArg path, int32_t size) {
    return path.data() && size >= 0 && Platform::resizeFile(refOf(path), size);
}

bool TLabel::removeTree(TLabelArg directory) {
    // An empty path is refused here, so a recursive delete cannot start from one.
    if (directory.length() == 0) return false;
    return Platform::removeTree(refOf(directory));
}

TLabelPtrRet TLabel::getCwd() {
    TLabelPtrRet result;
    TLabel directory;
    int32_t capacity = 512;
    // A need above the capacity becomes the next capacity: 600 after 512 retries with 600. Another
    // thread may change the directory in between, so one retry may not be enough; four tries bound
    // the loop. On failure the result stays as constructed.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!directory.reserveWide(capacity, false)) break;
        const int32_t need = Platform::currentDirectory(static_cast<char16_t*>(directory.text_), capacity);
        if (need == 0) break;
        if (need <= capacity) {
            result.take(directory);
            return result;
        }
        capacity = need;
    }
    return result;
}

void TLabel::normalizeDirectory(TLabel& path) {
    if (!path.data()) return;
    const int64_t n = path.length();
    const bool network = n >= 2 && unitAt(path, 0) == '\\' && unitAt(path, 1) == '\\';
    if (!network) {
        if (n == 3 && unitAt(path, 1) == ':' && unitAt(path, 2) == '\\') return;
        // On Windows a bare "C:" means the current directory of that drive, so the backslash is
        // added to name its root.
        if (n == 2 && unitAt(path, 1) == ':') {
            path.append("\\");
            return;
        }
        // Removes a single trailing backslash: "C:\dir\" becomes "C:\dir".
        path.cutAtSeparator("\\", 0, false);
        return;
    }
    // \\server\share\ and \\server\share are roots; the two leading
    // backslashes count.
    int32_t backslashes = 2;
    int64_t fourth = -1;
    for (int64_t i = 2; i < n; ++i) {
        if (unitAt(path, i) != '\\') continue;
        if (++backslashes == 4) fourth = i;
    }
    if (fourth == n - 1) return;
    if (backslashes == 3) {
        path.append("\\");
        return;
    }
    path.cutAtSeparator("\\", 0, false);
}

bool TLabel::isDirectory(TLabelArg path) {
    Platform::FileStatus status;
    return statNormalized(path, status) && status.directory;
}

bool TLabel::exists(TLabelArg path) {
    Platform::FileStatus status;
    return statNormalized(path, status);
}

// Either pointer may be null. When the status cannot be read, both values become -1. A which other
// than 1 or 2 takes the later of the two times.
void TLabel::statFile(TLabelArg path, int32_t* time, int32_t* size, int32_t which) {
    Platform::FileStatus status;
    if (!statNormalized(path, status)) {
        if (time) *time = -1;
        if (size) *size = -1;
        return;
    }
    const int64_t t = which == 1   ? status.modified
                      : which == 2 ? status.changed
                                   : std::max(status.modified, status.changed);
    if (time) *time = clamp32(t);
    if (size) *size = clamp32(status.size);
}

int32_t TLabel::fileTime(TLabelArg path, int32_t which) {
    int32_t time = -1;
    statFile(path, &time, nullptr, which);
    return time;
}

int32_t TLabel::fileSize(TLabelArg path) {
    int32_t size = -1;
    statFile(path, nullptr, &size, 0);
    return size;
}

// ---------------------------------------------------------------- path texts

int32_t TLabel::appendPath(TLabelArg part, TLabelArg separator) {
    // "C:\a" and "b" give "C:\a\b", while "C:\" and "b" give "C:\b". An empty label gets no
    // separator in front.
    if (length() > 0 && !endsWith(separator, false)) append(separator);
    append(part);
    return length();
}

// With n at 0 or below it trims one ending separator, and keep makes that a no-op. Otherwise it
// cuts at the n-th separator from the end: "a\b\c" with n = 1 becomes "a\b", or "a\b\" with keep.
void TLabel::cutAtSeparator(TLabelArg separator, int32_t n, bool keep) {
    if (!text_) return;
    const int64_t s = separator.length();
    if (n <= 0) {
        if (keep || !endsWith(separator, false)) return;
        setOwned(true);
        if (owned_ && text_) terminateAt(*this, length() - s);
        return;
    }
    // The terminator is written into the text, so the label must own it first; if it does not,
    // nothing is cut.
    setOwned(true);
    if (!owned_ || !text_) return;
    const int64_t at = findFromEnd(*this, separator, n - 1);
    // Cut where the view of the part after the separator would start; a
    // view from the first character, or none, leaves nothing.
    const int64_t cut = at >= 0 ? (keep ? at + s : at) : 0;
    terminateAt(*this, cut);
}

// For "a\b\c" and "\", n = 0 gives "c", or "\c" with the separator included, and n = 1 gives
// "b\c". With n = 2 the whole text comes back, with n = 3 an empty one.
TLabelArg TLabel::afterSeparatorFromEnd(TLabelArg separator, int32_t n, bool includeSeparator) const {
    if (!text_ || (encoding_ != narrowEncoding && encoding_ != wideEncoding)) return TLabelArg(emptyWide);
    const int64_t at = findFromEnd(*this, separator, n);
    if (at == fewerThanN) return TLabelArg(emptyWide);
    if (at == exactlyN) return viewAt(*this, 0);
    return viewAt(*this, includeSeparator ? at : at + separator.length());
}

TLabelArg TLabel::afterSeparatorFromStart(TLabelArg separator, int32_t n, bool includeSeparator) const {
    if (!text_ || (encoding_ != narrowEncoding && encoding_ != wideEncoding)) return TLabelArg(emptyWide);
    const int64_t at = findFromStart(*this, separator, n);
    // Here running out of separators gives an empty text even when exactly n were found: "a\b\c"
    // with n = 1 gives "c", with n = 2 nothing.
    if (at < 0) return TLabelArg(emptyWide);
    return viewAt(*this, includeSeparator ? at : at + separator.length());
}

// "C:x" and "\x" do not count, since Windows resolves both against a current directory or drive.
// The character before the colon is not checked.
bool TLabel::isAbsolutePath() const {
    if (!text_) return false;
    const int64_t n = length();
    if (n >= 2 && unitAt(*this, 0) == '\\' && unitAt(*this, 1) == '\\') return true;
    return n >= 3 && unitAt(*this, 1) == ':' && unitAt(*this, 2) == '\\';
}
