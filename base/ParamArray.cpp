#include "ParamArray.h"

#include <istream>
#include <ostream>

#include "Memory.h"
#include "ParamIO.h"
#include "TLabel.h"
#include "Types.h"

namespace TOVbase {

namespace {

// What the arrays being read on this thread know about the stream: how deep
// they are nested, and how many bytes at the stream's end the enclosing
// arrays still need for their own entries, each of which takes at least its
// type code. A nested count is checked against what is left after those, so
// that all the entries allocated along one nesting chain together fit the
// stream.
struct ReadFrame {
    const std::istream* stream = nullptr;
    int32_t depth = 0;
    int64_t reserved = 0;
};
thread_local ReadFrame frame;

// One array's read: one level deeper, and a fresh reserve on another stream.
class ReadLevel {
public:
    explicit ReadLevel(const std::istream& in) : saved_(frame) {
        if (frame.stream != &in) frame.reserved = 0;
        frame.stream = &in;
        ++frame.depth;
        base_ = frame.reserved;
    }
    ~ReadLevel() { frame = saved_; }
    bool tooDeep() const { return frame.depth > ParamArray::maxReadDepth; }
    // Bytes the enclosing arrays need after this one.
    int64_t base() const { return base_; }
    // While an item reads: what this array still needs after that item.
    void reserveAfter(int64_t bytes) { frame.reserved = base_ + bytes; }

private:
    ReadFrame saved_;
    int64_t base_ = 0;
};

// The bytes from position to the end that are free for this array.
int64_t freeBytes(int64_t end, int64_t position, int64_t reserved) {
    int64_t free = end - position - reserved;
    return free < 0 ? 0 : free;
}

const char indentUnit[] = "   ";

// How many entries ahead a walk over the items fetches the next item.
constexpr int32_t prefetchDistance = 8;

void indentBy(std::ostream& out, int32_t levels) {
    for (int32_t i = 0; i < levels; ++i) out << indentUnit;
}

}  // namespace

ParamArray::ParamArray(const ParamArray& other) : TOVapi::Param() { assignFrom(other); }

ParamArray::~ParamArray() { clear(true); }

ParamArray& ParamArray::operator=(const ParamArray& other) {
    if (&other != this) assignFrom(other);
    return *this;
}

bool ParamArray::assignFrom(const ParamArray& other) {
    // The other array may be one of this array's own items: its entries are
    // copied before this array lets go of its own.
    const int32_t n = other.entries_ && other.count_ > 0 ? other.count_ : 0;
    const int32_t otherMode = other.defaultMode_;
    Entry* block = nullptr;
    if (n > 0) {
        block = TOV_NEW Entry[static_cast<std::size_t>(n)];
        if (!block) {
            clear(true);
            return false;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const Entry& from = other.entries_[i];
        Entry& to = block[i];
        if (from.owned && from.item) {
            to.item = from.item->clone();
            if (!to.item) {
                for (int32_t j = 0; j < i; ++j)
                    if (block[j].owned) delete block[j].item;
                delete[] block;
                clear(true);
                return false;
            }
            to.owned = 1;
        } else {
            to.item = from.item;
        }
    }
    clear(true);
    entries_ = block;
    count_ = n;
    defaultMode_ = otherMode;
    return true;
}

ParamArray::Entry* ParamArray::entryAt(int32_t index) const {
    if (!entries_ || index < 0 || index >= count_) return nullptr;
    return &entries_[index];
}

TOVapi::Param* ParamArray::get(int32_t index) const {
    Entry* entry = entryAt(index);
    return entry ? entry->item : nullptr;
}

TOVapi::Param* ParamArray::getOwned(int32_t index) const {
    Entry* entry = entryAt(index);
    return entry && entry->owned ? entry->item : nullptr;
}

TOVapi::Param* ParamArray::take(int32_t index) {
    Entry* entry = entryAt(index);
    if (!entry) return nullptr;
    TOVapi::Param* item = entry->owned ? entry->item : nullptr;
    entry->item = nullptr;
    entry->owned = 0;
    return item;
}

void ParamArray::store(Entry& entry, TOVapi::Param* item, bool owned) {
    if (entry.owned && entry.item) {
        // The entry's own item handed back in stays alive, and stays owned:
        // deleting it would leave the entry pointing at freed memory.
        if (entry.item == item)
            owned = true;
        else
            delete entry.item;
    }
    entry.item = item;
    entry.owned = item && owned ? 1 : 0;
}

void ParamArray::set(const TOVapi::Param* value, int32_t index, int32_t requested) {
    Entry* entry = entryAt(index);
    if (!entry) return;
    int32_t m = mode(requested);
    TOVapi::Param* item = nullptr;
    bool owned = false;
    if (value && m == 0) {
        // Cloned before the old item goes: the value may be that item.
        item = value->clone();
        owned = true;
    } else if (value && m == 1) {
        item = const_cast<TOVapi::Param*>(value);
    }
    store(*entry, item, owned);
}

void ParamArray::adopt(TOVapi::Param* value, int32_t index, int32_t requested) {
    Entry* entry = entryAt(index);
    if (!entry) return;
    int32_t m = mode(requested);
    if (m == 0 || m == 1)
        store(*entry, value, m == 0);
    else
        store(*entry, nullptr, false);
}

int32_t ParamArray::makeEntries(int32_t n) {
    entries_ = TOV_NEW Entry[static_cast<std::size_t>(n)];
    if (!entries_) return readFailed;
    count_ = n;
    return 0;
}

bool ParamArray::resize(int32_t n, int32_t newDefaultMode, bool keep) {
    if (n < 0) n = 0;
    if (!keep) {
        clear(true);
        if (n > 0 && makeEntries(n) < 0) return false;
        defaultMode_ = newDefaultMode;
        return true;
    }
    if (n == count_) {
        defaultMode_ = newDefaultMode;
        return true;
    }
    // The new block first: a resize that fails changes nothing, the default
    // mode included (without keep it only empties the array).
    Entry* block = nullptr;
    if (n > 0) {
        block = TOV_NEW Entry[static_cast<std::size_t>(n)];
        if (!block) return false;
    }
    defaultMode_ = newDefaultMode;
    for (int32_t i = count_ - 1; i >= n; --i)
        if (entries_[i].owned) delete entries_[i].item;
    for (int32_t i = 0; i < n && i < count_; ++i) block[i] = entries_[i];
    delete[] entries_;
    entries_ = block;
    count_ = n;
    return true;
}

void ParamArray::clear(bool deleteOwned) {
    if (entries_ && deleteOwned)
        for (int32_t i = 0; i < count_; ++i)
            if (entries_[i].owned) delete entries_[i].item;
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
}

const TOVapi::TString& ParamArray::typeName() const {
    static const TLabelArg name("ParamArray");
    return name;
}

ParamArray* ParamArray::clone() const {
    ParamArray* copy = TOV_NEW ParamArray();
    if (!copy) return nullptr;
    if (!copy->assignFrom(*this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool ParamArray::readText(TOVapi::Creator*) { return false; }

int32_t ParamArray::read(std::istream& in, int32_t offset, int32_t storedTypeCode) {
    // One scope for the array and everything in it: no seek between
    // transfers that follow on, and the stream's length asked once.
    ReadScope scope(in);
    clear(true);
    int32_t result = storedTypeCode == oldFormTypeCode ? readOld(in, offset, scope) : readCurrent(in, offset, scope);
    if (result < 0) clear(true);
    return result;
}

int32_t ParamArray::readCurrent(std::istream& in, int32_t offset, ReadScope& scope) {
    ReadLevel level(in);
    if (level.tooDeep()) return malformedForm;
    int32_t stored = 0;
    int32_t result = readBytes(in, offset, &stored, 4);
    if (result < 0) return result;
    int64_t position = int64_t(offset) + 4;
    if (stored <= 0) return 4;
    const int64_t end = streamLength(in);
    if (end < 0) return readFailed;
    if (stored > freeBytes(end, position, level.base()) / 4) return malformedForm;
    if ((result = makeEntries(stored)) < 0) return result;

    for (int32_t i = 0; i < count_; ++i) {
        if (position > INT32_MAX - 8) return malformedForm;
        // Code and length in one transfer where both fit; the same results
        // as two, for a stream is read only up to its end.
        int32_t header[2] = {0, 0};
        bool both = end - position >= 8;
        if ((result = readBytes(in, static_cast<int32_t>(position), header, both ? 8 : 4)) < 0) return result;
        position += 4;
        const int32_t code = header[0];
        if (code == 0) continue;
        if (!both && (result = readBytes(in, static_cast<int32_t>(position), &header[1], 4)) < 0) return result;
        const int32_t length = header[1];
        position += 4;
        if (length < 0 || position + length > end) return malformedForm;
        TOVapi::Param* item = itemFactory_ ? itemFactory_->makeItem(code, i) : Types::createParam(code);
        // A kind the library builds but could not: memory ran out, and
        // skipping the entry would lose it without a word.
        if (!item && !itemFactory_ && Types::buildsItself(code)) return readFailed;
        if (!item) {
            // A kind unknown to this process: its bytes are skipped.
            position += length;
            continue;
        }
        store(entries_[i], item, true);
        level.reserveAfter(int64_t(count_ - i - 1) * 4);
        result = item->read(in, static_cast<int32_t>(position), code);
        level.reserveAfter(0);
        if (result < 0) return result;
        position += result;
        scope.partEnded(position);
        if (position > INT32_MAX) return malformedForm;
    }
    return static_cast<int32_t>(position - offset);
}

int32_t ParamArray::readOld(std::istream& in, int32_t offset, ReadScope& scope) {
    ReadLevel level(in);
    if (level.tooDeep()) return malformedForm;
    int32_t stored = 0;
    int32_t result = readBytes(in, offset, &stored, 4);
    if (result < 0) return result;
    if (stored <= 0) return 4;
    if (offset > INT32_MAX - 8) return malformedForm;
    int32_t firstType = 0;
    if ((result = readBytes(in, offset + 4, &firstType, 4)) < 0) return result;
    int64_t position = int64_t(offset) + 8;
    // Every entry must consume input: its own type code, or with one code
    // for all at least one byte of its item.
    const bool ownCodes = firstType == -1;
    const int64_t leastPerEntry = ownCodes ? 4 : 1;
    const int64_t end = streamLength(in);
    if (end < 0) return readFailed;
    if (stored > freeBytes(end, position, level.base()) / leastPerEntry) return malformedForm;
    if ((result = makeEntries(stored)) < 0) return result;

    for (int32_t i = 0; i < count_; ++i) {
        int32_t code = firstType;
        if (position > INT32_MAX - 4) return malformedForm;
        if (ownCodes) {
            if ((result = readBytes(in, static_cast<int32_t>(position), &code, 4)) < 0) return result;
            position += 4;
            if (code == 0) continue;
        } else if (code == 0) {
            return malformedForm;
        }
        TOVapi::Param* item = Types::createParam(code);
        // A kind the library builds but could not: memory ran out, which is
        // no unknown kind.
        if (!item && Types::buildsItself(code)) return readFailed;
        // Without lengths there is nothing to skip an unknown kind by.
        if (!item) return unknownType;
        store(entries_[i], item, true);
        level.reserveAfter(int64_t(count_ - i - 1) * leastPerEntry);
        result = item->read(in, static_cast<int32_t>(position), code);
        level.reserveAfter(0);
        if (result < 0) return result;
        if (result == 0 && !ownCodes) return malformedForm;
        position += result;
        scope.partEnded(position);
        if (position > INT32_MAX) return malformedForm;
    }
    return static_cast<int32_t>(position - offset);
}

std::ostream& ParamArray::print(std::ostream& out, int32_t indent, int32_t third) const {
    out << "< # ParamArray w/ " << count_ << " entries\n";
    for (int32_t i = 0; i < count_ && entries_; ++i) {
        indentBy(out, indent + 1);
        const TOVapi::Param* item = entries_[i].item;
        if (stored(item)) {
            TLabelArg name = Types::typeName(item->typeCode());
            out << static_cast<const char*>(name.data()) << ' ';
            item->print(out, indent + 1, third);
        } else {
            out << "NULL";
        }
        out << '\n';
    }
    indentBy(out, indent);
    return out << '>';
}

int32_t ParamArray::size() const {
    int64_t total = 4;
    for (int32_t i = 0; i < count_ && entries_; ++i) {
        total += 4;
        const TOVapi::Param* item = entries_[i].item;
        if (!stored(item)) continue;
        int32_t n = item->size();
        if (n < 0) return n;
        total += 4 + int64_t(n);
        if (total > INT32_MAX) return writeFailed;
    }
    return static_cast<int32_t>(total);
}

int32_t ParamArray::write(std::ostream& out, int32_t offset) const {
    // One scope for the array and everything in it: one flush, at the end of
    // the outermost array, and no seek between transfers that follow on.
    WriteScope scope(out);
    return scope.finish(writeEntries(out, offset, scope));
}

int32_t ParamArray::writeEntries(std::ostream& out, int32_t offset, WriteScope& scope) const {
    int32_t result = writeBytes(out, offset, &count_, 4);
    if (result < 0) return result;
    int64_t position = int64_t(offset) + 4;
    for (int32_t i = 0; i < count_ && entries_; ++i) {
        // The items lie wherever they were allocated: the ones a few entries
        // on are fetched while this one is written.
        if (i + prefetchDistance < count_) __builtin_prefetch(entries_[i + prefetchDistance].item);
        const TOVapi::Param* item = entries_[i].item;
        const int32_t code = item ? item->typeCode() : 0;
        if (position > INT32_MAX - 8) return writeFailed;
        if (code == 0) {
            if ((result = writeBytes(out, static_cast<int32_t>(position), &code, 4)) < 0) return result;
            position += 4;
            continue;
        }
        // The length the item says it writes goes out ahead of it, so that
        // the item follows on without a seek back; the count it really wrote
        // replaces it when the two differ. Written ahead, a stream that
        // cannot seek past its end still takes the item behind it.
        const int32_t expected = item->size();
        const int32_t header[2] = {code, expected >= 0 ? expected : 0};
        if ((result = writeBytes(out, static_cast<int32_t>(position), header, 8)) < 0) return result;
        int32_t lengthAt = static_cast<int32_t>(position) + 4;
        position += 8;
        int32_t n = item->write(out, static_cast<int32_t>(position));
        if (n < 0) return n;
        scope.partEnded(position + n);
        if (n != header[1] && (result = writeBytes(out, lengthAt, &n, 4)) < 0) return result;
        position += n;
        if (position > INT32_MAX) return writeFailed;
    }
    return static_cast<int32_t>(position - offset);
}

int32_t ParamArray::typeCode() const { return arrayTypeCode; }

}  // namespace TOVbase
