// The stored form of a label (exact bytes, every truncation, malformed and
// failing streams, a round trip over generated labels), the quoted text
// form, the raw insertion of host strings, the word extraction and the
// self-test.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "ParamIO.h"
#include "RecordingString.h"
#include "ScratchDir.h"
#include "TLabel.h"
#include "base/strings/StringsSupport.h"

namespace {

using strings_test::setUnits;
using strings_test::unitsOf;
using testhost::CountingHooks;

using Bytes = std::vector<uint8_t>;

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The stream after writing the label at offset into a stream that already
// holds offset bytes of padding.
Bytes written(const TLabel& label, int32_t offset = 0, int32_t* result = nullptr) {
    // Without std::ios::ate the put position starts at 0, so reaching offset is left to the
    // label's own write. The padding has to be there because a string stream refuses to seek past
    // its end.
    std::stringstream out(std::string(offset, '.'), std::ios::in | std::ios::out | std::ios::binary);
    int32_t r = label.write(out, offset);
    if (result) *result = r;
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

// expected holds the whole form: four length bytes, lowest first, then the text. The length does
// not count its own four bytes, so a text of three single bytes gives 3 in front and seven bytes
// in all.
struct WriteCase {
    const char* name;
    std::u16string units;
    int encoding;
    Bytes expected;
};

TEST(LabelForms, WriteGivesTheExactStoredBytes) {
    // In the UTF-16 case the length 6 covers the marker 0xFF, the width 2 and two units of two
    // bytes, low byte first: 0x41 0 and 0xAC 0x20. With the length itself that makes ten bytes.
    // The wide form is chosen by the characters, not by the label's encoding: one unit of 0xFE or
    // more is enough.
    const WriteCase cases[] = {
        {"single-byte text", u"abc", 1, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"UTF-16 text", u"A\u20ac", 2, {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0xAC, 0x20}},
        {"UTF-16 text below 256 is stored single-byte", u"abc\u00fd", 2, {4, 0, 0, 0, 'a', 'b', 'c', 0xFD}},
        {"empty text", u"", 1, {0, 0, 0, 0}},
        {"a single-byte 0xFE takes the wide form", u"\u00fe", 1, {4, 0, 0, 0, 0xFF, 2, 0xFE, 0}},
        {"a leading 0xFF is no wide marker", u"\u00ffab", 1, {8, 0, 0, 0, 0xFF, 2, 0xFF, 0, 'a', 0, 'b', 0}},
        {"a UTF-16 0xFF takes the wide form", u"x\u00ff", 2, {6, 0, 0, 0, 0xFF, 2, 'x', 0, 0xFF, 0}},
        {"units up to 0xFFFF, a lone surrogate too",
         std::u16string{0xFFFF, 0xD800},
         2,
         {6, 0, 0, 0, 0xFF, 2, 0xFF, 0xFF, 0x00, 0xD8}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        setUnits(label, c.units, c.encoding);
        int32_t r = 0;
        EXPECT_EQ(written(label, 0, &r), c.expected);
        EXPECT_EQ(r, static_cast<int32_t>(c.expected.size()));
        // size() has to predict what write returns, since a caller places the next item by it.
        EXPECT_EQ(label.size(), static_cast<int32_t>(c.expected.size()));
        // At an offset the same bytes land there.
        Bytes at = written(label, 3, &r);
        ASSERT_EQ(at.size(), c.expected.size() + 3);
        EXPECT_EQ(Bytes(at.begin() + 3, at.end()), c.expected);
    }
    // A label that never got a text writes the same four zero bytes as an empty one, so the stored
    // form cannot tell the two apart.
    TLabel none;
    EXPECT_EQ(written(none), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(none.size(), 4);
}

// What cannot be read back is not written: the reader takes at most
// 0xFFFFFF bytes after the length.
TEST(LabelForms, TextsBeyondTheStoredLimitAreRefused) {
    std::string longest(TLabel::maxStoredLength, 'x');
    TLabel label(longest.c_str());
    EXPECT_EQ(label.size(), 4 + TLabel::maxStoredLength);
    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_EQ(label.write(stream, 0), 4 + TLabel::maxStoredLength);
    TLabel back;
    EXPECT_EQ(back.read(stream, 0, 11), 4 + TLabel::maxStoredLength);
    EXPECT_TRUE(back == label);

    label.append("x");
    // One byte over the limit turns size() into a negative code instead of a count. The write must
    // give the same code before it puts out anything, which the empty stream below shows.
    EXPECT_EQ(label.size(), TOVbase::stringTooLong);
    int32_t r = 0;
    EXPECT_TRUE(written(label, 0, &r).empty());
    EXPECT_EQ(r, TOVbase::stringTooLong);

    // The wide form counts two bytes a character and its header.
    std::u16string wide((TLabel::maxStoredLength - 2) / 2, u'\u20ac');
    // The limit is odd, so the halved count rounds down: (16777215 - 2) / 2 is 8388606 units,
    // which with the header take 16777214 bytes. One more unit makes 16777216, just over. The euro
    // signs keep the text in the wide form; characters below 0xFE alone would be stored in one
    // byte each.
    TLabel fits(wide.c_str());
    EXPECT_EQ(fits.size(), 4 + 2 + 2 * static_cast<int32_t>(wide.size()));
    wide.push_back(u'x');
    TLabel tooLong(wide.c_str());
    EXPECT_EQ(tooLong.size(), TOVbase::stringTooLong);
    EXPECT_EQ(tooLong.write(stream, 0), TOVbase::stringTooLong);
}

// result is the number of bytes read, length field included, or a negative TOVbase code. With a
// code, the remaining fields are not looked at, as the label must then still hold its previous
// text.
struct ReadCase {
    const char* name;
    Bytes bytes;
    int32_t result;
    std::u16string units;  // on success
    int encoding;
    int32_t capacity;
};

// The label read into starts with this text; a failure must leave it.
const char previous[] = "previous text";

TEST(LabelForms, ReadTakesStoredBytesAndRefusesMalformedOnes) {
    // After the marker 0xFF comes the width, 1 to 8 bytes for each character, low byte first. With
    // width 3 and length 7, five bytes follow the header: 0x41 0 0 makes "A", and the two left
    // over are consumed but dropped, so the result is still 4 + 7 = 11. With width 8 the bytes 1
    // and 2 stand in the first and fifth place and combine to the single unit 3. With width 4 the
    // second group is 0x10000, which does not fit a unit and becomes "?".
    const ReadCase cases[] = {
        {"single-byte form", {3, 0, 0, 0, 'a', 'b', 'c'}, 7, u"abc", 1, 4},
        {"wide form", {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0xAC, 0x20}, 10, u"A\u20ac", 2, 3},
        {"a stored 0xFE reads as ?", {1, 0, 0, 0, 0xFE}, 5, u"?", 1, 2},
        {"a stored 0xFF after the first byte reads as ?", {2, 0, 0, 0, 'a', 0xFF}, 6, u"a?", 1, 3},
        {"wide header only: empty UTF-16 text", {2, 0, 0, 0, 0xFF, 2}, 6, u"", 2, 1},
        {"width 1 through the header", {5, 0, 0, 0, 0xFF, 1, 'a', 'b', 'c'}, 9, u"abc", 1, 4},
        {"width 4, a character above 0xFFFF reads as ?",
         {10, 0, 0, 0, 0xFF, 4, 0x41, 0, 0, 0, 0, 0, 1, 0},
         14,
         u"A?",
         2,
         3},
        {"width 3 with an incomplete last group", {7, 0, 0, 0, 0xFF, 3, 0x41, 0, 0, 0x42, 0}, 11, u"A", 2, 2},
        {"width 8 folds the bytes beyond the fourth",
         {10, 0, 0, 0, 0xFF, 8, 1, 0, 0, 0, 2, 0, 0, 0},
         14,
         u"\x03",
         2,
         2},
        {"width 0", {2, 0, 0, 0, 0xFF, 0}, TOVbase::malformedForm, u"", 0, 0},
        {"width 9", {4, 0, 0, 0, 0xFF, 9, 'a', 'b'}, TOVbase::malformedForm, u"", 0, 0},
        {"wide marker with a length below 2", {1, 0, 0, 0, 0xFF}, TOVbase::malformedForm, u"", 0, 0},
        {"a length of 0x01000000", {0, 0, 0, 1, 'a'}, TOVbase::stringTooLong, u"", 0, 0},
        {"the largest length without its bytes", {0xFF, 0xFF, 0xFF, 0, 'a'}, TOVbase::endOfStream, u"", 0, 0},
        {"the stream ends inside the length", {0, 0}, TOVbase::endOfStream, u"", 0, 0},
        {"an empty stream", {}, TOVbase::endOfStream, u"", 0, 0},
        {"the stream ends inside the text", {5, 0, 0, 0, 'a', 'b'}, TOVbase::endOfStream, u"", 0, 0},
        {"the stream ends before the width", {3, 0, 0, 0, 0xFF}, TOVbase::endOfStream, u"", 0, 0},
        {"the stream ends inside a wide character", {6, 0, 0, 0, 0xFF, 2, 0x41}, TOVbase::endOfStream, u"", 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The hooks are set up outside the inner block so that live() is asked after the label is
        // destroyed. A block left over from the replaced text or from an abandoned read would show
        // there.
        CountingHooks hooks;
        {
            TLabel label(previous);
            // The address is kept as well as the text: a failed read must leave the very same
            // buffer, not an equal copy of it.
            const void* before = label.data();
            // Four bytes in front: the form is read at its offset.
            std::stringstream in("JUNK" + asString(c.bytes), std::ios::in | std::ios::binary);
            EXPECT_EQ(label.read(in, 4, 11), c.result);
            if (c.result >= 0) {
                EXPECT_EQ(unitsOf(label), c.units);
                EXPECT_EQ(label.encoding(), c.encoding);
                // The capacity counts the terminator, so it is one more than the length: 4 for
                // "abc", 1 for an empty text.
                EXPECT_EQ(label.capacity(), c.capacity);
                EXPECT_TRUE(label.isOwned());
            } else {
                EXPECT_EQ(label.data(), before);
                EXPECT_EQ(unitsOf(label), u"previous text");
            }
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(LabelForms, ALengthOfZeroEmptiesTheLabelAndKeepsItsEncoding) {
    for (int encoding : {1, 2}) {
        TLabel label;
        setUnits(label, u"text", encoding);
        // The count form of the constructor is needed here; a literal of zero characters would be
        // taken as an empty string and the stream would hold no length at all.
        std::stringstream in(std::string(4, '\0'), std::ios::in | std::ios::binary);
        EXPECT_EQ(label.read(in, 0, 11), 4);
        // A zero length carries no marker, so nothing in the stream tells the encoding and the
        // label keeps its own. The text itself is dropped, unlike with the bare wide header above,
        // which leaves an empty UTF-16 text with a capacity of 1.
        EXPECT_EQ(label.data(), nullptr);
        EXPECT_EQ(label.encoding(), encoding);
        EXPECT_TRUE(label.isOwned());
    }
}

// Every cut of a valid form ends the stream early: -10, the label unchanged.
TEST(LabelForms, EveryTruncationOfAValidFormReportsTheEndOfTheStream) {
    // The first and last texts are stored in single bytes, the middle two in the wide form, so the
    // cuts also fall between marker and width and inside a two-byte unit.
    const char16_t* texts[] = {u"abc", u"A\u20ac\u0416", u"\u00fe\u00ff", u"x"};
    for (const char16_t* text : texts) {
        TLabel label(text);
        const Bytes form = written(label);
        // The cuts run from the empty stream to one byte short of the form. The full length is
        // left out, as it would read successfully.
        for (std::size_t cut = 0; cut < form.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << label << " cut at " << cut);
            TLabel target(previous);
            std::stringstream in(asString(Bytes(form.begin(), form.begin() + cut)), std::ios::in | std::ios::binary);
            EXPECT_EQ(target.read(in, 0, 11), TOVbase::endOfStream);
            EXPECT_EQ(unitsOf(target), u"previous text");
        }
    }
}

// A stream that holds its bytes but fails (without reaching its end) from
// a given position on, as a failing device does.
class FailingBuffer : public std::streambuf {
public:
    // place() uses both data_ and failAt_, so it is called from the body, once both are
    // initialised.
    FailingBuffer(const Bytes& bytes, std::size_t failAt) : data_(asString(bytes)), failAt_(failAt) { place(0); }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // An istream catches an exception from its buffer and sets badbit, not eofbit. That is how
        // the reader can tell a failing device from the end of the stream; returning eof here
        // would turn these cases into endOfStream.
        throw std::runtime_error("device failure");
    }
    // Positions are measured against all the data, not against failAt_. Seeking to the end or past
    // the failing place therefore works, and the failure appears on reading the bytes there.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::end ? data_.size() : gptr() - eback();
        off_type target = base + off;
        if (target < 0 || target > static_cast<off_type>(data_.size())) return pos_type(off_type(-1));
        place(static_cast<std::size_t>(target));
        return pos_type(target);
    }
    // The base class version reports failure for every position, so an absolute seekg needs this
    // override.
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    void place(std::size_t at) {
        char* begin = data_.data();
        // The readable part ends at failAt_, or at the position itself when that lies beyond, so
        // the current pointer cannot pass the end pointer. With ten bytes and failAt_ 6, a seek to
        // 4 leaves two bytes to read, while a seek to 8 leaves none and the first read throws.
        setg(begin, begin + at, begin + std::max(at, std::min(failAt_, data_.size())));
    }
    // The stream's get pointers point into this string, so it must not be changed or reallocated
    // after construction.
    std::string data_;
    std::size_t failAt_;
};

struct FailureCase {
    const char* name;
    // The offset in the stored form of the first byte that cannot be read.
    std::size_t failAt;
    int32_t result;
};

TEST(LabelForms, AFailingStreamGivesTheCodeOfTheStepThatFailed) {
    const Bytes form = {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0xAC, 0x20};
    // The code depends on how far the read got. Up to and including the first character byte, at
    // offset 6, a failure gives readFailed. At offset 8 the first character has already been read,
    // and the failure inside the rest gives writeFailed.
    const FailureCase cases[] = {
        {"inside the length", 2, TOVbase::readFailed},      {"at the marker", 4, TOVbase::readFailed},
        {"at the width", 5, TOVbase::readFailed},           {"at the first character byte", 6, TOVbase::readFailed},
        {"inside the characters", 8, TOVbase::writeFailed},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            FailingBuffer buffer(form, c.failAt);
            std::istream in(&buffer);
            TLabel label(previous);
            EXPECT_EQ(label.read(in, 0, 11), c.result);
            EXPECT_EQ(unitsOf(label), u"previous text");
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

TEST(LabelForms, AFailedAllocationWhileReadingLeavesTheLabel) {
    const Bytes form = {6, 0, 0, 0, 0xFF, 2, 0x41, 0, 0xAC, 0x20};
    TLabel label(previous);
    const void* before = label.data();
    std::stringstream in(asString(form), std::ios::in | std::ios::binary);
    // The hooks come after the label, so its previous text is not in their count. live() can
    // therefore be 0 below while that text is still held.
    CountingHooks hooks;
    // The one failure is used up by the first read; the second one succeeds without any reset.
    hooks.failNext(1);
    EXPECT_EQ(label.read(in, 0, 11), TOVbase::readFailed);
    EXPECT_EQ(label.data(), before);
    EXPECT_EQ(unitsOf(label), u"previous text");
    EXPECT_EQ(hooks.live(), 0);
    // The same stream reads once memory is there again.
    EXPECT_EQ(label.read(in, 0, 11), 10);
    EXPECT_EQ(unitsOf(label), u"A\u20ac");
}

// An output that takes a few bytes and then refuses.
class RefusingBuffer : public std::streambuf {
public:
    // No put area is set up, so each character arrives through overflow and room counts exact
    // bytes.
    explicit RefusingBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        // Returning eof makes the ostream set badbit. The marker byte 0xFF is not mistaken for
        // eof, because it arrives as the int 255 and eof is a different value.
        if (taken.size() >= room_ || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        taken.push_back(traits_type::to_char_type(c));
        return c;
    }
    // Seeks are reported as done without moving anything. The base class would report failure, and
    // the write would then stop at positioning instead of at the byte meant to be refused.
    pos_type seekoff(off_type off, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(off); }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override { return pos; }

private:
    std::size_t room_;
};

TEST(LabelForms, AFailingWriteIsReported) {
    TLabel label(u"A\u20ac");
    // The form has ten bytes. These rooms refuse the first and the last byte of the length, the
    // width at offset 5 and the last character byte at offset 9; a room of 10 takes it all.
    for (std::size_t room : {0u, 3u, 5u, 9u}) {
        RefusingBuffer buffer(room);
        std::ostream out(&buffer);
        EXPECT_EQ(label.write(out, 0), TOVbase::writeFailed) << "room " << room;
    }
    RefusingBuffer enough(10);
    std::ostream out(&enough);
    EXPECT_EQ(label.write(out, 0), 10);
}

// Labels of both encodings with every kind of character, 0xFE and 0xFF
// included, written one after another and read back in order.
TEST(LabelForms, GeneratedLabelsReadBackEqual) {
    // The fixed seed gives the same labels on each run with one standard library. Another library
    // may turn the same random numbers into other values, as the distributions are not fixed by
    // the standard.
    std::mt19937 random(20050121);
    std::uniform_int_distribution<int> length(0, 40);
    // Kind 0 leaves the label without text, 1 and 2 give any single bytes, 3 high single bytes, 4
    // UTF-16 units below 256 and 5 any UTF-16 units.
    std::uniform_int_distribution<int> kind(0, 5);
    // The ranges start at 1 because the texts are passed on as zero-terminated strings, which a
    // zero would cut short.
    std::uniform_int_distribution<int> byte(1, 255);
    // The narrow range makes 0xFE and 0xFF frequent, two values in sixteen, so the switch from the
    // single-byte to the wide form is met often.
    std::uniform_int_distribution<int> high(0xF0, 0xFF);
    std::uniform_int_distribution<int> unit(1, 0xFFFF);
    for (int round = 0; round < 200; ++round) {
        std::vector<TLabel> labels(1 + round % 7);
        for (TLabel& label : labels) {
            const int k = kind(random);
            if (k == 0) continue;  // no text
            const int n = length(random);
            if (k <= 3) {
                std::string bytes;
                for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(k == 3 ? high(random) : byte(random)));
                label.setNarrow(bytes.c_str());
            } else {
                std::u16string units;
                for (int i = 0; i < n; ++i)
                    units.push_back(static_cast<char16_t>(k == 4 ? byte(random) : unit(random)));
                label.setWide(units.c_str());
            }
        }
        const int32_t start = round % 5;
        std::stringstream stream(std::string(start, '.'), std::ios::in | std::ios::out | std::ios::binary);
        int32_t offset = start;
        for (const TLabel& label : labels) {
            const int32_t r = label.write(stream, offset);
            ASSERT_EQ(r, label.size());
            // The returned count is the sole link between neighbouring labels: the next one starts
            // right behind. The read loop walks by its own results, so a wrong one would misplace
            // all that follow, hence the ASSERT there.
            offset += r;
        }
        offset = start;
        for (const TLabel& label : labels) {
            // Starting from another text shows that the read replaces it, also by an empty one.
            // The encoding is not compared: a UTF-16 label with units below 0xFE comes back
            // single-byte and must still be equal.
            TLabel back(previous);
            const int32_t r = back.read(stream, offset, 11);
            ASSERT_EQ(r, label.size()) << label;
            // An empty text and a label without text share one stored form.
            if (label.length() == 0)
                EXPECT_EQ(back.length(), 0);
            else
                EXPECT_TRUE(back == label) << "wrote " << label << ", read " << back;
            EXPECT_EQ(back.length(), label.length());
            offset += r;
        }
    }
}

std::string printed(const TLabel& label) {
    std::ostringstream out;
    label.print(out, 0, 0);
    return out.str();
}

struct PrintCase {
    const char* name;
    std::u16string units;
    int encoding;
    std::string expected;
};

TEST(LabelForms, PrintQuotesAndEscapes) {
    // An escaped unit is written as \x, four lower-case hex digits and a closing backslash, so a
    // digit that follows in the text cannot be taken as part of it. The encoding decides for 0xFF:
    // a UTF-16 one is escaped, a single-byte one goes out as it is.
    const PrintCase cases[] = {
        {"plain", u"abc", 1, "\"abc\""},
        {"tab and quote", u"\t\"", 1, "\"\\t\\\"\""},
        {"the controls 7 to 13", u"\a\b\t\n\v\f\r", 2, "\"\\a\\b\\t\\n\\v\\f\\r\""},
        {"other controls stay", u"\x01\x1b", 1, "\"\x01\x1b\""},
        {"backslash", u"a\\b", 2, "\"a\\\\b\""},
        {"a unit above 255", u"\u0100", 2, "\"\\x0100\\\""},
        {"UTF-16 0xFF is escaped", u"\u00ff", 2, "\"\\x00ff\\\""},
        {"UTF-16 0xFE is a byte", u"\u00fe", 2, "\"\xfe\""},
        {"single-byte 0xFF is a byte", u"\u00ff", 1, "\"\xff\""},
        {"empty", u"", 1, "\"\""},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        setUnits(label, c.units, c.encoding);
        EXPECT_EQ(printed(label), c.expected);
    }
    EXPECT_EQ(printed(TLabel()), "\"\"");
}

TEST(LabelForms, InsertionWritesAnyHostStringRaw) {
    // Taking the interface type makes the compiler pick the insertion for any host string,
    // whatever the class of the object passed in.
    auto inserted = [](const TOVapi::TString& s) {
        std::ostringstream out;
        out << s;
        return out.str();
    };
    EXPECT_EQ(inserted(TLabel("a\t\"\\")), "a\t\"\\");
    EXPECT_EQ(inserted(TLabel(u"a\t\u20ac\u00ff\u00fe")), "a\t\\x20ac\\\\x00ff\\\xfe");
    EXPECT_EQ(inserted(TLabel()), "");
    std::unique_ptr<testhost::RecordingString> host(testhost::RecordingString::make(StringRef(u"h\u0416")));
    EXPECT_EQ(inserted(*host), "h\\x0416\\");
}

TEST(LabelForms, ExtractionReadsWholeWordsOfAnyLength) {
    // At 3000 characters the word is longer than the extraction's buffer, so it has to be joined
    // from several pieces without a break or a lost character.
    const std::string longWord(3000, 'w');
    std::istringstream in("  first\tsecond\n" + longWord + " last");
    TLabel label(u"wide before");
    in >> label;
    EXPECT_EQ(unitsOf(label), u"first");
    EXPECT_EQ(label.encoding(), TLabel::narrowEncoding);
    in >> label;
    EXPECT_EQ(unitsOf(label), u"second");
    in >> label;
    EXPECT_EQ(label.length(), 3000);
    EXPECT_EQ(strings_test::narrowOf(label), longWord);
    in >> label;
    EXPECT_EQ(unitsOf(label), u"last");
    // The last word ran into the end of the stream, which is no failure as long as characters were
    // read. The next extraction finds none, sets failbit and must leave the label as it was.
    EXPECT_FALSE(in.fail());
    in >> label;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(unitsOf(label), u"last");

    // A word of exactly the buffer's size, ending the stream.
    const std::string fits(1023, 'f');
    std::istringstream exact(fits);
    exact >> label;
    EXPECT_EQ(strings_test::narrowOf(label), fits);
    // Here the buffer fills just as the stream ends. The following piece is empty, and that must
    // not count as a failed extraction.
    EXPECT_FALSE(exact.fail());
}

// The self-test writes its file in the current directory.
class SelfTestDirectory : public testing::Test {
protected:
    void SetUp() override {
        home_ = TLabel::getCwd();
        // The starting directory has to be known before it is left. A failed ASSERT in SetUp skips
        // the test body, but TearDown still runs.
        ASSERT_NE(home_.data(), nullptr);
        dir_ = testhost::freshScratchDir("label-self-test");
        ASSERT_TRUE(TLabel::changeDirectory(dir_.c_str()));
    }
    // The current directory belongs to the whole process, so later tests would run in the scratch
    // directory if it were not restored.
    void TearDown() override { EXPECT_TRUE(TLabel::changeDirectory(home_)); }
    TLabel home_;
    std::string dir_;
};

TEST_F(SelfTestDirectory, SelfTestWritesReadsAndRemovesItsFile) {
    std::ostringstream report;
    EXPECT_TRUE(TLabel::selfTest(report)) << report.str();
    const std::string text = report.str();
    std::size_t writes = 0, reads = 0;
    // Searching on from at + 1 steps off the hit just counted; from at itself, find would return
    // the same one again without end.
    for (std::size_t at = text.find("Writing "); at != std::string::npos; at = text.find("Writing ", at + 1)) ++writes;
    for (std::size_t at = text.find("Read "); at != std::string::npos; at = text.find("Read ", at + 1)) ++reads;
    EXPECT_EQ(writes, 6u);
    EXPECT_EQ(reads, 6u);
    EXPECT_NE(text.find("toStream:  "), std::string::npos);
    EXPECT_NE(text.find("size:      "), std::string::npos);
    EXPECT_FALSE(TLabel::exists("TLabe.test.tmp"));
}

TEST_F(SelfTestDirectory, SelfTestReportsAFileItCannotOpen) {
    // A directory of that name stands in the way of the file, so opening it for writing fails
    // without any need to change permissions.
    ASSERT_TRUE(TLabel::makeDirectory("TLabe.test.tmp"));
    std::ostringstream report;
    EXPECT_FALSE(TLabel::selfTest(report));
    EXPECT_NE(report.str().find("Unable to open TLabe.test.tmp"), std::string::npos) << report.str();
}

}  // namespace
