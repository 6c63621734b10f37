// Parameter arrays: the stored form byte for byte, the old form, damaged and
// hostile forms, the entry modes, copies and the printed form; the seeds of
// the fuzz targets for the stored forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ByteArray.h"
#include "CountingHooks.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "TransformMatrix.h"
#include "Types.h"
#include "ValuesSupport.h"

namespace {

using namespace values_test;
using testhost::CountingHooks;
using TOVbase::ParamArray;

// Passed to read as the stored code, these choose between the two forms; write puts out the
// current one even for an array read from the old.
constexpr int32_t current = ParamArray::arrayTypeCode;
constexpr int32_t old = ParamArray::oldFormTypeCode;
constexpr int32_t unknownCode = 31000;  // nothing in this program creates it

// One entry of the current form: code, byte length, the item's form.
Bytes entry(int32_t code, const Bytes& form) { return le32(code) + le32(static_cast<int32_t>(form.size())) + form; }
// An empty entry is the code 0 alone, with no byte length behind it, so it takes 4 bytes where a
// filled one takes at least 8.
const Bytes emptyEntry = le32(0);

// The stored form of a transform turned about z by 90 degrees, then moved
// by (1, 2, 3); its cosine is not 0 but 6.123233995736766e-17.
const Bytes transformForm =
    doubles({6.123233995736766e-17, -1, 0, 1, 1, 6.123233995736766e-17, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});

// An array of all nine primitives, an empty entry, a nest of arrays that
// ends in a string, a byte array and strings of both stored forms, and its
// stored form written out by hand.
std::unique_ptr<ParamArray> mixedArray() {
    auto array = std::make_unique<ParamArray>();
    // The default mode 0 makes the array own what it adopts. Entry 9 is not filled and stays
    // empty, as does entry 1 of the nested array.
    array->resize(16, 0, false);
    array->adopt(new PrimParam<bool>(true), 0);
    array->adopt(new PrimParam<char>(static_cast<char>(-3)), 1);
    array->adopt(new PrimParam<unsigned char>(200), 2);
    array->adopt(new PrimParam<short>(-2), 3);
    array->adopt(new PrimParam<unsigned short>(65535), 4);
    array->adopt(new PrimParam<int>(7), 5);
    array->adopt(new PrimParam<unsigned int>(0xffffffffu), 6);
    array->adopt(new PrimParam<float>(0.5f), 7);
    array->adopt(new PrimParam<double>(1.5), 8);
    auto* nested = new ParamArray();
    nested->resize(3, 0, false);
    nested->adopt(new PrimParam<int>(5), 0);
    auto* innermost = new ParamArray();
    innermost->resize(1, 0, false);
    innermost->adopt(new TLabel(u"\u0416"), 0);
    nested->adopt(innermost, 2);
    array->adopt(nested, 10);
    auto* block = new TOVbase::ByteArray();
    block->setBytes("\x01\x02\x03", 3);
    array->adopt(block, 11);
    array->adopt(new TLabel("a\tb"), 12);
    array->adopt(new TLabel(u"A\u20ac"), 13);
    array->adopt(new TLabel(), 14);
    // A byte above 0x7f: this narrow string is stored in the wide form with two-byte units, while
    // "a\tb" keeps its bytes.
    array->adopt(new TLabel("\xfe"), 15);
    return array;
}

// The byte length of an entry covers all that lies inside it. For the nested array that is 48: 4
// for the count, 12 for the int, 4 for the empty entry and 28 for the inner array. The inner 28
// are code and length, a count and a string entry of 16. Wide strings carry the marker ff 02,
// which their length includes.
const Bytes mixedForm = le32(16) + entry(1, bytes({1})) + entry(2, bytes({0xfd})) + entry(3, bytes({0xc8})) +
                        entry(4, bytes({0xfe, 0xff})) + entry(5, bytes({0xff, 0xff})) + entry(6, bytes({7, 0, 0, 0})) +
                        entry(7, bytes({0xff, 0xff, 0xff, 0xff})) + entry(8, bytes({0, 0, 0, 0x3f})) +
                        entry(9, bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f})) + emptyEntry +
                        entry(20, le32(3) + entry(6, bytes({5, 0, 0, 0})) + emptyEntry +
                                      entry(20, le32(1) + entry(11, bytes({4, 0, 0, 0, 0xff, 2, 0x16, 0x04})))) +
                        entry(21, le32(3) + bytes({1, 2, 3})) + entry(11, le32(3) + "a\tb") +
                        entry(11, bytes({6, 0, 0, 0, 0xff, 2, 0x41, 0, 0xac, 0x20})) + entry(11, le32(0)) +
                        entry(11, bytes({4, 0, 0, 0, 0xff, 2, 0xfe, 0}));

// The char -3 prints as 2^32 - 3 and byte arrays show only their type name. A character beyond one
// byte becomes \x with four hex digits and a closing backslash, while the byte fe is printed raw.
// Each level of nesting adds three blanks.
const char mixedText[] =
    "< # ParamArray w/ 16 entries\n"
    "   bool 1\n"
    "   char 4294967293\n"
    "   uchar 200\n"
    "   short -2\n"
    "   ushort 65535\n"
    "   int 7\n"
    "   uint 4294967295\n"
    "   float 0.5\n"
    "   double 1.5\n"
    "   NULL\n"
    "   parray < # ParamArray w/ 3 entries\n"
    "      int 5\n"
    "      NULL\n"
    "      parray < # ParamArray w/ 1 entries\n"
    "         string \"\\x0416\\\"\n"
    "      >\n"
    "   >\n"
    "   NO_TYPE_NAME ByteArray\n"
    "   string \"a\\tb\"\n"
    "   string \"A\\x20ac\\\"\n"
    "   string \"\"\n"
    "   string \"\xfe\"\n"
    ">";

// An old-form array with its own type codes: an int, an empty entry, a
// nested old-form array of two shorts under one code, a double, strings of
// both stored forms and a nested old-form array of two strings under one code.
const Bytes oldForm = le32(7) + le32(-1) + le32(6) + bytes({7, 0, 0, 0}) + le32(0) + le32(old) + le32(2) + le32(4) +
                      bytes({1, 0, 2, 0}) + le32(9) + bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f}) + le32(11) + le32(2) +
                      "ab" + le32(11) + bytes({6, 0, 0, 0, 0xff, 2, 0x41, 0, 0xac, 0x20}) + le32(old) + le32(2) +
                      le32(11) + le32(1) + "x" + le32(0);

TEST(ParamArray, MixedArrayStoresByteForByteAndReadsBack) {
    std::unique_ptr<ParamArray> array = mixedArray();
    Written w = writeAtOffset(*array);
    EXPECT_EQ(hex(w.form), hex(mixedForm));
    EXPECT_EQ(w.result, static_cast<int32_t>(mixedForm.size()));
    EXPECT_EQ(array->size(), w.result);
    EXPECT_EQ(printed(*array), mixedText);
    std::unique_ptr<ParamArray> copy(array->clone());
    ASSERT_NE(copy, nullptr);
    // The clone is compared by its stored form, which catches a wrong type or a lost empty entry
    // as well as a wrong value.
    EXPECT_EQ(hex(writeAtOffset(*copy).form), hex(mixedForm));

    ParamArray back;
    // Filler in front and text behind: the read has to start at the offset it is given and stop by
    // the counts and lengths, not at the end of the stream.
    std::stringstream in = streamOf(filler() + mixedForm + "trailing");
    EXPECT_EQ(back.read(in, offset, current), w.result);
    EXPECT_EQ(in.tellg(), offset + w.result) << "the last entry ends where the result says";
    EXPECT_EQ(back.count(), 16);
    EXPECT_EQ(printed(back), mixedText);
    EXPECT_EQ(hex(writeAtOffset(back).form), hex(mixedForm));
    // get gives an entry whether owned or borrowed, getOwned only an owned one; that both are
    // equal, null for empty entries, shows that the array will delete what it read.
    for (int32_t i = 0; i < back.count(); ++i) EXPECT_EQ(back.get(i), back.getOwned(i)) << "read items are owned";
}

// Forms that read, with what they read as.
TEST(ParamArray, StoredFormsReadAsTheirContents) {
    // The results count the bytes consumed. The transform gives 4 + 8 + 16 doubles = 140, and the
    // identifiers 4 + 13 + 12 + 12 = 41. A negative count takes just its own 4 bytes and reads as
    // no entries. An unknown kind in the current form is passed over by its byte length and leaves
    // an empty entry: 4 + 11 + 12 = 27.
    const struct {
        const char* name;
        Bytes form;
        int32_t storedCode;
        int32_t result;
        const char* text;
        bool writesBack;  // the same bytes come back from write
    } cases[] = {
        {"empty array", bytes({0, 0, 0, 0}), current, 4, "< # ParamArray w/ 0 entries\n>", true},
        {"one empty entry", bytes({1, 0, 0, 0, 0, 0, 0, 0}), current, 8, "< # ParamArray w/ 1 entries\n   NULL\n>",
         true},
        {"one int", bytes({1, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0}), current, 16,
         "< # ParamArray w/ 1 entries\n   int 7\n>", true},
        {"one transform", le32(1) + entry(31, transformForm), current, 140,
         "< # ParamArray w/ 1 entries\n   transformMatrix \n      6.12323e-17  -1  0  1  \n      1  6.12323e-17  0  2  "
         "\n"
         "      0  0  1  3  \n      0  0  0  1  \n>",
         true},
        {"identifiers", le32(3) + entry(18, le32(1) + bytes({0xff})) + entry(18, le32(0)) + entry(18, le32(-3)),
         current, 41, "< # ParamArray w/ 3 entries\n   id 1-XU\n   id 0\n   id 0\n>", true},
        {"negative count", le32(-7) + le32(6), current, 4, "< # ParamArray w/ 0 entries\n>", false},
        {"unknown kind skipped", le32(2) + entry(unknownCode, "abc") + entry(6, bytes({7, 0, 0, 0})), current, 27,
         "< # ParamArray w/ 2 entries\n   NULL\n   int 7\n>", false},
        {"old form inside the current form", le32(1) + entry(old, le32(2) + le32(6) + le32(5) + le32(6)), current, 28,
         "< # ParamArray w/ 1 entries\n   parray < # ParamArray w/ 2 entries\n      int 5\n      int 6\n   >\n>",
         false},
        {"old form, one code for all", le32(2) + le32(6) + le32(5) + le32(6), old, 16,
         "< # ParamArray w/ 2 entries\n   int 5\n   int 6\n>", false},
        {"old form, own codes", le32(2) + le32(-1) + le32(6) + le32(5) + le32(6) + le32(6), old, 24,
         "< # ParamArray w/ 2 entries\n   int 5\n   int 6\n>", false},
        {"old form, nested and empty entries and strings", oldForm, old, static_cast<int32_t>(oldForm.size()),
         "< # ParamArray w/ 7 entries\n   int 7\n   NULL\n   parray < # ParamArray w/ 2 entries\n      short 1\n"
         "      short 2\n   >\n   double 1.5\n   string \"ab\"\n   string \"A\\x20ac\\\"\n"
         "   parray < # ParamArray w/ 2 entries\n      string \"x\"\n      string \"\"\n   >\n>",
         false},
        {"old form, no entries", le32(0), old, 4, "< # ParamArray w/ 0 entries\n>", false},
        {"old form, negative count", le32(-1), old, 4, "< # ParamArray w/ 0 entries\n>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            ParamArray array;
            EXPECT_EQ(readAtOffset(array, c.form, c.storedCode), c.result);
            EXPECT_EQ(printed(array), c.text);
            // Forms not reproduced are the old ones, which come back in the current form, a
            // negative count, and an entry of unknown kind, whose contents were not kept.
            if (c.writesBack) {
                Written w = writeAtOffset(array);
                EXPECT_EQ(hex(w.form), hex(c.form));
                EXPECT_EQ(w.result, c.result);
                EXPECT_EQ(array.size(), c.result);
            }
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

// A nest of arrays, each the only entry of the one around it.
Bytes nestedForm(int depth) { return depth == 1 ? le32(0) : le32(1) + entry(current, nestedForm(depth - 1)); }
// The old form has no byte lengths, so a level adds 8 bytes where the current form adds 12: depth
// 3 takes 20 bytes here and 28 above.
Bytes nestedOldForm(int depth) { return depth == 1 ? le32(0) : le32(1) + le32(old) + nestedOldForm(depth - 1); }

struct BadForm {
    std::string name;
    Bytes form;
    int32_t storedCode;
    // 0 stands for a truncation, where both endOfStream and malformedForm are accepted.
    int32_t code;
    bool allocatesNothing;  // rejected before anything is allocated
};

std::vector<BadForm> badForms() {
    // An entry takes at least 4 bytes, so a count of 3 with 8 bytes left is refused at once. The
    // nested count of 4 needs 16 bytes: the stream still has them, but its entry has only 12 left,
    // so the check must use the entry's end. The old form gives entries no byte length, so an
    // unknown kind cannot be skipped and fails with -20.
    std::vector<BadForm> cases = {
        {"count beyond the stream", le32(1000) + le32(0) + le32(0), current, -11, true},
        {"count of 2^31-1", le32(0x7fffffff), current, -11, true},
        {"count one too many", le32(3) + emptyEntry + emptyEntry, current, -11, true},
        {"negative byte length", le32(1) + le32(6) + le32(-1) + le32(7), current, -11, false},
        {"byte length past the end", le32(1) + le32(6) + le32(100) + le32(7), current, -11, false},
        {"unknown kind's length past the end", le32(2) + le32(unknownCode) + le32(50) + le32(0), current, -11, false},
        {"unknown kind's negative length", le32(2) + le32(unknownCode) + le32(-8) + le32(0), current, -11, false},
        {"item shorter than its kind", le32(1) + le32(6) + le32(2) + bytes({7, 0}), current, -10, false},
        // The nested count fits the stream only by taking the bytes that the
        // outer array's second entry needs.
        {"nested count takes the enclosing entries' bytes",
         le32(2) + le32(current) + le32(16) + le32(4) + emptyEntry + emptyEntry + emptyEntry + emptyEntry, current, -11,
         false},
        {"nested array too short", le32(1) + entry(current, le32(2) + emptyEntry), current, -11, false},
        {"arrays nested 65 deep", nestedForm(65), current, -11, false},
        {"malformed old form inside the current form", le32(1) + entry(old, le32(5) + le32(0)), current, -11, false},
        {"old form: count beyond the stream", le32(100) + le32(6) + le32(1) + le32(2), old, -11, true},
        {"old form: own codes beyond the stream", le32(3) + le32(-1) + le32(0) + le32(0), old, -11, true},
        {"old form: entries that consume nothing", le32(5) + le32(0) + Bytes(8, '\0'), old, -11, false},
        {"old form: unknown kind", le32(2) + le32(unknownCode) + le32(1) + le32(2), old, -20, false},
        {"old form: unknown own code", le32(2) + le32(-1) + le32(6) + le32(1) + le32(unknownCode) + le32(2), old, -20,
         false},
        {"old form: arrays nested 65 deep", nestedOldForm(65), old, -11, false},
        {"old form: no first type", le32(1), old, -10, false},
    };
    // Every truncation of a valid form, in both forms.
    for (const auto& [form, storedCode, label] :
         {std::tuple{mixedForm, current, "current"}, std::tuple{oldForm, old, "old"}}) {
        // Each proper prefix is tried, from nothing to one byte short. Below 4 bytes not even the
        // count can be read, so nothing may be allocated.
        for (std::size_t n = 0; n < form.size(); ++n)
            cases.push_back(BadForm{std::string(label) + " form cut to " + std::to_string(n), form.substr(0, n),
                                    storedCode, 0, n < 4});
    }
    return cases;
}

TEST(ParamArray, DamagedFormsGiveTheirCodeAndLeaveNothing) {
    for (const BadForm& c : badForms()) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            ParamArray array;
            array.resize(1, 0, false);
            array.adopt(new PrimParam<int>(1), 0);  // the old contents go with the read
            std::stringstream in = streamOf(filler() + c.form);
            // Noted after the old item and the stream have made their own allocations, so the
            // comparison below sees the read alone.
            int64_t before = hooks.allocations;
            int32_t result = array.read(in, offset, c.storedCode);
            if (c.code != 0)
                EXPECT_EQ(result, c.code);
            else
                EXPECT_TRUE(result == TOVbase::endOfStream || result == TOVbase::malformedForm) << result;
            if (c.allocatesNothing) {
                EXPECT_EQ(hooks.allocations, before) << "rejected before any allocation";
            }
            // The array is empty, and stores and prints as empty.
            EXPECT_EQ(array.count(), 0);
            // The four bytes are the count of 0: entries read before the damage are dropped along
            // with the old contents.
            EXPECT_EQ(array.size(), 4);
            EXPECT_EQ(hex(writeAtOffset(array).form), "00 00 00 00");
            EXPECT_EQ(printed(array), "< # ParamArray w/ 0 entries\n>");
            // Positions are the caller's: once its state is cleared the
            // stream reads again wherever it is asked to.
            in.clear();
            char first = 0;
            EXPECT_EQ(TOVbase::readBytes(in, offset - 1, &first, 1), 1);
            EXPECT_EQ(first, filler()[0]);
        }
        // Items made before the failure, at whatever depth, must have been deleted by now.
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

TEST(ParamArray, TruncationsEndWithTheStreamOrAMalformedCount) {
    // Where the cut falls decides the code: inside a fixed field the stream
    // ends; a count or length that no longer fits is malformed.
    const struct {
        std::size_t length;
        // The whole form has 16 bytes. Cut to 4, it announces one entry with nothing behind it;
        // cut to 9, it ends inside the byte length; cut to 12 or 15, the length of 4 finds 0 or 3
        // bytes.
        int32_t code;
    } cases[] = {{0, -10}, {3, -10}, {4, -11}, {9, -10}, {12, -11}, {15, -11}};
    const Bytes oneInt = bytes({1, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ParamArray array;
        EXPECT_EQ(readAtOffset(array, oneInt.substr(0, c.length), current), c.code);
    }
    ParamArray array;
    // The missing byte belongs to the last string, but the entry's byte length is checked first
    // and no longer fits, hence malformed and not ended.
    EXPECT_EQ(readAtOffset(array, mixedForm.substr(0, mixedForm.size() - 1), current), -11);
    // The count of 2 passes, as 14 bytes remain and 8 would do. The first entry takes 12 of them,
    // and the second code finds only 2 of its 4 bytes.
    EXPECT_EQ(readAtOffset(array, bytes({2, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0, 0}), current), -10);
}

TEST(ParamArray, NestingUpToTheLimitReads) {
    const int limit = ParamArray::maxReadDepth;
    for (const auto& [form, storedCode] :
         {std::pair{nestedForm(limit), current}, std::pair{nestedOldForm(limit), old}}) {
        CountingHooks hooks;
        {
            ParamArray array;
            EXPECT_EQ(readAtOffset(array, form, storedCode), static_cast<int32_t>(form.size()));
            int depth = 1;
            // Walks inwards from the outermost array, which counts as 1. The innermost one has no
            // entries, and that ends the loop.
            for (const ParamArray* at = &array; at->count() == 1; ++depth)
                at = dynamic_cast<const ParamArray*>(at->get(0));
            EXPECT_EQ(depth, limit);
        }
        EXPECT_EQ(hooks.live(), 0);
    }
    // The limit is per read: a second read on the same thread starts afresh.
    ParamArray again;
    EXPECT_GT(readAtOffset(again, nestedForm(limit), current), 0);
}

TEST(ParamArray, EveryFailedAllocationDuringAReadFailsIt) {
    for (const auto& [form, storedCode] : {std::pair{mixedForm, current}, std::pair{oldForm, old}}) {
        ParamArray whole;
        // A read without failures gives the reference. It is compared through write, as the old
        // form comes back in the current one.
        ASSERT_EQ(readAtOffset(whole, form, storedCode), static_cast<int32_t>(form.size()));
        const Bytes expected = writeAtOffset(whole).form;
        // Each round lets one more allocation succeed before one fails. The first round whose read
        // succeeds has gone past the last allocation, and the loop ends there.
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE(testing::Message() << (storedCode == old ? "old" : "current") << " form, skip " << skip);
            CountingHooks hooks;
            int32_t result;
            {
                ParamArray array;
                std::stringstream in = streamOf(filler() + form);
                // Armed after the stream has its buffer, so that the count starts with the
                // allocations of the read.
                hooks.failAfter(skip, 1);
                result = array.read(in, offset, storedCode);
                // Disarmed before the checks, which allocate themselves and must not meet a
                // failure the read did not use up.
                hooks.failNext(0);
                if (result >= 0) {
                    // A failure that the read swallowed would also give a result of 0 or more, but
                    // with an entry missing, which this comparison shows.
                    EXPECT_EQ(hex(writeAtOffset(array).form), hex(expected)) << "nothing lost on the way";
                } else {
                    EXPECT_EQ(result, TOVbase::readFailed);
                    EXPECT_EQ(array.count(), 0);
                }
            }
            EXPECT_EQ(hooks.live(), 0);
            if (result >= 0) break;
            // Keeps a read that fails in each round from looping without end.
            ASSERT_LT(skip, 200);
        }
    }
}

// Makes ints for code 6 and records what it was asked.
class RecordingItems : public ParamArray::ItemFactory {
public:
    // A null answer is no error: the reader leaves the entry empty and goes on behind it by its
    // byte length.
    TOVapi::Param* makeItem(int32_t code, int32_t index) override {
        asked.push_back({code, index});
        return code == 6 ? new PrimParam<int>() : nullptr;
    }
    std::vector<std::pair<int32_t, int32_t>> asked;
};

TEST(ParamArray, AnItemFactoryMakesTheItemsOfTheCurrentForm) {
    RecordingItems items;
    ParamArray array;
    array.setItemFactory(&items);
    // 4 for the count, 12 for the int, 4 for the empty entry and 16 for the double make 36. The
    // double's 8 bytes are consumed although no item is made for them.
    EXPECT_EQ(readAtOffset(array, le32(3) + entry(6, le32(4)) + emptyEntry + entry(9, Bytes(8, '\0')), current), 36);
    // The empty entry at index 1 is not asked for, but it still counts in the index that the
    // factory is given next.
    EXPECT_EQ(items.asked, (std::vector<std::pair<int32_t, int32_t>>{{6, 0}, {9, 2}}));
    EXPECT_EQ(printed(array), "< # ParamArray w/ 3 entries\n   int 4\n   NULL\n   NULL\n>");

    items.asked.clear();
    // The factory would have refused code 9; the read succeeds with 4 + 4 + 8 bytes because it is
    // not consulted.
    EXPECT_EQ(readAtOffset(array, le32(1) + le32(9) + Bytes(8, '\0'), old), 16);
    EXPECT_TRUE(items.asked.empty()) << "the old form makes its items through the registry";
    EXPECT_EQ(array.itemFactory(), &items) << "a read keeps the factory";
}

TEST(ParamArray, FailuresOfItemsPassThrough) {
    ParamArray array;
    array.resize(2, 0, false);
    auto* failing = new ScriptedParam(4242, "xy");
    array.adopt(failing, 1);
    array.adopt(new PrimParam<int>(3), 0);
    // The count, the whole int entry, then code, byte length and the two bytes of "xy".
    EXPECT_EQ(array.size(), 4 + 12 + 4 + 4 + 2);
    failing->writeResult = TOVbase::writeFailed;
    // The int at index 0 has been written by then; the result is nevertheless the error and not
    // the bytes put out so far.
    EXPECT_EQ(writeAtOffset(array).result, TOVbase::writeFailed);
    failing->sizeResult = -14;
    EXPECT_EQ(array.size(), -14) << "the first negative item size, as it is";
}

// How an item of a class the library does not know uses the stream itself:
// it seeks to where it is told, or takes the stream to stand there already,
// or seeks there and leaves the stream elsewhere when it is done. Its size
// may also say other than what it writes.
enum class Manner { seeks, trusts, wanders, misstatesSize };

// Holds a form of any length, but read takes exactly three bytes, so items meant to be read back
// need a form of three, such as "xyz".
class ForeignParam : public TOVapi::Param {
public:
    static constexpr int32_t code = 31500;
    ForeignParam(Manner m, Bytes form) : manner(m), form_(std::move(form)) {}
    const TOVapi::TString& typeName() const override {
        // typeName returns a reference, so the name has to outlive the call.
        static const TLabelArg name("ForeignParam");
        return name;
    }
    ForeignParam* clone() const override { return new ForeignParam(manner, form_); }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream& in, int32_t at, int32_t) override {
        // An item that trusts the position reads the right bytes only if the array has placed the
        // stream at the item's start.
        if (manner != Manner::trusts) in.seekg(at);
        form_.assign(3, '\0');
        in.read(form_.data(), 3);
        if (!in) return TOVbase::endOfStream;
        // Leaves the stream at its beginning; the array has to find the next entry by its own
        // reckoning, not by where the stream stands.
        if (manner == Manner::wanders) in.seekg(0);
        return 3;
    }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out << "foreign " << form_; }
    // The comparison adds 1 for an item that misstates its size: "xyz" claims 4 bytes while write
    // puts out 3.
    int32_t size() const override { return static_cast<int32_t>(form_.size()) + (manner == Manner::misstatesSize); }
    int32_t write(std::ostream& out, int32_t at) const override {
        if (manner != Manner::trusts) out.seekp(at);
        out.write(form_.data(), static_cast<std::streamsize>(form_.size()));
        // After this the array's next entry, and the byte length it still owes for this one, must
        // not depend on the current position.
        if (manner == Manner::wanders) out.seekp(0);
        return out ? static_cast<int32_t>(form_.size()) : TOVbase::writeFailed;
    }
    int32_t typeCode() const override { return code; }

    Manner manner;

private:
    Bytes form_;
};

class ForeignItems : public ParamArray::ItemFactory {
public:
    explicit ForeignItems(Manner m) : manner(m) {}
    TOVapi::Param* makeItem(int32_t code, int32_t) override {
        // The factory is asked for the library's kinds as well, so they go on to the registry;
        // with null their entries would stay empty.
        return code == ForeignParam::code ? static_cast<TOVapi::Param*>(new ForeignParam(manner, Bytes()))
                                          : TOVbase::Types::createParam(code);
    }
    Manner manner;
};

// Stream buffers that count their flushes.
template <class Buffer>
class FlushCounting : public Buffer {
public:
    int flushes = 0;

protected:
    int sync() override {
        ++flushes;
        // The flush is still carried out, so the bytes do reach the file.
        return Buffer::sync();
    }
};

// An array with a foreign item between the library's own and a nested array
// behind it writes the same bytes on a string stream and on a file, flushed
// once when the outermost write returns, and reads back.
TEST(ParamArray, StreamsTakeTheSameBytesWithOneFlush) {
    const struct {
        const char* name;
        Manner manner;
    } manners[] = {{"seeks", Manner::seeks},
                   {"trusts the position", Manner::trusts},
                   {"wanders", Manner::wanders},
                   {"misstates its size", Manner::misstatesSize}};
    // The foreign entry has the length 3 in all manners, also where size says 4: the length
    // follows what was written. In all the form takes 4 + 12 + 11 + 36 + 16 = 79 bytes.
    const Bytes form = le32(4) + entry(6, le32(1)) + entry(ForeignParam::code, "xyz") +
                       entry(20, le32(2) + entry(4, bytes({2, 0})) + entry(11, le32(2) + "ab")) +
                       entry(9, bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f}));
    // The same file serves all rounds, truncated at each opening and removed after the last.
    const std::string path =
        std::string(std::getenv("TOV_TEST_TMP") ? std::getenv("TOV_TEST_TMP") : ".") + "/ParamArray.streams.tmp";
    for (const auto& m : manners) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (file ? " on a file" : " on a string stream"));
            ParamArray array;
            array.resize(4, 0, false);
            array.adopt(new PrimParam<int>(1), 0);
            array.adopt(new ForeignParam(m.manner, "xyz"), 1);
            auto* nested = new ParamArray();
            nested->resize(2, 0, false);
            nested->adopt(new PrimParam<short>(2), 0);
            nested->adopt(new TLabel("ab"), 1);
            array.adopt(nested, 2);
            array.adopt(new PrimParam<double>(1.5), 3);

            FlushCounting<std::stringbuf> text;
            FlushCounting<std::filebuf> disk;
            std::streambuf* buffer = &text;
            if (file) {
                ASSERT_NE(disk.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc), nullptr);
                buffer = &disk;
            }
            std::iostream stream(buffer);
            // Filler up to the offset gives the stream real bytes there, so the form lands at the
            // position it is told and not at the start.
            stream.write(filler().data(), offset);
            // The filler may have caused flushes of its own, hence a difference and not a plain
            // count.
            const int flushesBefore = file ? disk.flushes : text.flushes;
            EXPECT_EQ(array.write(stream, offset), static_cast<int32_t>(form.size()));
            // The nested array must not flush for itself, or the count would grow with the depth.
            EXPECT_EQ((file ? disk.flushes : text.flushes) - flushesBefore, 1);

            // Besides going back to the start, the seek is what a file stream needs between
            // writing and reading.
            stream.seekg(0);
            std::string all((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            EXPECT_EQ(hex(all.substr(offset)), hex(form));

            stream.clear();
            ParamArray back;
            ForeignItems items(m.manner);
            // A kind without a creator would be skipped and print as NULL, so the factory has to
            // be set before the read.
            back.setItemFactory(&items);
            EXPECT_EQ(back.read(stream, offset, current), static_cast<int32_t>(form.size()));
            EXPECT_EQ(printed(back), printed(array));
            if (file) disk.close();
        }
    }
    std::remove(path.c_str());
}

TEST(ParamArray, ModesOfSetAndAdopt) {
    const struct {
        const char* name;
        bool useSet;
        int32_t defaultMode;
        int32_t mode;
        // same means the entry is the very object passed in, and owned that the array will delete
        // it. A clone is owned but not the same, a borrowed value the same but not owned.
        bool stored, same, owned;
    } cases[] = {
        {"set 0 clones", true, 0, 0, true, false, true},
        {"set 1 borrows", true, 0, 1, true, true, false},
        {"set other stores nothing", true, 0, 5, false, false, false},
        {"set -1 uses the default mode", true, 1, -1, true, true, false},
        {"set -1 with default 0", true, 0, -1, true, false, true},
        {"adopt 0 takes the value", false, 0, 0, true, true, true},
        {"adopt 1 borrows", false, 0, 1, true, true, false},
        {"adopt other stores nothing", false, 0, 7, false, false, false},
        {"adopt -1 uses the default mode", false, 1, -1, true, true, false},
        {"default mode -1 stores nothing", false, -1, -1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHooks hooks;
        {
            auto* value = new PrimParam<int>(42);
            bool valueOwnedByArray = false;
            {
                ParamArray array;
                // Sets the mode that -1 stands for. If the default is itself -1 there is nothing
                // to fall back on, and nothing is stored.
                array.resize(1, c.defaultMode, false);
                EXPECT_EQ(array.defaultMode(), c.defaultMode);
                if (c.useSet)
                    array.set(value, 0, c.mode);
                else
                    array.adopt(value, 0, c.mode);
                TOVapi::Param* item = array.get(0);
                EXPECT_EQ(item != nullptr, c.stored);
                if (item) {
                    EXPECT_EQ(item == value, c.same);
                    EXPECT_EQ(printed(*item), "42");
                }
                EXPECT_EQ(array.getOwned(0) != nullptr, c.owned);
                // Only a value that was adopted belongs to the array. After a clone the original
                // is still the caller's, as it is after borrowing or a refused mode.
                valueOwnedByArray = c.owned && c.same;
            }
            // Runs after the array is gone, so printing the value also shows that the array's
            // destructor left it alone.
            if (!valueOwnedByArray) {
                EXPECT_EQ(printed(*value), "42") << "the caller's value lives on";
                delete value;
            }
        }
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

TEST(ParamArray, EntriesNeverDangle) {
    CountingHooks hooks;
    {
        ParamArray array;
        array.resize(2, 0, false);
        for (int32_t mode : {-1, 0, 1, 4}) array.set(nullptr, 0, mode);  // a null value: an empty entry
        EXPECT_EQ(array.get(0), nullptr);

        array.adopt(new PrimParam<int>(1), 0);
        // Source and destination are the same entry. Deleting the old item first would leave
        // nothing to clone.
        array.set(array.get(0), 0, 0);  // cloned before the old item goes
        ASSERT_NE(array.getOwned(0), nullptr);
        EXPECT_EQ(printed(*array.get(0)), "1");
        TOVapi::Param* item = array.get(0);
        array.adopt(item, 0, 0);  // its own item handed back: kept
        array.set(item, 0, 1);    // and borrowing it keeps it owned, not freed
        EXPECT_EQ(array.getOwned(0), item);
        EXPECT_EQ(printed(*item), "1");

        array.adopt(new PrimParam<int>(2), 1);
        // Entry 1 now borrows what entry 0 owns; the int 2 it owned is deleted, and at the end the
        // shared item must be deleted once.
        array.set(array.get(0), 1, 1);  // replacing an owned item deletes it
        EXPECT_EQ(array.get(1), array.get(0));
        EXPECT_EQ(array.getOwned(1), nullptr);

        // Outside the entries nothing happens.
        auto* stray = new PrimParam<int>(3);
        // One below the first index and one past the last, as the array has two entries.
        for (int32_t index : {-1, 2}) {
            array.adopt(stray, index, 0);
            array.set(stray, index, 0);
            EXPECT_EQ(array.get(index), nullptr);
            EXPECT_EQ(array.getOwned(index), nullptr);
            EXPECT_EQ(array.take(index), nullptr);
        }
        // The array took nothing, not even in mode 0, so the value is still the test's to delete.
        delete stray;
        EXPECT_EQ(ParamArray().get(0), nullptr);
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(ParamArray, TakeHandsOverOnlyOwnedItems) {
    PrimParam<int> borrowed(5);
    auto* owned = new PrimParam<int>(6);
    ParamArray array;
    array.resize(2, 0, false);
    array.adopt(owned, 0, 0);
    array.adopt(&borrowed, 1, 1);
    // The caller becomes the owner and the entry is empty, so the array will not delete the item
    // again.
    std::unique_ptr<TOVapi::Param> taken(array.take(0));
    EXPECT_EQ(taken.get(), owned);
    EXPECT_EQ(array.get(0), nullptr);
    // Null although an item was there: the caller could take it for its own and delete it, and it
    // belongs to someone else.
    EXPECT_EQ(array.take(1), nullptr);
    EXPECT_EQ(array.get(1), nullptr) << "the borrowed item leaves the entry";
    EXPECT_EQ(borrowed.get(), 5);
}

TEST(ParamArray, ResizeKeepsOrDropsEntries) {
    CountingHooks hooks;
    std::vector<int> deleted;
    deleted.reserve(16);  // recording a deletion must not allocate while allocations fail
    // Makes an item that notes its tag in the list when it is deleted, so the tests see which
    // items went and in what order.
    auto tagged = [&deleted](int tag) {
        auto* p = new ScriptedParam(4242);
        p->tag = tag;
        p->deletions = &deleted;
        return p;
    };
    // Lives on the stack, declared before the array so that it outlives it; a 99 in the list would
    // mean the array had deleted it.
    ScriptedParam borrowed(4242);
    borrowed.tag = 99;

    ParamArray array;
    array.resize(5, 0, false);
    for (int i = 0; i < 4; ++i) array.adopt(tagged(i), i);
    array.adopt(&borrowed, 4, 1);

    // The last argument keeps the entries that still fit. The borrowed one at index 4 goes without
    // a deletion, so the list holds only 3 and 2.
    EXPECT_TRUE(array.resize(2, 1, true));
    EXPECT_EQ(deleted, (std::vector<int>{3, 2})) << "owned items beyond the new end, from the last down";
    EXPECT_EQ(array.count(), 2);
    EXPECT_EQ(array.defaultMode(), 1);
    EXPECT_NE(array.getOwned(1), nullptr);

    // Growing moves the kept entries together with their ownership; the new default mode 0 does
    // not change how they are held, and the added entries are empty.
    EXPECT_TRUE(array.resize(4, 0, true));
    EXPECT_NE(array.getOwned(0), nullptr);
    EXPECT_EQ(array.get(2), nullptr);
    EXPECT_EQ(array.get(3), nullptr);

    deleted.clear();
    // Without keeping, even entries that would fit are dropped, here from the first up. When
    // shrinking above, they went from the last down.
    EXPECT_TRUE(array.resize(3, 0, false));
    EXPECT_EQ(deleted, (std::vector<int>{0, 1}));
    EXPECT_EQ(array.count(), 3);
    EXPECT_EQ(array.get(0), nullptr);

    array.adopt(tagged(7), 0);
    hooks.failNext(1);
    // The new entries have to be had before the old ones are touched, otherwise a failure would
    // lose them.
    EXPECT_FALSE(array.resize(10, 1, true));
    EXPECT_EQ(array.count(), 3) << "unchanged when the new entries cannot be had";
    EXPECT_EQ(array.defaultMode(), 0) << "the default mode as well";
    EXPECT_NE(array.get(0), nullptr);
    hooks.failNext(1);
    // Here the old entries are given up before the allocation, so a failure leaves an empty array
    // and not the former one.
    EXPECT_FALSE(array.resize(10, 1, false));
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.defaultMode(), 0);
    // A negative count is taken as 0 and succeeds.
    EXPECT_TRUE(array.resize(-3, 0, false));
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(ParamArray, CopiesCloneOwnedItemsAndShareBorrowedOnes) {
    CountingHooks hooks;
    // Declared outside the block, so it outlives the copies that point to it.
    PrimParam<int> borrowed(2);
    {
        ParamArray original;
        original.resize(3, 1, false);
        original.adopt(new PrimParam<int>(1), 0, 0);
        original.adopt(&borrowed, 1, 1);
        RecordingItems items;
        ParamArray assigned;
        assigned.setItemFactory(&items);
        assigned = original;
        ParamArray constructed(original);
        std::unique_ptr<ParamArray> cloned(original.clone());
        ASSERT_NE(cloned, nullptr);
        EXPECT_TRUE(hooks.allocatedFromSince(0, "ParamArray"));
        // Assignment, copy constructor and clone must agree. An owned item becomes a new object of
        // equal value; a borrowed one stays the same pointer, so its owner has to outlive the
        // copies too.
        for (const ParamArray* copy : {&assigned, &constructed, cloned.get()}) {
            EXPECT_EQ(copy->count(), 3);
            EXPECT_EQ(copy->defaultMode(), 1);
            ASSERT_NE(copy->getOwned(0), nullptr);
            EXPECT_NE(copy->get(0), original.get(0));
            EXPECT_EQ(printed(*copy->get(0)), "1");
            EXPECT_EQ(copy->get(1), &borrowed);
            EXPECT_EQ(copy->getOwned(1), nullptr);
            EXPECT_EQ(copy->get(2), nullptr);
        }
        EXPECT_EQ(assigned.itemFactory(), &items) << "assignment keeps the factory";
        const ParamArray& same = assigned;
        // Clearing the destination first would empty the source along with it; the three entries
        // have to survive.
        assigned = same;
        EXPECT_EQ(assigned.count(), 3);

        // The source may be one of the array's own items: it is copied
        // before the array lets go of it.
        auto* inner = new ParamArray();
        inner->resize(2, 1, false);
        inner->adopt(new PrimParam<int>(4), 0, 0);
        inner->adopt(&borrowed, 1, 1);
        ParamArray outer;
        outer.resize(1, 0, false);
        outer.adopt(inner, 0);
        // The assignment deletes inner, which outer owns, so nothing may be read from it once the
        // old entries go. inner is not to be used after this line.
        outer = *inner;
        EXPECT_EQ(printed(outer), "< # ParamArray w/ 2 entries\n   int 4\n   int 2\n>");
        EXPECT_EQ(outer.defaultMode(), 1);
        EXPECT_EQ(outer.get(1), &borrowed);

        // A copy that runs out of memory is empty, not half made.
        hooks.failAfter(1, 1);
        assigned = original;
        EXPECT_EQ(assigned.count(), 0);
        // The first allocation succeeds and the second fails, in the middle of the copy. What was
        // made by then must be deleted again, which the live count below checks.
        hooks.failAfter(1, 1);
        EXPECT_EQ(original.clone(), nullptr);
    }
    EXPECT_EQ(hooks.live(), 0) << "each owned item deleted once";
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(ParamArray, PrintedForm) {
    ParamArray array;
    array.resize(2, 0, false);
    array.adopt(new PrimParam<int>(5), 0);
    EXPECT_EQ(printed(array), "< # ParamArray w/ 2 entries\n   int 5\n   NULL\n>");
    // Level 2 puts the closing bracket at 6 blanks, three a level, and the entries one level
    // deeper at 9.
    EXPECT_EQ(printed(array, 2), "< # ParamArray w/ 2 entries\n         int 5\n         NULL\n      >")
        << "the header carries no indentation of its own";
    ParamArray outer;
    // Mode 1 borrows the array from the stack; it was declared first and so outlives outer.
    outer.resize(1, 1, false);
    outer.adopt(&array, 0);
    EXPECT_EQ(printed(outer),
              "< # ParamArray w/ 1 entries\n   parray < # ParamArray w/ 2 entries\n      int 5\n      NULL\n   >\n>");
    EXPECT_EQ(nameOf(array.typeName()), "ParamArray");
    EXPECT_EQ(array.typeCode(), 20);
    EXPECT_FALSE(array.readText(nullptr));
}

TOVbase::TransformMatrix turnedTransform() {
    TOVbase::TransformMatrix t;
    // Turning comes before moving, so the offsets 1, 2, 3 stand unrotated in the last column, as
    // in transformForm.
    t.rotateZ(90);
    t.translate(1, 2, 3);
    return t;
}

// Seeds with strings, identifiers and transforms for the fuzz targets of the
// stored forms, made from the forms above (see checkFuzzSeed); each must
// read whole, as a seed that its reader refuses at once leads the fuzzer
// nowhere.
TEST(ParamArray, FuzzSeedsWithStringsAndTransforms) {
    const Bytes wideEuro = bytes({6, 0, 0, 0, 0xff, 2, 0x41, 0, 0xac, 0x20});
    // Gives the stored form of the byte array around the value: its length, the type code and then
    // the value's form.
    auto packed = [](const TOVapi::Param& value) {
        TOVbase::ByteArray block;
        EXPECT_GT(block.pack(&value), 0);
        return writeAtOffset(block).form;
    };
    // In the strings of other widths the length 10 is two marker bytes and two groups of 4. The
    // length 7 leaves 5 bytes for groups of 3, so the second one is a byte short, and the seed
    // still reads whole.
    const struct {
        const char* target;
        const char* name;
        Bytes seed;
    } seeds[] = {
        {"ParamArrayRead", "strings", mixedForm},
        // Widths the writer never uses: 4, and 3 with an incomplete last group.
        {"ParamArrayRead", "strings-width-3-and-4",
         le32(2) + entry(11, bytes({10, 0, 0, 0, 0xff, 4, 0x41, 0, 0, 0, 0xac, 0x20, 0, 0})) +
             entry(11, bytes({7, 0, 0, 0, 0xff, 3, 0x41, 0, 0, 0x42, 0}))},
        {"ParamArrayRead", "strings-old-inside", le32(1) + entry(old, oldForm)},
        // Identifiers: an empty one, one of 20 bytes and one whose stored
        // length is negative.
        {"ParamArrayRead", "identifiers",
         le32(3) + entry(18, le32(0)) + entry(18, le32(20) + Bytes(20, '\x5c')) + entry(18, le32(-2))},
        {"ParamArrayOldRead", "strings", oldForm},
        {"ParamArrayOldRead", "strings-one-code", le32(3) + le32(11) + le32(1) + "a" + wideEuro + le32(0)},
        // The first byte chooses the offset of the form.
        {"ByteArrayRead", "packed-string", bytes({2, 0xaa}) + packed(TLabel(u"A\u20ac"))},
        {"ByteArrayRead", "packed-strings-array", bytes({1}) + packed(*mixedArray())},
        {"ParamArrayRead", "transform", le32(2) + entry(31, transformForm) + entry(6, bytes({7, 0, 0, 0}))},
        {"ByteArrayRead", "packed-transform", bytes({3, 0, 0}) + packed(turnedTransform())},
        // The first byte chooses the offset of the form here too.
        {"TransformMatrixRead", "identity-at-0", doubles({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"TransformMatrixRead", "turned-at-5", bytes({5, 1, 2, 3, 4}) + transformForm},
        {"TransformMatrixRead", "nonfinite-at-2",
         bytes({2, 0x77}) + doubles({-0.0, 1e-310, std::numeric_limits<double>::infinity(), -1e308, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 1})},
    };
    for (const auto& c : seeds) {
        SCOPED_TRACE(c.name);
        const std::string target = c.target;
        std::stringstream in = streamOf(c.seed);
        const bool transform = target == "TransformMatrixRead";
        // Follows the layout of the seed: 2 and aa put the form at offset 2. The identity needs no
        // such prefix, as the lowest byte of the double 1.0 is 0 and means offset 0. Seeds for the
        // two array targets start at 0.
        const int32_t at = target == "ByteArrayRead" || transform ? static_cast<uint8_t>(c.seed[0]) % 8 : 0;
        std::unique_ptr<TOVapi::Param> value;
        if (target == "ByteArrayRead")
            value = std::make_unique<TOVbase::ByteArray>();
        else if (transform)
            value = std::make_unique<TOVbase::TransformMatrix>();
        else
            value = std::make_unique<ParamArray>();
        // The result must cover the rest of the seed. The stored code only separates the old array
        // form from the others.
        EXPECT_EQ(value->read(in, at, target == "ParamArrayOldRead" ? old : current),
                  static_cast<int32_t>(c.seed.size()) - at);
        checkFuzzSeed(c.target, c.name, c.seed);
    }
}

}  // namespace
