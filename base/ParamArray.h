// An ordered, fixed-length array of stored values, each entry owned by the
// array or only borrowed, with a counted binary form in which every item
// carries its type code and byte length. It is the stored form of every
// storable plug-in object, so the form is binding to the byte:
//
//   count     signed 32-bit
//   per entry typeCode  signed 32-bit; 0 for an empty entry, and nothing follows
//             byteLength signed 32-bit, the bytes of the item's own form
//             item      the item's own form
//
// It also reads an older form of itself (read only), selected by the stored
// type code 10004:
//
//   count     signed 32-bit (a negative count is 0)
//   firstType signed 32-bit, only when count > 0: -1 when every entry starts
//             with its own type code, else the code of every entry
//   per entry [typeCode] then the item's own form (nothing for code 0)
//
// Stored data is outside input: a count the rest of the stream cannot hold,
// a byte length that is negative or runs past the end, an old-form entry that
// consumes nothing, and arrays nested deeper than maxReadDepth give -11
// before anything is allocated for them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "ParamIO.h"
#include "TOVapi.h"

namespace TOVbase {

class ParamArray : public TOVapi::Param {
public:
    static constexpr int32_t arrayTypeCode = 20;
    // The stored type code that selects the old form.
    static constexpr int32_t oldFormTypeCode = 10004;
    // Arrays read inside one another, the outermost included.
    static constexpr int32_t maxReadDepth = 64;

    // Makes the items of a read instead of the registry.
    class ItemFactory {
    public:
        virtual TOVapi::Param* makeItem(int32_t typeCode, int32_t index) = 0;

    protected:
        ~ItemFactory() = default;
    };

    ParamArray() {}
    // Starts empty and assigns.
    ParamArray(const ParamArray& other);
    ~ParamArray() override;
    // Owned items of the other are cloned (and owned here), borrowed ones
    // shared; the item factory stays. When memory runs out the array is left
    // empty.
    ParamArray& operator=(const ParamArray& other);

    int32_t count() const { return count_; }
    // The item, kept by the array; null outside 0 .. count-1.
    TOVapi::Param* get(int32_t index) const;
    // The item only when the entry owns it.
    TOVapi::Param* getOwned(int32_t index) const;
    // Empties the entry; an owned item passes to the caller, a borrowed one
    // is dropped (null).
    TOVapi::Param* take(int32_t index);

    // Modes of set and adopt: -1 the array's default mode; 0 the array owns
    // (set stores a clone, adopt the value itself); 1 the entry borrows the
    // value; any other mode stores an empty entry. A null value stores an
    // empty entry in every mode. An owned item of the entry is deleted,
    // unless it is the value being stored. Indices outside 0 .. count-1
    // change nothing.
    void set(const TOVapi::Param* value, int32_t index, int32_t mode = -1);
    void adopt(TOVapi::Param* value, int32_t index, int32_t mode = -1);

    // n entries (a negative n is 0) with defaultMode as the default mode.
    // keep false: every owned item is deleted and all entries are empty.
    // keep true: the first min(count, n) entries stay, owned items beyond n
    // are deleted from the last down, new entries are empty.
    // False when memory ran out: with keep the array is then unchanged,
    // without it empty.
    bool resize(int32_t n, int32_t defaultMode, bool keep);
    // Deletes owned items when deleteOwned is set (borrowed ones never) and
    // leaves no entries; the default mode and item factory stay.
    void clear(bool deleteOwned);

    void setItemFactory(ItemFactory* factory) { itemFactory_ = factory; }
    ItemFactory* itemFactory() const { return itemFactory_; }
    int32_t defaultMode() const { return defaultMode_; }

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override;  // "ParamArray"
    // Null when memory runs out.
    ParamArray* clone() const override;
    // The array has no text input form: false.
    bool readText(TOVapi::Creator* creator) override;
    // The current form, or the old one when storedTypeCode is 10004. Every
    // failure leaves the array empty and returns its code.
    int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) override;
    // "< # ParamArray w/ <count> entries", one line per entry indented three
    // blanks per level ("<registry name> <item>" or "NULL"), then ">" at the
    // array's own level without a line end.
    std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const override;
    int32_t size() const override;
    int32_t write(std::ostream& out, int32_t offset) const override;
    int32_t typeCode() const override;

private:
    struct Entry {
        TOVapi::Param* item = nullptr;
        uint8_t owned = 0;
    };

    // The entry an index names, or null.
    Entry* entryAt(int32_t index) const;
    // An item that counts as present in the stored form.
    static bool stored(const TOVapi::Param* item) { return item && item->typeCode() != 0; }
    void store(Entry& entry, TOVapi::Param* item, bool owned);
    int32_t mode(int32_t requested) const { return requested == -1 ? defaultMode_ : requested; }
    int32_t readCurrent(std::istream& in, int32_t offset, ReadScope& scope);
    int32_t readOld(std::istream& in, int32_t offset, ReadScope& scope);
    int32_t writeEntries(std::ostream& out, int32_t offset, WriteScope& scope) const;
    // n empty entries, or readFailed when memory runs out.
    int32_t makeEntries(int32_t n);
    // False, leaving the array empty, when memory runs out.
    bool assignFrom(const ParamArray& other);

    int32_t count_ = 0;
    Entry* entries_ = nullptr;
    int32_t defaultMode_ = 0;
    ItemFactory* itemFactory_ = nullptr;
};

}  // namespace TOVbase
