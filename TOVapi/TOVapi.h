// The host API's root class and the value interfaces that the host and the
// plug-in call on each other's objects. The host implements TOVapi; both
// sides implement the value interfaces. Virtual operations stand in the
// order both sides were compiled with: never reorder or insert.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "StringRef.h"

class TLabel;

class TOVapi {
public:
    class BaseObject;
    class Param;
    template <class T>
    class PrimP;
    class TString;
    class ID;
    class Creator;
    // Host objects reached through the root object (declared in TOVapiHost.h).
    class Mesh;
    class Instance;
    class ParamList;
    class MassEditInterface;
    class ClientInstance;

    virtual ~TOVapi() {}
    // A new host object, owned by the caller, or null. Code 13 gives an
    // Instance, code 16 a MassEditInterface.
    virtual BaseObject* createObject(int32_t typeCode) = 0;
    // A new host parameter, owned by the caller, or null. Code 25 gives a Mesh.
    virtual Param* createParam(int32_t typeCode) = 0;
};

// Root of every storable object, of readers and of the editor interface.
class TOVapi::BaseObject {
public:
    BaseObject() {}
    virtual ~BaseObject() {}
};

// The contract of every stored value. Binary forms are read and written at
// absolute stream positions; results are byte counts or negative codes.
class TOVapi::Param : public TOVapi::BaseObject {
public:
    // The implementing class's own name; lives until the process ends.
    virtual const TOVapi::TString& typeName() const = 0;
    // A new object of the same class with an equal value, or null.
    virtual Param* clone() const = 0;
    virtual bool readText(TOVapi::Creator* creator) = 0;
    virtual int32_t read(std::istream& in, int32_t offset, int32_t storedTypeCode) = 0;
    virtual std::ostream& print(std::ostream& out, int32_t indent, int32_t third) const = 0;
    virtual int32_t size() const = 0;
    virtual int32_t write(std::ostream& out, int32_t offset) const = 0;
    virtual int32_t typeCode() const = 0;
};

// One interface for each primitive type: bool, char, unsigned char, short,
// unsigned short, int, unsigned int, float, double.
template <class T>
class TOVapi::PrimP : public TOVapi::Param {
public:
    virtual T get() const = 0;
    virtual T getValue() const = 0;
    virtual void set(T value) = 0;
};

// A counted sequence of bytes that names a host content item.
class TOVapi::ID : public TOVapi::Param {
public:
    // Null when the identifier is empty.
    virtual const uint8_t* data() const = 0;
    // -1, 0 or 1.
    virtual int32_t compare(const TOVapi::ID* other) const = 0;
    virtual int32_t length() const = 0;
    virtual void setBytes(const void* bytes, int32_t count) = 0;
};

inline bool operator==(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) == 0; }
inline bool operator!=(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) != 0; }
inline bool operator<(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) < 0; }
inline bool operator<=(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) <= 0; }
inline bool operator>(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) > 0; }
inline bool operator>=(const TOVapi::ID& a, const TOVapi::ID& b) { return a.compare(&b) >= 0; }

// The reader handed to every readText.
class TOVapi::Creator : public TOVapi::BaseObject {
public:
    virtual bool queryFlag() = 0;
    // Reads one quoted string from the reader's input into the target.
    virtual bool readString(TOVapi::TString* target) = 0;
};

// The host string interface. Encoding 1 is single-byte text, 2 is UTF-16
// (char16_t units). Buffers that cross it come from the allocation hooks.
class TOVapi::TString : public TOVapi::Param {
public:
    virtual int32_t compareWith(StringRef other, bool ignoreCase, int32_t n, int32_t offset,
                                int32_t otherOffset) const = 0;
    // Hands the buffer to the caller (who reads encoding() first); null without text.
    virtual void* release() = 0;
    virtual char* takeNarrow() = 0;
    virtual char16_t* takeWide() = 0;
    // The text as it is, possibly null.
    virtual const void* data() const = 0;
    virtual const char* cstr(bool nonNull) = 0;
    virtual const char16_t* wstr(bool nonNull) = 0;
    virtual char* narrowBuffer() = 0;
    virtual char16_t* wideBuffer() = 0;
    virtual char* newNarrowCopy() const = 0;
    virtual char16_t* newWideCopy() const = 0;
    virtual int32_t length() const = 0;
    virtual bool isOwned() const = 0;
    virtual void setOwned(bool owned) = 0;
    virtual void assignRef(StringRef text) = 0;
    virtual void assignFromString(TOVapi::TString* source) = 0;
    virtual void viewString(const TOVapi::TString* source) = 0;
    virtual void assignNarrow(const char* text) = 0;
    virtual void adoptNarrow(char* buffer) = 0;
    virtual void assignWide(const char16_t* text) = 0;
    virtual void adoptWide(char16_t* buffer) = 0;
    virtual void convert(int32_t encoding) = 0;
    virtual int32_t encoding() const = 0;
};

// A reference to a host string's current text.
inline StringRef refOf(const TOVapi::TString& s) { return StringRef(s.data(), static_cast<uint8_t>(s.encoding())); }

// The host API's extension with the host's parameter factory and comparator.
class TOVapiEx : public TOVapi {
public:
    class IDex;

    using ParamFactory = TOVapi::Param* (*)(int32_t typeCode);
    using ParamComparator = int32_t (*)(const TOVapi::Param* a, const TOVapi::Param* b);

    virtual ParamFactory getParamFactory() = 0;
    virtual ParamComparator getParamComparator() = 0;
};

// An identifier with a text literal form.
class TOVapiEx::IDex : public TOVapi::ID {
public:
    virtual void parseText(StringRef text) = 0;
    // The literal; the caller owns the label.
    virtual TLabel* toString() const = 0;
};
