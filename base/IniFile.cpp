#include "IniFile.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Memory.h"
#include "PlatformFiles.h"
#include "TLabelKeys.h"

namespace TOVbase {

IniFile::FileOperationProbe IniFile::fileOperationProbe = nullptr;

namespace {

bool allowed(IniFile::FileOperation operation) {
    return !IniFile::fileOperationProbe || IniFile::fileOperationProbe(operation);
}

// Holds monitor 6 for the whole of an operation, on every way out.
class HeldMonitor {
public:
    explicit HeldMonitor(Synch& synch) : synch_(synch) { synch_.lock(1); }
    ~HeldMonitor() { synch_.unlock(1); }
    HeldMonitor(const HeldMonitor&) = delete;
    HeldMonitor& operator=(const HeldMonitor&) = delete;

private:
    Synch& synch_;
};

// The asking indices of an array of keys, grouped by key: head(key) is the
// slot of the first index that asks for it, and next[i] the index after i
// with an equal key, -1 after the last. The table gets about as many buckets
// as there are keys.
class KeyIndex {
public:
    KeyIndex(const TLabel keys[], int32_t n) : table_(static_cast<uint64_t>(n)) {
        heads_ = TOV_NEW int32_t[n];
        next_ = TOV_NEW int32_t[n];
        tails_ = TOV_NEW int32_t[n];
        if (!heads_ || !next_ || !tails_ || table_.capacity() == 0) return;
        for (int32_t i = 0; i < n; ++i) {
            TLabel* key = const_cast<TLabel*>(&keys[i]);
            next_[i] = -1;
            int32_t* head = table_.get(key);
            if (head) {
                const int32_t first = static_cast<int32_t>(head - heads_);
                next_[tails_[first]] = i;
                tails_[first] = i;
                continue;
            }
            heads_[i] = i;
            tails_[i] = i;
            if (!table_.insert(key, &heads_[i])) return;
        }
        ready_ = true;
    }
    ~KeyIndex() {
        table_.clear(false, false);
        delete[] heads_;
        delete[] next_;
        delete[] tails_;
    }
    KeyIndex(const KeyIndex&) = delete;
    KeyIndex& operator=(const KeyIndex&) = delete;

    bool ready() const { return ready_; }
    int32_t* head(const TLabel& key) { return table_.get(const_cast<TLabel*>(&key)); }
    int32_t next(int32_t index) const { return next_[index]; }

private:
    Hashtable<TLabel, int32_t> table_;
    int32_t* heads_ = nullptr;
    int32_t* next_ = nullptr;
    int32_t* tails_ = nullptr;
    bool ready_ = false;
};

bool isBlank(uint32_t c) { return c == ' ' || c == '\t'; }

// Whether the text must be quoted to read back as itself: as a key (a word)
// or as a value (the rest of the line after the key's blanks). In a version
// with escapes a backslash would be taken for one.
bool needsQuotes(const TLabel& text, bool key, bool escapes) {
    const int32_t n = text.length();
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = text.charAt(i);
        if (c == '\r' || c == '\n' || c == '#' || c == '"') return true;
        if (c == '\\' && escapes) return true;
        if (isBlank(c) && (key || i == 0 || i == n - 1)) return true;
    }
    return false;
}

// Appends the text so that the token reader gives it back: as it is where
// that is safe, else as a quoted string with the escapes of the version. A
// version without escapes has no way to hold a double quote or a CR inside
// quotes (the reader drops every CR there): false.
bool appendToken(std::u32string& out, const TLabel& text, bool key, int32_t version) {
    const bool escapes = version == 2 || version == 1000;
    const int32_t n = text.length();
    if (!needsQuotes(text, key, escapes)) {
        for (int32_t i = 0; i < n; ++i) out += static_cast<char32_t>(text.charAt(i));
        return true;
    }
    out += U'"';
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = text.charAt(i);
        if (escapes) {
            if (c == '\\' || c == '"') {
                out += U'\\';
                out += static_cast<char32_t>(c);
            } else if (c == '\r') {
                out += U"\\r";
            } else if (c == '\n') {
                out += U"\\n";
            } else {
                out += static_cast<char32_t>(c);
            }
        } else {
            if (c == '"' || c == '\r') return false;
            out += static_cast<char32_t>(c);
        }
    }
    out += U'"';
    return true;
}

// Where the text kept after a replaced entry starts: past the rest of its
// line when that holds only blanks, a CR and a plain "#" comment. Anything
// else on it (a block comment, a comment command, another entry) stays, so
// that nothing the rest of the file depends on is lost.
size_t restOfLineEnd(const std::u32string& text, size_t from, size_t to) {
    size_t i = from;
    while (i < to && (isBlank(text[i]) || text[i] == '\r' || text[i] == 0)) ++i;
    if (i < to && text[i] == '#') {
        if (i + 1 < to && (text[i + 1] == '<' || text[i + 1] == '!')) return from;
        while (i < to && text[i] != '\n') ++i;
    }
    if (i < to && text[i] == '\n') return i + 1;
    return i == to && to == text.size() ? to : from;
}

}  // namespace

struct IniFile::Rewrite {
    struct Entry {
        Entry(const TLabel& k, const TLabel& v) : key(k), value(v) {}
        TLabel key;
        TLabel value;
    };
    struct Request {
        const TLabel* key = nullptr;
        std::vector<const TLabel*> values;  // the non-empty ones
        bool done = false;
    };

    std::vector<Request> requests;
    // Every entry that the new text must read as, in order.
    std::deque<Entry> expected;
    // The new text, and where each piece of it ends.
    std::u32string out;
    std::vector<size_t> pieceEnds;
    int32_t encoding = 1;

    void endPiece() {
        if (out.size() > (pieceEnds.empty() ? 0 : pieceEnds.back())) pieceEnds.push_back(out.size());
    }
    bool addEntries(Request& request, int32_t version) {
        request.done = true;
        for (const TLabel* value : request.values) {
            if (!appendToken(out, *request.key, true, version)) return false;
            out += U'\t';
            if (!appendToken(out, *value, false, version)) return false;
            out += U"\r\n";
            endPiece();
            expected.emplace_back(*request.key, *value);
        }
        return true;
    }
};

IniFile::IniFile(TLabelArg fileName, TLabelArg directory) : Synch(keyValueFileOrder) {
    if (directory.length() > 0) {
        path_.setLabel(directory);
        // A single-byte path would make "?" of the name's characters above 255.
        if (fileName.bytesNeeded() == 2) path_.convert(TLabel::wideEncoding);
        path_.appendPath(fileName, "\\");
    } else {
        path_.setLabel(fileName);
    }
}

IniFile::~IniFile() {}

bool IniFile::openFile() {
    if (path_.length() == 0) return false;
    if (!openSource(path_, TLabelArg())) return false;
    setReporting(false);
    return true;
}

void IniFile::closeFile() { setInput(nullptr, false, -1, 1); }

int64_t IniFile::charWidth() const { return inputEncoding_ == 1 ? 1 : inputEncoding_ <= 3 ? 2 : 4; }

int64_t IniFile::charPosition() const {
    if (!input_) return 0;
    return (blockStart_ + offsetInBlock_ - dataStart_) / charWidth();
}

// The characters that the open input holds from its byte-order mark to its
// end, or -1 when they end in part of a character or the size is unknown.
int64_t IniFile::inputLength() {
    if (!input_) return -1;
    input_->clear();
    input_->seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(input_->tellg());
    input_->clear();
    // The two bytes FF FE alone are sniffed as a UTF-32 mark whose missing
    // bytes count as zeros: an empty file, not a cut one.
    if (size == 2 && dataStart_ == 4) return 0;
    if (size < dataStart_ || (size - dataStart_) % charWidth() != 0) return -1;
    return (size - dataStart_) / charWidth();
}

bool IniFile::readKeyValue(TLabel* key, TLabel* value, TLabel* separator) {
    if (!key || !value) return false;
    if (!getToken(key, 1, 1)) return false;
    // Mode 3 reads no comment, so only the end of the data stops it here:
    // the key stood alone on the last line.
    if (!skipSeparators(3, separator)) {
        value->reserve(1, tokenCharWidth() == 1 ? TLabel::narrowEncoding : TLabel::wideEncoding, false);
        value->assign("");
        return true;
    }
    return getToken(value, 3, 2);
}

TLabelPtrRet IniFile::retrieveKey(TLabelArg key) {
    TLabelPtrRet result;
    HeldMonitor held(*this);
    if (!openFile()) return result;
    if (key.length() > 0) {
        TLabel k, v;
        while (readKeyValue(&k, &v, nullptr)) {
            if (TLabel::compare(k, key) == 0) {
                result.take(v);
                break;
            }
        }
    }
    closeFile();
    return result;
}

void IniFile::retrieveKeys(const TLabel keys[], TLabel values[], int32_t n) {
    if (n <= 0 || !keys || !values) return;
    for (int32_t i = 0; i < n; ++i) values[i].clear();
    HeldMonitor held(*this);
    if (!openFile()) return;
    {
        KeyIndex index(keys, n);
        if (index.ready()) {
            TLabel k, v;
            while (readKeyValue(&k, &v, nullptr)) {
                int32_t* head = index.head(k);
                if (!head || *head < 0) continue;
                values[*head].takeFrom(v);
                *head = index.next(*head);
            }
        }
    }
    closeFile();
}

bool IniFile::retrieveAllKeys(TLabel*& keys, TLabel*& values, int32_t& n) {
    keys = nullptr;
    values = nullptr;
    n = 0;
    HeldMonitor held(*this);
    if (!openFile()) return false;
    bool ok = true;
    try {
        std::deque<TLabel> foundKeys, foundValues;
        TLabel k, v;
        while (readKeyValue(&k, &v, nullptr) && foundKeys.size() < size_t(INT32_MAX)) {
            foundKeys.emplace_back().takeFrom(k);
            foundValues.emplace_back().takeFrom(v);
        }
        const size_t count = foundKeys.size();
        if (count > 0) {
            keys = TOV_NEW TLabel[count];
            values = TOV_NEW TLabel[count];
            ok = keys && values;
            for (size_t i = 0; ok && i < count; ++i) {
                keys[i].takeFrom(foundKeys[i]);
                values[i].takeFrom(foundValues[i]);
            }
            if (ok) n = static_cast<int32_t>(count);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        delete[] keys;
        delete[] values;
        keys = nullptr;
        values = nullptr;
    }
    closeFile();
    return ok;
}

TLabel* IniFile::retrieveAllMatchingKeys(TLabelArg key, int32_t& n) {
    n = 0;
    HeldMonitor held(*this);
    if (!openFile()) return nullptr;
    TLabel* result = nullptr;
    try {
        std::deque<TLabel> found;
        TLabel k, v;
        while (readKeyValue(&k, &v, nullptr) && found.size() < size_t(INT32_MAX))
            if (TLabel::compare(k, key) == 0) found.emplace_back().takeFrom(v);
        if (!found.empty()) {
            result = TOV_NEW TLabel[found.size()];
            if (result) {
                for (size_t i = 0; i < found.size(); ++i) result[i].takeFrom(found[i]);
                n = static_cast<int32_t>(found.size());
            }
        }
    } catch (const std::bad_alloc&) {
        delete[] result;
        result = nullptr;
        n = 0;
    }
    closeFile();
    return result;
}

bool IniFile::writeKey(TLabelArg key, const TLabel values[], int32_t n) {
    TLabel keys[1] = {TLabel(key)};
    TLabel* valueArrays[1] = {const_cast<TLabel*>(values)};
    const int32_t counts[1] = {n};
    return writeKeyValues(keys, 1, valueArrays, counts);
}

bool IniFile::writeKeys(const TLabel keys[], const TLabel values[], int32_t n) {
    if (n <= 0) return n == 0;
    if (!values) return false;
    try {
        std::vector<TLabel*> valueArrays(static_cast<size_t>(n));
        std::vector<int32_t> counts(static_cast<size_t>(n), 1);
        for (int32_t i = 0; i < n; ++i) valueArrays[static_cast<size_t>(i)] = const_cast<TLabel*>(&values[i]);
        return writeKeyValues(keys, n, valueArrays.data(), counts.data());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IniFile::writeKeyValues(const TLabel keys[], int32_t nKeys, TLabel* values[], const int32_t nValues[]) {
    if (nKeys <= 0) return nKeys == 0;
    if (!keys || !values || !nValues || path_.length() == 0) return false;
    try {
        Rewrite rewrite;
        rewrite.requests.resize(static_cast<size_t>(nKeys));
        for (int32_t i = 0; i < nKeys; ++i) {
            Rewrite::Request& request = rewrite.requests[static_cast<size_t>(i)];
            if (keys[i].length() == 0 || nValues[i] < 0 || (nValues[i] > 0 && !values[i])) return false;
            request.key = &keys[i];
            for (int32_t j = 0; j < nValues[i]; ++j)
                if (values[i][j].length() > 0) request.values.push_back(&values[i][j]);
        }
        KeyIndex index(keys, nKeys);
        if (!index.ready()) return false;

        HeldMonitor held(*this);
        const bool opened = openFile();
        // Only a file that is not there reads as empty: one that is there but
        // cannot be opened would otherwise be replaced by the requested keys.
        if (!opened && !Platform::pathMissing(refOf(path_))) return false;
        setReporting(false);
        int32_t version = 1;
        if (opened) {
            // Every character first, so that what the rewrite keeps is copied
            // as it was read, whatever the tokens made of it.
            std::u32string text;
            Mark start;
            pushMark(&start);
            const int64_t total = inputLength();
            uint32_t c = 0;
            while (total >= 0 && static_cast<int64_t>(text.size()) < total && getChar(&c))
                text += static_cast<char32_t>(c);
            if (total < 0 || static_cast<int64_t>(text.size()) != total) {
                closeFile();
                return false;
            }
            resetToMark(&start);

            TLabel k, v;
            bool dropLine = false;
            bool readable = true;
            for (;;) {
                size_t from = static_cast<size_t>(charPosition());
                const bool more = skipSeparators(1, nullptr);
                const size_t keyStart = static_cast<size_t>(charPosition());
                if (dropLine) from = restOfLineEnd(text, from, keyStart);
                dropLine = false;
                rewrite.out.append(text, from, keyStart - from);
                rewrite.endPiece();
                if (!more) {
                    readable = keyStart == text.size();
                    break;
                }
                if (!readKeyValue(&k, &v, nullptr)) {
                    readable = false;
                    break;
                }
                const size_t valueEnd = static_cast<size_t>(charPosition());
                int32_t* head = index.head(k);
                if (!head) {
                    rewrite.out.append(text, keyStart, valueEnd - keyStart);
                    rewrite.endPiece();
                    rewrite.expected.emplace_back(k, v);
                    continue;
                }
                dropLine = true;
                for (int32_t i = *head; i >= 0; i = index.next(i)) {
                    Rewrite::Request& request = rewrite.requests[static_cast<size_t>(i)];
                    if (!request.done && !rewrite.addEntries(request, getVersion())) {
                        closeFile();
                        return false;
                    }
                }
            }
            version = getVersion();
            closeFile();
            if (!readable) return false;
        }
        if (!rewrite.out.empty() && rewrite.out.back() != U'\n') {
            rewrite.out += U"\r\n";
            rewrite.endPiece();
        }
        for (Rewrite::Request& request : rewrite.requests)
            if (!request.done && !rewrite.addEntries(request, version)) return false;
        return writeOut(rewrite);
    } catch (const std::bad_alloc&) {
        closeFile();
        return false;
    }
}

// Single-byte text when every character fits a byte, UTF-16 when every one
// fits a unit that the writer keeps, else UTF-32, whose mark is written as
// the text's first character. A text that would begin like another
// encoding's byte-order mark takes the next wider encoding, so that the
// file reads back in the encoding it was written in.
bool IniFile::writeOut(Rewrite& rewrite) {
    std::u32string& out = rewrite.out;
    uint32_t largest = 0;
    for (char32_t c : out) largest = std::max<uint32_t>(largest, c);
    int32_t encoding = largest < 256 ? 1 : largest <= 0xFFFE ? 2 : 4;
    const auto at = [&out](size_t i) -> uint32_t { return i < out.size() ? out[i] : 0x100; };
    if (encoding == 1 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
                          (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)))
        encoding = 2;
    if (encoding == 2 && at(0) == 0) encoding = 4;
    rewrite.encoding = encoding;

    TLabel temporary;
    if (temporary.setLabel(path_) < 0 || temporary.append(".tmp") < 0) return false;
    if (!allowed(FileOperation::open)) return false;
    if (!openDestination(temporary, TLabelArg(), encoding)) return false;
    bool ok = encoding != 4 || putChar(0xFEFF);
    size_t start = 0;
    for (size_t end : rewrite.pieceEnds) {
        if (!ok) break;
        if (!allowed(FileOperation::write)) output_->setstate(std::ios::badbit);
        for (size_t i = start; ok && i < end; ++i) ok = putChar(out[i]);
        if (!output_ || output_->fail()) ok = false;
        start = end;
    }
    if (ok) {
        if (!allowed(FileOperation::flush)) output_->setstate(std::ios::badbit);
        ok = flushOutput() && Platform::syncFile(refOf(temporary));
    }
    if (ok && !allowed(FileOperation::close)) output_->setstate(std::ios::badbit);
    const bool closed = setOutput(nullptr, false, 1);
    ok = ok && closed && readsBack(rewrite, temporary);
    ok = ok && allowed(FileOperation::replace) && Platform::replaceFile(refOf(temporary), refOf(path_));
    if (!ok) Platform::removeFile(refOf(temporary));
    return ok;
}

// The new text, read from the disk as any later reader will, must give
// exactly the expected entries and read to its end: otherwise something in
// the kept text (an unclosed block comment, a quote command) changed what
// the written entries mean, and the file must stay as it was.
bool IniFile::readsBack(Rewrite& rewrite, TLabelArg temporary) {
    if (!openSource(temporary, TLabelArg())) return false;
    const int64_t total = inputLength();
    bool ok = inputEncoding_ == rewrite.encoding && total >= 0;
    size_t next = 0;
    TLabel k, v;
    while (ok) {
        if (!skipSeparators(1, nullptr)) {
            ok = charPosition() == total;
            break;
        }
        if (!readKeyValue(&k, &v, nullptr) || next >= rewrite.expected.size()) {
            ok = false;
            break;
        }
        const Rewrite::Entry& entry = rewrite.expected[next++];
        ok = TLabel::compare(k, entry.key) == 0 && TLabel::compare(v, entry.value) == 0;
    }
    closeFile();
    return ok && next == rewrite.expected.size();
}

namespace {

void printLabel(std::ostream& out, const TLabel& label) {
    const int32_t n = label.length();
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = label.charAt(i);
        if (c >= 0x20 && c < 0x7F) {
            out << static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            out << "\\x" << digits[(c >> 12) & 15] << digits[(c >> 8) & 15] << digits[(c >> 4) & 15] << digits[c & 15]
                << '\\';
        }
    }
}

bool prompt(const char* what) {
    std::cout << "Input any to test " << what << ":" << std::endl;
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer));
}

}  // namespace

void IniFile::selfTest() {
    IniFile file("test.ini", TLabelArg());
    std::ostream& out = std::cout;
    if (!prompt("Write Keys")) return;
    {
        const TLabel keys[] = {TLabel("alpha"), TLabel("beta"), TLabel("gamma")};
        const TLabel values[] = {TLabel("1"), TLabel(" two # with blanks "), TLabel(u"\u0101")};
        out << "Write Keys: " << (file.writeKeys(keys, values, 3) ? "true" : "false") << "\n";
    }
    if (!prompt("Write Key")) return;
    {
        const TLabel values[] = {TLabel("first"), TLabel("second")};
        out << "Write Key: " << (file.writeKey("delta", values, 2) ? "true" : "false") << "\n";
    }
    if (!prompt("Retrieve Key")) return;
    {
        TLabel value(file.retrieveKey("beta"));
        out << "beta = ";
        printLabel(out, value);
        out << "\n";
    }
    if (!prompt("Retrieve Keys")) return;
    {
        const TLabel keys[] = {TLabel("delta"), TLabel("alpha"), TLabel("delta"), TLabel("missing")};
        TLabel values[4];
        file.retrieveKeys(keys, values, 4);
        for (int i = 0; i < 4; ++i) {
            printLabel(out, keys[i]);
            out << " = ";
            printLabel(out, values[i]);
            out << "\n";
        }
    }
    if (!prompt("Retrieve All Keys")) return;
    {
        TLabel* keys = nullptr;
        TLabel* values = nullptr;
        int32_t n = 0;
        const bool ok = file.retrieveAllKeys(keys, values, n);
        out << "Retrieve All Keys: " << (ok ? "true" : "false") << ", " << n << " entries\n";
        for (int32_t i = 0; i < n; ++i) {
            printLabel(out, keys[i]);
            out << " = ";
            printLabel(out, values[i]);
            out << "\n";
        }
        delete[] keys;
        delete[] values;
    }
    if (!prompt("Retrieve All Matching Keys")) return;
    {
        int32_t n = 0;
        TLabel* values = file.retrieveAllMatchingKeys("delta", n);
        out << "delta: " << n << " values\n";
        for (int32_t i = 0; i < n; ++i) {
            printLabel(out, values[i]);
            out << "\n";
        }
        delete[] values;
    }
    out.flush();
}

}  // namespace TOVbase
