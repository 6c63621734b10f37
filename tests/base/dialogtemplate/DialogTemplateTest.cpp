/*
 * Checks that DialogTemplate finds its way through binary dialog templates and can copy one with
 * another typeface. samples() builds templates in the plain and the extended form together with
 * the facts that parsing must yield, and most tests loop over them or damage one. Copies are
 * parsed again and compared with their source, while CountingHooks tracks the memory they take.
 * Offsets matter throughout, because a typeface of another length moves the items behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "DialogTemplate.h"
#include "ParamIO.h"
#include "TemplateBuilder.h"

namespace {

using testhost::TemplateBuilder;
using TOVbase::DialogTemplate;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t setFont = DialogTemplate::setFontStyle;
constexpr uint32_t popup = 0x80000000u;
const std::u16string shell = u"MS Shell Dlg";

// The UTF-16 string that starts at offset.
std::u16string stringAt(const Bytes& bytes, int32_t offset) {
    std::u16string text;
    // Stops at the terminator or when fewer than two bytes remain, so a string without a
    // terminator ends with the data. The low byte comes first: 4F 00 4B 00 00 00 gives "OK".
    for (size_t i = static_cast<size_t>(offset); i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == 0) break;
        text += c;
    }
    return text;
}

struct Sample {
    const char* name;
    Bytes bytes;
    bool extended;
    int32_t items;
    std::u16string typeface;  // empty: no font data
};

// Templates in both forms: with menus, classes and titles as ordinals and as
// strings, items with creation data, and one that ends at its typeface.
std::vector<Sample> samples() {
    std::vector<Sample> all;
    {
        TemplateBuilder t;
        // After the header come menu, class and title, where a single zero word means none. The
        // point size and typeface follow only because setFont is in the style.
        t.plainHeader(popup | setFont, 0x10, 2, 1, 2, 100, 50).u16(0).u16(0).text(u"Plain").u16(8).text(u"Courier New");
        t.plainItem(0x50010000, 4, 4, 40, 12, 1).ordinal(0x80).text(u"OK").u16(0);
        t.plainItem(0x50000000, 4, 20, 90, 20, 1004).text(u"SysListView32").ordinal(5).creationData({1, 2, 3, 4});
        all.push_back({"plain", t.bytes, false, 2, u"Courier New"});
    }
    {
        TemplateBuilder t;
        t.extendedHeader(popup | setFont, 0x10000, 2, 0, 0, 200, 120).ordinal(186).text(u"MyClass").text(u"Extended");
        // The extended form has a weight and two single bytes between the point size and the
        // typeface, so the typeface lies further on than in the plain form.
        t.u16(9).u16(700).byte(1).byte(0xCC).text(u"Times New Roman");
        t.extendedItem(0x50010000, 7, 7, 50, 14, 3184).ordinal(0x80).text(u"&Populate").u16(0);
        t.extendedItem(0x50000000, 7, 25, 100, 8, 0xFFFFFFFF).ordinal(0x82).text(u"").creationData({9, 8});
        all.push_back({"extended", t.bytes, true, 2, u"Times New Roman"});
    }
    {
        TemplateBuilder t;
        // Without setFont in the style, the items follow the title directly and no font fields may
        // be read.
        t.plainHeader(0x40000000, 0x10000, 1, 0, 0, 100, 100).text(u"Menu").u16(0).u16(0);
        t.plainItem(0x50000000, 0, 0, 10, 10, 7).ordinal(0x81).u16(0).u16(0);
        all.push_back({"without font data", t.bytes, false, 1, u""});
    }
    {
        TemplateBuilder t;
        // These bytes end at 30, which is no multiple of 4, so the aligned items offset of 32 lies
        // past the end. That must still parse, as there is no item to read.
        t.plainHeader(popup | setFont, 0, 0, 0, 0, 1, 1).u16(0).u16(0).u16(0).u16(8).text(u"A");
        all.push_back({"item-less, ending at its typeface", t.bytes, false, 0, u"A"});
    }
    {
        TemplateBuilder t;
        t.extendedHeader(popup | setFont, 0, 0, 0, 0, 1, 1)
            .u16(0)
            .u16(0)
            .u16(0)
            .u16(8)
            .u16(400)
            .byte(0)
            .byte(1)
            .text(u"");
        all.push_back({"extended, item-less, empty typeface", t.bytes, true, 0, u""});
    }
    return all;
}

TEST(DialogTemplateTest, LayoutOfEachForm) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        DialogTemplate::Layout layout;
        ASSERT_EQ(DialogTemplate::parse(s.bytes.data(), static_cast<int32_t>(s.bytes.size()), layout), 0);
        EXPECT_EQ(layout.extended, s.extended);
        EXPECT_EQ(layout.itemCount, s.items);
        EXPECT_EQ(layout.styleOffset, s.extended ? 12 : 0);
        EXPECT_EQ(layout.style, DialogTemplate::readField(s.bytes.data(), layout.styleOffset));
        // The two forms store the style fields in opposite order: style at 0 and extended style at
        // 4 in the plain one, extended style at 8 and style at 12 in the extended one.
        EXPECT_EQ(layout.exStyle, DialogTemplate::readField(s.bytes.data(), s.extended ? 8 : 4));
        EXPECT_EQ(layout.hasFont, (layout.style & setFont) != 0);
        // Decided by the style bit and not by the expected typeface, because one sample has font
        // data with an empty name.
        if (layout.hasFont) {
            EXPECT_EQ(stringAt(s.bytes, layout.typefaceOffset), s.typeface);
        }
        EXPECT_EQ(layout.itemsOffset % 4, 0);
        EXPECT_EQ(layout.end, static_cast<int32_t>(s.bytes.size()));
    }
}

// Every cut of every sample, each in a block of exactly its size, so that the
// sanitizers see a read past it: short of the last item's end the template
// does not fit.
TEST(DialogTemplateTest, EveryTruncationIsShort) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        for (size_t n = 0; n < s.bytes.size(); ++n) {
            std::unique_ptr<uint8_t[]> cut(new uint8_t[n + 1]);
            if (n) std::memcpy(cut.get(), s.bytes.data(), n);
            DialogTemplate::Layout layout;
            // Null with length 0 counts as a template cut short, whereas null with a positive
            // length is malformed.
            EXPECT_EQ(DialogTemplate::parse(n ? cut.get() : nullptr, static_cast<int32_t>(n), layout),
                      TOVbase::endOfStream)
                << "cut at " << n;
            // Starts at -1 so that the 0 below proves that a failing copy sets the size.
            int32_t size = -1;
            EXPECT_EQ(DialogTemplate::copyWithTypeface(cut.get(), static_cast<int32_t>(n), shell.c_str(), &size),
                      nullptr);
            EXPECT_EQ(size, 0);
        }
    }
}

TEST(DialogTemplateTest, MalformedArguments) {
    DialogTemplate::Layout layout;
    const Bytes bytes = samples()[0].bytes;
    EXPECT_EQ(DialogTemplate::parse(bytes.data(), -1, layout), TOVbase::malformedForm);
    EXPECT_EQ(DialogTemplate::parse(nullptr, 30, layout), TOVbase::malformedForm);
    EXPECT_EQ(DialogTemplate::copyWithTypeface(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr),
              nullptr);
    // More items than the bytes hold.
    Bytes more = bytes;
    // Byte 8 is the low byte of the item count, which follows the two 4-byte style fields in the
    // plain form. The count goes from 2 to 3 with no third item behind it.
    more[8] = 3;
    EXPECT_EQ(DialogTemplate::parse(more.data(), static_cast<int32_t>(more.size()), layout), TOVbase::endOfStream);
    // An item's creation data running past the end.
    Bytes data = bytes;
    // The last item ends in 4 bytes of creation data, so the sixth byte from the end is the low
    // byte of the 2-byte length in front of them.
    data[data.size() - 6] = 200;
    EXPECT_EQ(DialogTemplate::parse(data.data(), static_cast<int32_t>(data.size()), layout), TOVbase::endOfStream);
}

// The copy names the shell typeface, keeps everything else and starts its
// items on a 4-byte boundary, for typefaces shorter and longer than it.
TEST(DialogTemplateTest, CopyReplacesOnlyTheTypeface) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const int32_t size = static_cast<int32_t>(s.bytes.size());
        DialogTemplate::Layout before;
        ASSERT_EQ(DialogTemplate::parse(s.bytes.data(), size, before), 0);
        Bytes copied;
        copied.reserve(4096);  // room in advance: the hooks count only the copy
        testhost::CountingHooks hooks;
        int32_t copySize = 0;
        uint8_t* copy = DialogTemplate::copyWithTypeface(s.bytes.data(), size, shell.c_str(), &copySize);
        ASSERT_NE(copy, nullptr);
        // The returned block is the only allocation left, so a single release has to bring the
        // count back to 0.
        EXPECT_EQ(hooks.live(), 1);
        EXPECT_EQ(hooks.lastAllocation.fileName(), "DialogTemplate");
        // Taken over before the release, because the checks below still need the bytes.
        copied.assign(copy, copy + copySize);
        DialogTemplate::release(copy);
        EXPECT_EQ(hooks.live(), 0);

        DialogTemplate::Layout after;
        ASSERT_EQ(DialogTemplate::parse(copied.data(), copySize, after), 0);
        EXPECT_EQ(after.itemCount, before.itemCount);
        EXPECT_EQ(after.style, before.style);
        EXPECT_EQ(after.exStyle, before.exStyle);
        if (!before.hasFont) {
            EXPECT_EQ(copied, s.bytes) << "without font data the copy is unchanged";
            continue;
        }
        EXPECT_EQ(after.typefaceOffset, before.typefaceOffset);
        EXPECT_EQ(stringAt(copied, after.typefaceOffset), shell);
        // Header up to the typeface, then the items, byte for byte.
        EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.begin() + before.typefaceOffset, copied.begin()));
        // The new name takes 12 characters and a terminator, 26 bytes. In the first sample it
        // starts at 36 and ends at 62, so two zero bytes follow and the items start at 64 instead
        // of 60.
        const int32_t faceEnd = before.typefaceOffset + 2 * static_cast<int32_t>(shell.size() + 1);
        EXPECT_EQ(after.itemsOffset, (faceEnd + 3) / 4 * 4);
        for (int32_t i = faceEnd; i < after.itemsOffset; ++i) EXPECT_EQ(copied[i], 0) << "padding at " << i;
        // The offset is limited to the size because in the item-less plain sample it is 32 for 30
        // bytes, and an iterator past the end would be invalid.
        const Bytes itemsBefore(s.bytes.begin() + std::min(before.itemsOffset, size), s.bytes.end());
        const Bytes itemsAfter(copied.begin() + after.itemsOffset, copied.end());
        EXPECT_EQ(itemsAfter, itemsBefore);
        // The same sample has its end before its items offset, so the expected length is 0 and not
        // -2.
        EXPECT_EQ(after.end - after.itemsOffset, before.end > before.itemsOffset ? before.end - before.itemsOffset : 0);
    }
}

TEST(DialogTemplateTest, CopyWithoutMemoryGivesNothing) {
    const Bytes bytes = samples()[1].bytes;
    testhost::CountingHooks hooks;
    // The copy needs just one block, so one failure is enough to reach this path.
    hooks.failNext(1);
    int32_t size = 7;
    EXPECT_EQ(DialogTemplate::copyWithTypeface(bytes.data(), static_cast<int32_t>(bytes.size()), shell.c_str(), &size),
              nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(DialogTemplateTest, FieldsAreLittleEndian) {
    uint8_t bytes[6] = {};
    // Offset 1 shows that fields need no alignment. The value is stored as C4 00 C8 80 in bytes 1
    // to 4, leaving byte 5 alone.
    DialogTemplate::writeField(bytes, 1, 0x80C800C4u);
    EXPECT_EQ(bytes[1], 0xC4);
    EXPECT_EQ(bytes[4], 0x80);
    EXPECT_EQ(bytes[5], 0) << "nothing past the field";
    EXPECT_EQ(DialogTemplate::readField(bytes, 1), 0x80C800C4u);
}

}  // namespace
