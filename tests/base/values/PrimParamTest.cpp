// The nine primitive values: their stored forms byte for byte, their printed
// forms, and their failures; the stored and printed forms of the other value
// classes beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <streambuf>

#include "BrokenBuffer.h"
#include "ByteArray.h"
#include "CountingHooks.h"
#include "IdString.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "TransformMatrix.h"
#include "Types.h"
#include "ValuesSupport.h"

namespace {

using namespace values_test;
using testhost::CountingHooks;

// One stored value with all its expected forms. make builds a fresh object on the heap at each
// call, which the caller owns; form is the bare stored form, without a type code in front.
struct ValueCase {
    const char* name;
    std::function<TOVapi::Param*()> make;
    int32_t code;
    const char* className;
    Bytes form;
    const char* text;
    // The order of the value read back against the original: an empty text
    // and a label without text share one stored form, which reads back as
    // a label without text, and that sorts before the empty text.
    int32_t readBackOrder = 0;
};

// T comes from the argument alone and picks the class, which is why the table casts:
// static_cast<char>(-3) makes a PrimParam<char>, where a plain -3 would make a PrimParam<int>.
template <class T>
std::function<TOVapi::Param*()> holding(T value) {
    return [value] { return new PrimParam<T>(value); };
}

// Only the pointer is captured, so the text must outlive the table; string literals do. A null
// pointer takes the default constructor and gives a label without text, which is not the same as
// label("").
template <class C>
std::function<TOVapi::Param*()> label(const C* text) {
    return [text] { return text ? new TLabel(text) : new TLabel(); };
}

TOVapi::Param* arrayOfOneString() {
    auto* array = new TOVbase::ParamArray();
    // Comes first, to make the slot 0 that adopt then fills.
    array->resize(1, 0, false);
    array->adopt(new TLabel(u"x"), 0);
    return array;
}

// Translated, then scaled: the scaling scales the translation too.
TOVapi::Param* scaledTransform() {
    auto* t = new TOVbase::TransformMatrix();
    // The translation 1, 2, 3 becomes 2, 4, 6, which stands in the last column of the expected
    // form.
    t->translate(1, 2, 3);
    t->scale(2, 2, 2);
    return t;
}

TOVapi::Param* threeBytes() {
    auto* block = new TOVbase::ByteArray();
    block->setBytes("\x01\x02\x03", 3);
    return block;
}

// The less obvious rows: a char is stored as its one byte but printed as an unsigned 32-bit number
// after sign extension, so -3 is stored as FD and printed as 2^32 - 3 = 4294967293. A label's
// count is in bytes, not characters: A and the euro sign take 6, the FF 02 in front plus two units
// of two bytes. UTF-16 text can still be stored as single bytes, as "caf\xe9" in 4, while the
// single-byte label "\xfe\xff" is stored in two-byte units.
const ValueCase valueCases[] = {
    {"bool true", holding(true), 1, "PrimParam<bool>", bytes({1}), "1"},
    {"bool false", holding(false), 1, "PrimParam<bool>", bytes({0}), "0"},
    {"char -3", holding(static_cast<char>(-3)), 2, "PrimParam<char>", bytes({0xfd}), "4294967293"},
    {"char -1", holding(static_cast<char>(-1)), 2, "PrimParam<char>", bytes({0xff}), "4294967295"},
    {"char 65", holding(static_cast<char>(65)), 2, "PrimParam<char>", bytes({0x41}), "65"},
    {"uchar 200", holding(static_cast<unsigned char>(200)), 3, "PrimParam<unsigned char>", bytes({0xc8}), "200"},
    {"short -2", holding(static_cast<short>(-2)), 4, "PrimParam<short>", bytes({0xfe, 0xff}), "-2"},
    {"ushort 65535", holding(static_cast<unsigned short>(65535)), 5, "PrimParam<unsigned short>", bytes({0xff, 0xff}),
     "65535"},
    {"int 7", holding(7), 6, "PrimParam<int>", bytes({7, 0, 0, 0}), "7"},
    {"int min", holding(std::numeric_limits<int>::min()), 6, "PrimParam<int>", bytes({0, 0, 0, 0x80}), "-2147483648"},
    {"uint max", holding(0xffffffffu), 7, "PrimParam<unsigned int>", bytes({0xff, 0xff, 0xff, 0xff}), "4294967295"},
    {"float 0.5", holding(0.5f), 8, "PrimParam<float>", bytes({0, 0, 0, 0x3f}), "0.5"},
    {"float 0.1", holding(0.1f), 8, "PrimParam<float>", bytes({0xcd, 0xcc, 0xcc, 0x3d}), "0.1"},
    {"double 1.5", holding(1.5), 9, "PrimParam<double>", bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f}), "1.5"},
    {"double 1/3", holding(1.0 / 3), 9, "PrimParam<double>", bytes({0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xd5, 0x3f}),
     "0.333333"},
    // The same printed form on both targets: two exponent digits, no
    // runtime-specific spelling of infinity.
    {"double 1e20", holding(1e20), 9, "PrimParam<double>", bytes({0x40, 0x8c, 0xb5, 0x78, 0x1d, 0xaf, 0x15, 0x44}),
     "1e+20"},
    {"double 1e-7", holding(1e-7), 9, "PrimParam<double>", bytes({0x48, 0xaf, 0xbc, 0x9a, 0xf2, 0xd7, 0x7a, 0x3e}),
     "1e-07"},
    {"float infinity", holding(std::numeric_limits<float>::infinity()), 8, "PrimParam<float>",
     bytes({0, 0, 0x80, 0x7f}), "inf"},
    {"string abc", label("abc"), 11, "TLabel", le32(3) + "abc", "\"abc\""},
    {"string with escapes", label("a\tb\"c\\"), 11, "TLabel", le32(6) + "a\tb\"c\\", "\"a\\tb\\\"c\\\\\""},
    {"UTF-16 string", label(u"A\u20ac"), 11, "TLabel", bytes({6, 0, 0, 0, 0xff, 2, 0x41, 0, 0xac, 0x20}),
     "\"A\\x20ac\\\""},
    {"UTF-16 string below 256", label(u"caf\u00e9"), 11, "TLabel", le32(4) + "caf\xe9", "\"caf\xe9\""},
    {"UTF-16 0xFF", label(u"\u00ff"), 11, "TLabel", bytes({4, 0, 0, 0, 0xff, 2, 0xff, 0}), "\"\\x00ff\\\""},
    {"single-byte 0xFE and 0xFF", label("\xfe\xff"), 11, "TLabel", bytes({6, 0, 0, 0, 0xff, 2, 0xfe, 0, 0xff, 0}),
     "\"\xfe\xff\""},
    {"single-byte empty string", label(""), 11, "TLabel", le32(0), "\"\"", -1},
    {"UTF-16 empty string", label(u""), 11, "TLabel", le32(0), "\"\"", -1},
    {"string without text", label(static_cast<const char*>(nullptr)), 11, "TLabel", le32(0), "\"\""},
    {"array of one string", arrayOfOneString, 20, "ParamArray", le32(1) + le32(11) + le32(5) + le32(1) + "x",
     "< # ParamArray w/ 1 entries\n   string \"x\"\n>"},
    {"byte array", threeBytes, 21, "ByteArray", bytes({3, 0, 0, 0, 1, 2, 3}), "ByteArray"},
    {"transform", scaledTransform, 31, "TransformMatrix", doubles({2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1}),
     "\n   2  0  0  2  \n   0  2  0  4  \n   0  0  2  6  \n   0  0  0  1  "},
    {"identifier", [] { return new TOVbase::IdString("\xde\xad\xbe\xef", 4); }, 18, "IdString",
     le32(4) + bytes({0xde, 0xad, 0xbe, 0xef}), "4-TSNT-VTQ"},
    {"empty identifier", [] { return new TOVbase::IdString(); }, 18, "IdString", le32(0), "0"},
};

// Takes each row through write, print, read back and clone. The bytes are compared as well as the
// print because a print can hide a difference: 1/3 prints as 0.333333, as other doubles near it
// do.
TEST(StoredValues, StoredAndPrintedFormsOfEveryClass) {
    for (const ValueCase& c : valueCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TOVapi::Param> value(c.make());
        EXPECT_EQ(value->typeCode(), c.code);
        EXPECT_EQ(nameOf(value->typeName()), c.className);
        EXPECT_EQ(&value->typeName(), &value->typeName()) << "one name object, made once";

        Written w = writeAtOffset(*value);
        EXPECT_EQ(hex(w.form), hex(c.form));
        EXPECT_EQ(w.result, static_cast<int32_t>(c.form.size()));
        // size() has to agree with what write really produces: writeParamBinary answers
        // writeFailed when the two differ.
        EXPECT_EQ(value->size(), w.result);
        EXPECT_EQ(printed(*value), c.text);

        // Read back into a fresh value of the code, as an array does.
        std::unique_ptr<TOVapi::Param> back(TOVbase::Types::createParam(c.code));
        ASSERT_NE(back, nullptr);
        // The "tail" after the form must stay unread, so the value has to find its end from its
        // own form and not from the end of the stream.
        EXPECT_EQ(readAtOffset(*back, c.form + "tail", c.code), w.result);
        EXPECT_EQ(hex(writeAtOffset(*back).form), hex(c.form));
        // The value read back is the first argument, so -1 means that it sorts before the
        // original.
        EXPECT_EQ(TOVbase::Types::compareParams(back.get(), value.get()), c.readBackOrder);

        std::unique_ptr<TOVapi::Param> copy(value->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(nameOf(copy->typeName()), c.className);
        EXPECT_EQ(hex(writeAtOffset(*copy).form), hex(c.form));
        EXPECT_EQ(printed(*copy), c.text);
        // A clone must compare equal even for the two empty strings, whose stored form loses the
        // difference between an empty text and no text.
        EXPECT_EQ(TOVbase::Types::compareParams(copy.get(), value.get()), 0);
    }
}

TEST(PrimParam, AnyNonZeroByteReadsAsTrue) {
    // A byte such as 0x80 must not be kept as it is: it has to come out as 01 again, not as 80.
    for (int byte : {1, 2, 0x7f, 0x80, 0xff}) {
        SCOPED_TRACE(byte);
        PrimParam<bool> value(false);
        EXPECT_EQ(readAtOffset(value, bytes({byte}), 1), 1);
        EXPECT_TRUE(value.getValue());
        // The value is a real bool: it stores back as 1.
        EXPECT_EQ(hex(writeAtOffset(value).form), "01");
    }
    PrimParam<bool> value(true);
    EXPECT_EQ(readAtOffset(value, bytes({0}), 1), 1);
    EXPECT_FALSE(value.get());
}

TEST(PrimParam, StoredTypeCodeConvertsNothing) {
    PrimParam<int> value;
    // The code passed in is that of a double, but the object's own type sets the width: an int
    // takes 4 of the 8 bytes of 1.5, and these four are zero.
    EXPECT_EQ(readAtOffset(value, bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f}), 9), 4);
    EXPECT_EQ(value.getValue(), 0) << "the first four bytes of a stored double, taken as they are";
}

using testhost::BrokenBuffer;

TEST(PrimParam, FailedTransfersReportTheirCodesAndKeepTheValue) {
    PrimParam<int> value(9);
    EXPECT_EQ(readAtOffset(value, bytes({1, 2}), 6), TOVbase::endOfStream) << "two bytes left of four";
    // A read that runs short must not leave two new bytes beside two old ones.
    EXPECT_EQ(value.get(), 9);
    EXPECT_EQ(readAtOffset(value, Bytes(), 6), TOVbase::endOfStream) << "an offset at the end";

    BrokenBuffer broken;
    std::iostream stream(&broken);
    PrimParam<double> d(1.0);
    EXPECT_EQ(d.read(stream, 0, 9), TOVbase::readFailed);
    // Drops any error state left by the failed read, so that the write meets the buffer's own
    // failure and not a stream already marked bad.
    stream.clear();
    EXPECT_EQ(d.write(stream, 0), TOVbase::writeFailed);
    EXPECT_EQ(d.get(), 1.0);
}

TEST(PrimParam, ValueOperationsAndTextRead) {
    PrimParam<short> value;
    EXPECT_EQ(value.get(), 0);
    value = static_cast<short>(300);
    EXPECT_EQ(value.getValue(), 300);
    value.set(-4);
    EXPECT_EQ(value.get(), -4);
    // Text is read through the library's object reader only; without it
    // nothing is read and the value stays.
    EXPECT_FALSE(value.readText(nullptr));
    EXPECT_EQ(value.get(), -4);
}

TEST(PrimParam, CloneAndDeleteCarryNoSourcePosition) {
    PrimParam<double> value(2.5);
    CountingHooks hooks;
    TOVapi::Param* copy = value.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(hooks.lastAllocation.fileName(), "NO_FILE");
    EXPECT_EQ(hooks.lastAllocation.line, 0);
    delete copy;
    EXPECT_EQ(hooks.lastRelease.fileName(), "NO_FILE");
    EXPECT_EQ(hooks.lastRelease.line, 0);
    EXPECT_EQ(hooks.live(), 0);

    // A failed allocation shows as a null pointer, not as an exception, so callers of clone have
    // to test for it.
    hooks.failNext(1);
    EXPECT_EQ(value.clone(), nullptr) << "no memory: no clone";
}

}  // namespace
