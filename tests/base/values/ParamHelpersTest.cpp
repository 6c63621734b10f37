// Moving one stored value through a plain buffer or a label.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CountingHooks.h"
#include "ParamArray.h"
#include "ParamHelpers.h"
#include "PrimParam.h"
#include "ValuesSupport.h"

namespace {

using namespace values_test;
using testhost::CountingHooks;

// The count travels with the pointer because stored forms contain zero bytes: read as a C string,
// 07 00 00 00 would end after one byte.
Bytes asBytes(const uint8_t* buffer, int32_t n) { return Bytes(reinterpret_cast<const char*>(buffer), n); }

// Checks the two optional fields in front of a value: the length first, then the type code, four
// bytes each and lowest byte first. The length leaves itself out but counts the code when there is
// one. So seven gives 8 (4 for the code, 4 for the int) with a code and 4 without, and wide gives
// 0x0E: 4 for the code, 4 for the label's own count, 6 bytes of text.
TEST(ParamHelpers, WriteBinaryLayouts) {
    PrimParam<int> seven(7);
    TLabel wide(u"A\u20ac"), narrow("ab"), empty;
    const struct {
        const TOVapi::Param* value;
        bool withType, withLength;
        const char* form;
    } cases[] = {
        {&seven, true, true, "08 00 00 00 06 00 00 00 07 00 00 00"},
        {&seven, true, false, "06 00 00 00 07 00 00 00"},
        {&seven, false, true, "04 00 00 00 07 00 00 00"},
        {&seven, false, false, "07 00 00 00"},
        {&wide, true, true, "0E 00 00 00 0B 00 00 00 06 00 00 00 FF 02 41 00 AC 20"},
        {&wide, false, false, "06 00 00 00 FF 02 41 00 AC 20"},
        {&narrow, true, true, "0A 00 00 00 0B 00 00 00 02 00 00 00 61 62"},
        {&empty, true, false, "0B 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        CountingHooks hooks;
        uint8_t* buffer = nullptr;
        int32_t total = TOVbase::writeParamBinary(c.value, buffer, 0, c.withType, c.withLength);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(hooks.lastAllocation.fileName(), "TOVbase");
        EXPECT_EQ(hex(asBytes(buffer, total)), c.form);
        delete[] buffer;
        EXPECT_EQ(hooks.live(), 0);
    }

    uint8_t own[12];
    std::memset(own, 0xee, sizeof own);
    uint8_t* buffer = own;
    // Length, code and value need 4 + 4 + 4 = 12 bytes. One byte less is refused with endOfStream;
    // no larger buffer is put in its place, and the pointer stays where it was.
    EXPECT_EQ(TOVbase::writeParamBinary(&seven, buffer, 11, true, true), TOVbase::endOfStream);
    EXPECT_EQ(buffer, own);
    EXPECT_EQ(TOVbase::writeParamBinary(&seven, buffer, 12, true, true), 12);
    EXPECT_EQ(buffer, own) << "a caller's buffer that is big enough is used";
    EXPECT_EQ(hex(asBytes(own, 12)), "08 00 00 00 06 00 00 00 07 00 00 00");
}

TEST(ParamHelpers, AFailedBinaryWriteReleasesOnlyItsOwnBuffer) {
    CountingHooks hooks;
    ScriptedParam failing(4242, "abcd");
    failing.writeResult = TOVbase::writeFailed;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(TOVbase::writeParamBinary(&failing, buffer, 0, true, true), TOVbase::writeFailed);
    // The buffer made for this call is gone and the pointer is null again, so after a failure the
    // caller has nothing to free.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(hooks.live(), 0);

    uint8_t own[16] = {};
    buffer = own;
    EXPECT_EQ(TOVbase::writeParamBinary(&failing, buffer, 16, true, true), TOVbase::writeFailed);
    EXPECT_EQ(buffer, own) << "the caller's buffer stays the caller's";

    // A value that writes more or less than its size said: the buffer
    // would hold a cut or padded form.
    failing.writeResult = 0;
    // The value has the four bytes of "abcd": with 2 announced it writes too many, with 6 too few.
    // Both end as writeFailed.
    for (int32_t said : {2, 6}) {
        failing.sizeResult = said;
        buffer = nullptr;
        EXPECT_EQ(TOVbase::writeParamBinary(&failing, buffer, 0, true, true), TOVbase::writeFailed);
        EXPECT_EQ(buffer, nullptr);
    }

    failing.sizeResult = -14;
    buffer = nullptr;
    EXPECT_EQ(TOVbase::writeParamBinary(&failing, buffer, 0, true, true), -14);
    EXPECT_EQ(buffer, nullptr);

    PrimParam<int> seven(7);
    hooks.failNext(1);
    EXPECT_EQ(TOVbase::writeParamBinary(&seven, buffer, 0, true, true), TOVbase::writeFailed);
    EXPECT_EQ(buffer, nullptr);
    hooks.failAfter(1, 1);  // the buffer, then no stream
    EXPECT_EQ(TOVbase::writeParamBinary(&seven, buffer, 0, true, true), TOVbase::noStream);
    EXPECT_EQ(buffer, nullptr);
    // Matters above all for the noStream case: its buffer was already allocated when the stream
    // could not be made, and still had to be released.
    EXPECT_EQ(hooks.live(), 0);
}

// A code of 0 means that the buffer starts with the type code; with a code passed in, it starts
// with the value itself. The result counts every byte used, so the same int gives 8 with its code
// and 4 without.
TEST(ParamHelpers, ReadBinary) {
    const Bytes withCode = bytes({6, 0, 0, 0, 7, 0, 0, 0});
    // The array form is five four-byte numbers, 20 bytes: its code 20, one entry, the entry's code
    // 6, its length 4 and the value 3. The overlong string reports stringTooLong although only one
    // byte follows its count, so the limit is checked before the bytes left.
    const struct {
        const char* name;
        Bytes buffer;
        int32_t code;
        int32_t result;
        const char* text;  // null: no value
    } cases[] = {
        {"code from the buffer", withCode, 0, 8, "7"},
        {"code given", bytes({7, 0, 0, 0}), 6, 4, "7"},
        {"an array with its code", le32(20) + le32(1) + le32(6) + le32(4) + le32(3), 0, 20,
         "< # ParamArray w/ 1 entries\n   int 3\n>"},
        {"code nothing creates", withCode, 31000, TOVbase::unknownType, nullptr},
        {"code read from the buffer, nothing creates it", le32(31000) + le32(1), 0, TOVbase::unknownType, nullptr},
        {"too short for its kind", bytes({6, 0, 0, 0, 7, 0}), 0, TOVbase::endOfStream, nullptr},
        {"too short for a code", bytes({6, 0}), 0, TOVbase::endOfStream, nullptr},
        {"a string with its code", le32(11) + le32(3) + "a\tb", 0, 11, "\"a\\tb\""},
        {"a UTF-16 string, code given", bytes({6, 0, 0, 0, 0xff, 2, 0x41, 0, 0xac, 0x20}), 11, 10, "\"A\\x20ac\\\""},
        {"an empty string", le32(11) + le32(0), 0, 8, "\"\""},
        {"a string cut short", le32(11) + le32(5) + "ab", 0, TOVbase::endOfStream, nullptr},
        {"a string of width 9", le32(11) + bytes({4, 0, 0, 0, 0xff, 9, 0x61, 0x62}), 0, TOVbase::malformedForm,
         nullptr},
        {"a string too long to be stored", le32(11) + le32(0x1000000) + "a", 0, TOVbase::stringTooLong, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        TOVapi::Param* out = nullptr;
        EXPECT_EQ(TOVbase::readParamBinary(out, c.buffer.data(), static_cast<int32_t>(c.buffer.size()), c.code),
                  c.result);
        if (c.text) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(printed(*out), c.text);
            delete out;
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(hooks.live(), 0);
    }
    TOVapi::Param* out = nullptr;
    EXPECT_EQ(TOVbase::readParamBinary(out, nullptr, -1, 6), TOVbase::noStream);
    EXPECT_EQ(out, nullptr);
}

TEST(ParamHelpers, WriteTextIntoALabel) {
    PrimParam<int> value(42);
    TLabel target(u"wide text");
    // The print is single-byte, so the label's wide text has to give way to a narrow buffer. The
    // result counts the printed characters only: it is 2 here and 2 again with an offset of 6.
    EXPECT_EQ(TOVbase::writeParamText(&value, target, 0), 2);
    EXPECT_EQ(target.encoding(), TLabel::narrowEncoding);
    EXPECT_EQ(target.capacity(), 256);
    EXPECT_EQ(nameOf(target), "42");

    // A big enough single-byte buffer of its own is reused.
    const void* buffer = target.data();
    PrimParam<double> d(1.5);
    EXPECT_EQ(TOVbase::writeParamText(&d, target, 0), 3);
    EXPECT_EQ(target.data(), buffer);
    EXPECT_EQ(nameOf(target), "1.5");

    // A buffer too small for offset + 256 is replaced, and its text dropped.
    EXPECT_EQ(TOVbase::writeParamText(&value, target, 6), 2);
    EXPECT_EQ(nameOf(target), "      42");
    EXPECT_EQ(target.capacity(), 262);

    // In a big enough buffer the text before the offset stays, padded with
    // blanks to reach it.
    TLabel roomy;
    // 300 is above the 6 + 256 = 262 that the first offset needs, so this buffer is kept, and
    // "1.5" gets three blanks to reach the offset.
    ASSERT_TRUE(roomy.reserve(300, TLabel::narrowEncoding, false));
    roomy.assign("1.5");
    EXPECT_EQ(TOVbase::writeParamText(&value, roomy, 6), 2);
    EXPECT_EQ(nameOf(roomy), "1.5   42");
    EXPECT_EQ(TOVbase::writeParamText(&value, roomy, 1), 2);
    EXPECT_EQ(nameOf(roomy), "142") << "and is cut at the offset";

    // A print longer than the buffer is cut to fit, and terminated.
    TOVbase::ParamArray array;
    array.resize(100, 0, false);
    TLabel fresh;
    EXPECT_EQ(TOVbase::writeParamText(&array, fresh, 0), 255);
    EXPECT_EQ(fresh.length(), 255);
    EXPECT_EQ(nameOf(fresh).substr(0, 30), "< # ParamArray w/ 100 entries\n");

    // A string prints its quoted form; the target is another label.
    TLabel text(u"a\t\u20ac\"");
    TLabel quoted;
    // The 14 are two outer quotes, the a, the tab as two, the euro sign as six with one more
    // backslash to close it, and the escaped quote as two.
    EXPECT_EQ(TOVbase::writeParamText(&text, quoted, 0), 14);
    EXPECT_EQ(nameOf(quoted), "\"a\\t\\x20ac\\\\\"\"");
    EXPECT_EQ(quoted.encoding(), TLabel::narrowEncoding);

    TLabel borrowedView;
    char outside[300] = "outside";
    // 300 bytes would be enough, so it is the missing ownership, not the size, that makes the
    // label take a buffer of its own.
    borrowedView.refer(outside);
    EXPECT_EQ(TOVbase::writeParamText(&value, borrowedView, 0), 2);
    EXPECT_STREQ(outside, "outside") << "a borrowed buffer is never written into";
    EXPECT_EQ(nameOf(borrowedView), "42");
}

}  // namespace
