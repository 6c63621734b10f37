// The library's storable primitive value: one class for each of the nine
// primitive types of the host API. The plug-in's objects keep their numbers
// (strengths, ids, counts, seeds, shares, bounds) in these, and the registry
// builds all nine by type code so that arrays the host wrote with any of them
// read back.
//
// The stored form is the value's raw little-endian bytes in its natural
// width, with no conversion between types.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <ostream>
#include <type_traits>

#include "Creator.h"
#include "ParamIO.h"
#include "TLabel.h"
#include "TOVapi.h"

// Type code, stored width and names of each primitive type.
template <class T>
struct PrimTraits;

#define TOV_PRIM_TRAITS(T, code, registry, cls)                           \
    template <>                                                           \
    struct PrimTraits<T> {                                                \
        static constexpr int32_t typeCode = code;                         \
        static constexpr int32_t width = static_cast<int32_t>(sizeof(T)); \
        static constexpr const char* registryName = registry;             \
        static constexpr const char* className = cls;                     \
    };
TOV_PRIM_TRAITS(bool, 1, "bool", "PrimParam<bool>")
TOV_PRIM_TRAITS(char, 2, "char", "PrimParam<char>")
TOV_PRIM_TRAITS(unsigned char, 3, "uchar", "PrimParam<unsigned char>")
TOV_PRIM_TRAITS(short, 4, "short", "PrimParam<short>")
TOV_PRIM_TRAITS(unsigned short, 5, "ushort", "PrimParam<unsigned short>")
TOV_PRIM_TRAITS(int, 6, "int", "PrimParam<int>")
TOV_PRIM_TRAITS(unsigned int, 7, "uint", "PrimParam<unsigned int>")
TOV_PRIM_TRAITS(float, 8, "float", "PrimParam<float>")
TOV_PRIM_TRAITS(double, 9, "double", "PrimParam<double>")
#undef TOV_PRIM_TRAITS

static_assert(sizeof(bool) == 1 && sizeof(short) == 2 && sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8,
              "the stored widths are the natural widths on every target");

template <class T>
class PrimParam : public TOVapi::PrimP<T> {
public:
    static constexpr int32_t primTypeCode = PrimTraits<T>::typeCode;
    static constexpr int32_t width = PrimTraits<T>::width;

    PrimParam() : value_() {}
    PrimParam(T value) : value_(value) {}
    PrimParam& operator=(T value) {
        value_ = value;
        return *this;
    }

    // ---- the parameter contract, in slot order
    const TOVapi::TString& typeName() const override {
        static const TLabelArg name(PrimTraits<T>::className);
        return name;
    }
    // Inline code: the allocation carries no source position.
    PrimParam* clone() const override { return new (std::nothrow) PrimParam(value_); }
    // The text form, read through the library's own object reader only:
    // any other creator gets false, with nothing read. An int reads straight
    // into the value (0 when the number is malformed), and so does a double.
    // The other integer types read a 64-bit integer and keep its low bits,
    // with no range check (300 as unsigned char is 44), so that everything
    // print writes comes back, 4294967293 for the char -3 included; a float
    // reads a double. Those leave the value as it was on failure. A bool is
    // true, on or 1, or false, off or 0, in any case.
    bool readText(TOVapi::Creator* creator) override {
        TOVbase::Creator* reader = TOVbase::Creator::checkedCast(creator);
        if (!reader) return false;
        if constexpr (std::is_same_v<T, bool>) {
            return readBool(*reader);
        } else if constexpr (std::is_same_v<T, int>) {
            return reader->getInt(&value_, true);
        } else if constexpr (std::is_same_v<T, double>) {
            return reader->getReal(&value_, true);
        } else if constexpr (std::is_same_v<T, float>) {
            double value = 0;
            if (!reader->getReal(&value, true)) return false;
            value_ = static_cast<float>(value);
            return true;
        } else {
            int64_t value = 0;
            if (!reader->getInt64(&value, true)) return false;
            value_ = static_cast<T>(static_cast<uint64_t>(value));
            return true;
        }
    }
    // The stored type code is not looked at: no conversion between types.
    int32_t read(std::istream& in, int32_t offset, int32_t) override {
        if constexpr (std::is_same_v<T, bool>) {
            // Any byte other than 0 is true; copying the byte into a bool
            // would leave a value the type cannot hold.
            uint8_t byte = 0;
            int32_t result = TOVbase::readBytes(in, offset, &byte, 1);
            if (result >= 0) value_ = byte != 0;
            return result;
        } else {
            T value;
            int32_t result = TOVbase::readBytes(in, offset, &value, width);
            if (result >= 0) value_ = value;
            return result;
        }
    }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override {
        if constexpr (std::is_same_v<T, bool>) {
            out << (value_ ? "1" : "0");
        } else if constexpr (std::is_same_v<T, char>) {
            // Widened with its sign, then shown as unsigned: -1 is 4294967295.
            out << static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(value_)));
        } else if constexpr (std::is_same_v<T, unsigned char>) {
            out << static_cast<unsigned>(value_);
        } else {
            out << value_;
        }
        return out;
    }
    int32_t size() const override { return width; }
    int32_t write(std::ostream& out, int32_t offset) const override {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte = value_ ? 1 : 0;
            return TOVbase::writeBytes(out, offset, &byte, 1);
        } else {
            return TOVbase::writeBytes(out, offset, &value_, width);
        }
    }
    int32_t typeCode() const override { return primTypeCode; }

    // ---- the primitive-value interface
    T get() const override { return value_; }
    T getValue() const override { return value_; }
    void set(T value) override { value_ = value; }

private:
    bool readBool(TOVbase::Creator& reader) {
        TLabel token;
        if (!reader.getToken(&token)) return false;
        for (const char* word : {"true", "on", "1"})
            if (TLabel::compare(token, word, true) == 0) {
                value_ = true;
                return true;
            }
        for (const char* word : {"false", "off", "0"})
            if (TLabel::compare(token, word, true) == 0) {
                value_ = false;
                return true;
            }
        reader.report(TOVbase::TokenStream::errorLevel, "Expected [true | on | 1 | false | off | 0], but got:  %Ts",
                      static_cast<const TOVapi::TString*>(&token));
        return false;
    }

    T value_;
};
