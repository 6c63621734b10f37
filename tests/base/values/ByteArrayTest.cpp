// Byte arrays: their stored form, damaged forms, packing and unpacking, and
// the streams over their bytes.
#include <gtest/gtest.h>

#include <memory>

#include "ByteArray.h"
#include "CountingHooks.h"
#include "IdString.h"
#include "OpenEndedBuffer.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "TOVbase.h"
#include "Types.h"
#include "ValuesSupport.h"

namespace {

using namespace values_test;
using testhost::CountingHooks;
using TOVbase::ByteArray;

// A negative length must not reach the cast below, where it would become a huge size; it counts as
// no bytes here.
std::string contents(const ByteArray& array) {
    if (!array.getData() || array.getLength() < 1) return "";
    return hex(Bytes(reinterpret_cast<const char*>(array.getData()), static_cast<std::size_t>(array.getLength())));
}

TEST(ByteArray, StoredFormsWriteAndReadBack) {
    // The form is a little-endian 32-bit length followed by the bytes. The case of 300 bytes has
    // no form spelled out and is checked by its size, 304, and by reading it back.
    const struct {
        Bytes bytes;
        const char* form;
    } cases[] = {
        {Bytes(), "00 00 00 00"},
        {bytes({1, 2, 3}), "03 00 00 00 01 02 03"},
        {Bytes(300, '\x7e'), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // The hooks are set up outside the inner block, so that the arrays are gone when the live
        // allocations are counted.
        CountingHooks hooks;
        {
            ByteArray array;
            EXPECT_TRUE(array.setBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
            Written w = writeAtOffset(array);
            if (c.form) {
                EXPECT_EQ(hex(w.form), c.form);
            }
            EXPECT_EQ(w.result, static_cast<int32_t>(4 + c.bytes.size()));
            EXPECT_EQ(array.size(), w.result);

            ByteArray back;
            back.setBytes("old", 3);
            // The four bytes of "tail" must not be read: the stored length decides where the form
            // ends, not the end of the stream.
            EXPECT_EQ(readAtOffset(back, w.form + "tail", 21), w.result);
            EXPECT_EQ(contents(back), hex(c.bytes));
            EXPECT_EQ(hex(writeAtOffset(back).form), hex(w.form));

            std::unique_ptr<ByteArray> copy(array.clone());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(contents(*copy), hex(c.bytes));
            if (c.bytes.empty()) {
                EXPECT_EQ(copy->getData(), nullptr);
            }
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(ByteArray, DamagedFormsLeaveItEmpty) {
    const struct {
        const char* name;
        Bytes form;
        int32_t code;
        bool allocatesNothing;
    } cases[] = {
        {"no length", bytes({3, 0}), -10, true},
        {"length past the end", le32(4) + bytes({1, 2, 3}), -11, true},
        {"length of 2^31-1", le32(0x7fffffff) + bytes({1}), -11, true},
    };
    // The codes tell the two failures apart: -10 when the stream ends inside the length field, -11
    // when a complete length asks for more bytes than follow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            ByteArray array;
            array.setBytes("old", 3);
            std::stringstream in = streamOf(filler() + c.form);
            // Taken after the old contents and the stream are in place, so only allocations made
            // by the read can change it. A length of 2^31-1 must be refused before a buffer of
            // that size is asked for.
            int64_t before = hooks.allocations;
            EXPECT_EQ(array.read(in, offset, 21), c.code);
            if (c.allocatesNothing) {
                EXPECT_EQ(hooks.allocations, before);
            }
            EXPECT_EQ(array.getLength(), 0);
            EXPECT_EQ(array.getData(), nullptr);
        }
        EXPECT_EQ(hooks.live(), 0);
    }

    CountingHooks hooks;
    ByteArray array;
    std::stringstream in = streamOf(filler() + le32(3) + bytes({1, 2, 3}));
    // Armed last, so that the failing allocation is the one for the three bytes and not one of the
    // preparations.
    hooks.failNext(1);
    EXPECT_EQ(array.read(in, offset, 21), TOVbase::readFailed) << "no memory for the bytes";
    EXPECT_EQ(array.getLength(), 0);
}

TEST(ByteArray, ANegativeStoredLengthIsKeptAndStoresAsSizeSays) {
    ByteArray array;
    // Only the four bytes of the length are consumed; with -5 no bytes follow, and the read still
    // counts as a success.
    EXPECT_EQ(readAtOffset(array, le32(-5), 21), 4);
    EXPECT_EQ(array.getLength(), -5);
    EXPECT_EQ(array.size(), 4);
    Written w = writeAtOffset(array);
    EXPECT_EQ(w.result, 4) << "never a negative result that reads as a failure";
    EXPECT_EQ(hex(w.form), "FB FF FF FF");
    std::unique_ptr<ByteArray> copy(array.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(hex(writeAtOffset(*copy).form), "FB FF FF FF") << "a clone stores as the original";
}

TEST(ByteArray, AFormPastTheLastOffsetIsRefusedWhole) {
    struct Case {
        int32_t offset;
        int32_t code;  // of the read; of the write, -13 for any error
    };
    // With one byte the form takes 5. From INT32_MAX - 5 it ends exactly at INT32_MAX, from
    // INT32_MAX - 4 it would end one past it, and from INT32_MAX - 3 not even the length field
    // fits.
    const Case cases[] = {
        {INT32_MAX - 5, 5},
        {INT32_MAX - 4, TOVbase::malformedForm},
        {INT32_MAX - 3, TOVbase::malformedForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        testhost::OpenEndedBuffer buffer;
        buffer.first = 1;  // every length field reads 1
        std::istream in(&buffer);
        CountingHooks hooks;
        ByteArray array;
        const int64_t before = hooks.allocations;
        EXPECT_EQ(array.read(in, c.offset, 0), c.code);
        EXPECT_EQ(array.getLength(), c.code < 0 ? 0 : 1);
        EXPECT_EQ(hooks.allocations - before, c.code < 0 ? 0 : 1);
        std::ostream out(&buffer);
        ByteArray one;
        one.setBytes("A", 1);
        // The array holds one byte, so writing meets the same limits as reading. A refused write
        // leaves the buffer untouched instead of putting down the length first.
        EXPECT_EQ(one.write(out, c.offset), c.code < 0 ? TOVbase::writeFailed : 5);
        EXPECT_EQ(buffer.written, c.code < 0 ? 0 : 5);
    }
}

TEST(ByteArray, PackAndUnpack) {
    CountingHooks hooks;
    {
        PrimParam<double> two(2.0);
        TLabel wide(u"A\u20ac"), narrow("ab"), empty;
        TOVbase::IdString id("\xde\xad", 2);
        const struct {
            const TOVapi::Param* value;
            int32_t result;
            const char* packed;
        } cases[] = {
            {&id, 6, "12 00 00 00 02 00 00 00 DE AD"},
            {&two, 8, "09 00 00 00 00 00 00 00 00 00 00 40"},
            {&wide, 10, "0B 00 00 00 06 00 00 00 FF 02 41 00 AC 20"},
            {&narrow, 6, "0B 00 00 00 02 00 00 00 61 62"},
            {&empty, 4, "0B 00 00 00 00 00 00 00"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.packed);
            ByteArray array;
            EXPECT_EQ(array.pack(c.value), c.result);
            EXPECT_EQ(contents(array), c.packed);

            TOVapi::Param* out = nullptr;
            // unpack creates the value from the code in front, and the caller owns and deletes it.
            EXPECT_EQ(array.unpack(out), c.result);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(nameOf(out->typeName()), nameOf(c.value->typeName()));
            EXPECT_EQ(TOVbase::Types::compareParams(out, c.value), 0);
            delete out;
        }

        // A code nothing creates, and forms too short for their kinds.
        ByteArray array;
        TOVapi::Param* out = nullptr;
        // The bytes 18 79 are 0x7918, or 31000. The length is passed because the zero bytes would
        // end the string early.
        array.setBytes("\x18\x79\x00\x00\x01", 5);  // code 31000
        // The pointer starts out at a live value, so finding it null afterwards shows that a
        // failed unpack clears it.
        out = &two;
        EXPECT_EQ(array.unpack(out), TOVbase::unknownType);
        EXPECT_EQ(out, nullptr);
        // An int with one of its four bytes, and a string that announces three bytes and has two.
        for (const Bytes& form : {bytes({6, 0, 0, 0, 1}), le32(11) + le32(3) + "ab"}) {
            array.setBytes(form.data(), static_cast<int32_t>(form.size()));
            out = &two;
            EXPECT_EQ(array.unpack(out), TOVbase::endOfStream);
            EXPECT_EQ(out, nullptr);
        }
        array.clear(true);
        EXPECT_EQ(array.unpack(out), TOVbase::endOfStream) << "no code in an empty array";
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST(ByteArray, AFailedPackLeavesItEmpty) {
    CountingHooks hooks;
    {
        ByteArray array;
        array.setBytes("old", 3);
        ScriptedParam failing(4242, "abcd");
        failing.writeResult = TOVbase::writeFailed;
        EXPECT_EQ(array.pack(&failing), TOVbase::writeFailed);
        EXPECT_EQ(array.getLength(), 0);
        EXPECT_EQ(array.getData(), nullptr);
        // The length field alone, so the old three bytes are gone as well.
        EXPECT_EQ(array.size(), 4) << "a later write stores nothing half packed";

        failing.writeResult = 0;
        failing.sizeResult = -14;
        array.setBytes("old", 3);
        // A negative size of the value is handed on as it is, and not turned into the general
        // write error.
        EXPECT_EQ(array.pack(&failing), -14);
        EXPECT_EQ(array.getLength(), 0);
        EXPECT_EQ(array.pack(nullptr), TOVbase::writeFailed);

        // A value that writes other than its size said: the bytes would
        // hold a cut or padded form.
        failing.sizeResult = 2;
        array.setBytes("old", 3);
        EXPECT_EQ(array.pack(&failing), TOVbase::writeFailed);
        EXPECT_EQ(array.getLength(), 0);
        // So does an array that holds this one: emptied for the packing, it
        // grows before it is written.
        array.setBytes("old", 3);
        TOVbase::ParamArray holder;
        // The default mode 1 makes the holder borrow the array, which lives on the stack and must
        // not be deleted by it.
        holder.resize(1, 1, false);
        holder.adopt(&array, 0);
        // While it is packed, the array is measured as empty, then takes its new buffer; the
        // holder now writes a longer form than its size announced, and the pack is refused.
        EXPECT_EQ(array.pack(&holder), TOVbase::writeFailed);
        EXPECT_EQ(array.getLength(), 0);

        failing.sizeResult = 0;
        // The failure falls on the buffer for the packed bytes, before the value gets to write.
        hooks.failNext(1);
        EXPECT_EQ(array.pack(&failing), TOVbase::writeFailed) << "no buffer";
        EXPECT_EQ(array.getLength(), 0);
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST(ByteArray, WholeStreamsAndStreamsOverTheBytes) {
    CountingHooks hooks;
    {
        ByteArray array;
        std::stringstream empty = streamOf(Bytes());
        array.setBytes("x", 1);
        // A stream without a single byte is an error here, unlike a stored form of length 0, and
        // the former contents go.
        EXPECT_EQ(array.loadFromStream(empty), TOVbase::readFailed);
        EXPECT_EQ(array.getLength(), 0);

        std::stringstream five = streamOf(bytes({1, 2, 3, 4, 5}));
        EXPECT_EQ(array.loadFromStream(five), 5);
        EXPECT_EQ(contents(array), "01 02 03 04 05");

        std::stringstream out = streamOf(Bytes());
        // Only the bytes are written, without the length field that write puts in front.
        EXPECT_EQ(array.writeTo(out), 5);
        EXPECT_EQ(hex(out.str()), "01 02 03 04 05");

        std::iostream* in = array.openInput();
        ASSERT_NE(in, nullptr);
        char first[2] = {};
        in->read(first, 2);
        EXPECT_EQ(hex(Bytes(first, 2)), "01 02");
        array.closeInput(in);

        std::iostream* stream = array.openOutput(4);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(contents(array), "00 00 00 00") << "a fresh buffer holds no undefined bytes";
        // Eight bytes go into the stream while the array has four; the buffer of the array is not
        // written past its end.
        stream->write("abcdefgh", 8);
        // closeOutput copies the smaller of the count and the array's length, here 4, then ends
        // the stream and clears the caller's pointer.
        array.closeOutput(stream, 100);  // more than the array holds: cut to its length
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(contents(array), "61 62 63 64");
        stream = array.openOutput(2);
        stream->write("zz", 2);
        array.closeOutput(stream, -1);
        EXPECT_EQ(contents(array), "00 00") << "a negative count copies nothing";
        stream = array.openOutput(0);
        ASSERT_NE(stream, nullptr);
        array.closeOutput(stream, 3);
        EXPECT_EQ(array.getLength(), 0);
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST(ByteArray, ParameterBasics) {
    ByteArray array;
    EXPECT_EQ(nameOf(array.typeName()), "ByteArray");
    EXPECT_EQ(array.typeCode(), 21);
    EXPECT_EQ(printed(array), "ByteArray");
    EXPECT_FALSE(array.readText(nullptr)) << "no text form";

    auto* bytesOwned = new uint8_t[3]{7, 8, 9};
    array.adopt(bytesOwned, 3);
    EXPECT_EQ(array.getData(), bytesOwned);
    uint8_t* taken = array.getData();
    // With false the array only forgets the buffer. Deleting it as well would make the delete
    // below a second one.
    array.clear(false);  // the caller has taken the buffer
    EXPECT_EQ(array.getData(), nullptr);
    delete[] taken;
    array.adopt(nullptr, 5);
    EXPECT_EQ(array.size(), 4) << "no buffer, no bytes";

    // The array's own bytes handed back in: kept, not freed under it.
    array.setBytes("abc", 3);
    // The source lies inside the buffer being replaced, so it has to be copied before that buffer
    // is released.
    array.setBytes(array.getData() + 1, 2);
    EXPECT_EQ(contents(array), "62 63");
    // The pointer stays the same and only the length changes; releasing the old buffer first would
    // leave the array with freed memory.
    array.adopt(array.getData(), 1);
    EXPECT_EQ(contents(array), "62");

    // Bytes whose stored form no signed 32-bit count can give: no size, and
    // nothing written.
    auto* huge = new uint8_t[1]{};
    // 0x7ffffffc + 4 is 2^31, one more than a signed 32-bit count can hold. The buffer really has
    // one byte, so size and write must refuse by the length alone, without touching the bytes.
    for (int32_t length : {0x7ffffffc, 0x7fffffff}) {
        SCOPED_TRACE(length);
        array.adopt(huge, length);
        EXPECT_EQ(array.size(), TOVbase::writeFailed);
        std::stringstream out = streamOf(Bytes());
        EXPECT_EQ(array.write(out, 0), TOVbase::writeFailed);
        EXPECT_EQ(out.str(), "");
        // Lets go of the buffer without deleting it, as the next round and the delete after the
        // loop still need it.
        array.clear(false);
    }
    delete[] huge;
    EXPECT_TRUE(array.setBytes(nullptr, 4));
    EXPECT_EQ(array.getLength(), 0);
}

}  // namespace
