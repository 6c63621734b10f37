// The label's data model: construction forms, the pass-by-value forms and
// who owns what, taking and viewing, character access and the numeric and
// time helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "CountingHooks.h"
#include "StringsSupport.h"
#include "TLabel.h"

namespace {

using strings_test::narrowOf;
using strings_test::releaseBuffer;
using strings_test::unitsOf;
using testhost::CountingHooks;

// Each row's factory returns a heap label that the test loop deletes. The text u"<null>" stands
// for a label without a buffer, as opposed to one holding an empty string.
struct ConstructionCase {
    const char* name;
    std::function<TLabel*()> make;
    int encoding;
    bool owned;
    std::u16string text;
};

TEST(LabelModel, ConstructionFormsSetEncodingAndOwnership) {
    // Static storage lets the captureless lambda below name the array, and keeps the text in place
    // for the row that only points at it.
    static const char borrowed[] = "lent";
    const ConstructionCase cases[] = {
        {"default", [] { return new TLabel(); }, 2, true, u"<null>"},
        {"single-byte text", [] { return new TLabel("abc"); }, 1, true, u"abc"},
        {"UTF-16 text", [] { return new TLabel(u"ab\u0410"); }, 2, true, u"ab\u0410"},
        {"reference", [] { return new TLabel(StringRef(u"xy")); }, 2, true, u"xy"},
        {"another label", [] { return new TLabel(TLabel("src")); }, 1, true, u"src"},
        {"host string",
         [] {
             // The host string dies when the lambda returns, so the new label must have its own
             // text by then. The cast selects the constructor for the base type rather than the
             // one for another label.
             TLabel host(u"h");
             return new TLabel(static_cast<const TOVapi::TString&>(host));
         },
         2, true, u"h"},
        {"four fields", [] { return new TLabel(1, const_cast<char*>(borrowed), 0, false); }, 1, false, u"lent"},
        {"assigned without encoding",
         [] {
             // The default label is UTF-16, and an assignment that names no encoding keeps that,
             // so the single-byte "abc" is widened. The constructor given the same text yields
             // encoding 1 instead.
             TLabel* l = new TLabel();
             l->assignNarrow("abc");
             return l;
         },
         2, true, u"abc"},
        // A null text only empties the label, which keeps the default's encoding.
        {"null single-byte text", [] { return new TLabel(static_cast<const char*>(nullptr)); }, 2, true, u"<null>"},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the label and destroyed after its deletion, so the counts cover this row
        // alone, from first allocation to last release.
        CountingHooks hooks;
        TLabel* label = c.make();
        EXPECT_EQ(label->encoding(), c.encoding);
        EXPECT_EQ(label->isOwned(), c.owned);
        EXPECT_EQ(unitsOf(*label), c.text);
        if (!label->data()) {
            EXPECT_EQ(label->capacity(), 0);
        }
        // For the row with the borrowed array, this must leave the text alone; releasing it would
        // show up in foreignReleases.
        delete label;
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

// A view made from a text never copies it and owns nothing.
TEST(LabelModel, ViewsOfTextsCopyNothing) {
    static const char text[] = "borrowed";
    static const char16_t wide[] = u"wide";
    CountingHooks hooks;
    TLabel owner("owner");
    // Read after the owner has made its own buffer, so whatever is counted from here on comes from
    // the views.
    int64_t before = hooks.allocations;
    {
        TLabelArg fromText(text);
        TLabelArg fromWide(wide);
        TLabelArg fromLabel(owner);
        TLabelArg fromRef(StringRef(u"ref"));
        TLabelArg fromHost(static_cast<const TOVapi::TString&>(owner));
        EXPECT_EQ(fromText.data(), text);
        EXPECT_EQ(fromText.encoding(), 1);
        EXPECT_EQ(fromWide.data(), wide);
        EXPECT_EQ(fromWide.encoding(), 2);
        EXPECT_EQ(fromLabel.data(), owner.data());
        EXPECT_EQ(fromHost.data(), owner.data());
        EXPECT_EQ(fromRef.encoding(), 2);
        for (const TLabel* view : {&fromText, &fromWide, &fromLabel, &fromRef, &fromHost}) {
            EXPECT_FALSE(view->isOwned());
            EXPECT_EQ(view->capacity(), 0);
        }
        // Owned is also the state of a label that holds nothing, so isOwned() alone does not tell
        // that there is a buffer to release.
        TLabelArg empty;
        EXPECT_EQ(empty.data(), nullptr);
        EXPECT_EQ(empty.encoding(), 2);
        EXPECT_TRUE(empty.isOwned());
    }
    EXPECT_EQ(hooks.allocations, before);
    // The views are gone by now; had one of them released the borrowed buffer, the owner's text
    // would no longer be there.
    EXPECT_EQ(narrowOf(owner), "owner");
}

// The callee converts its view; the converted buffer is the view's and the
// caller's text survives the view's destruction.
void convertingCallee(TLabelArg view, std::string* seen) { *seen = view.cstr(true); }

// Passing the label by value makes a borrowing view of it. The conversion inside the callee must
// therefore build a second buffer, which dies with the parameter, while the label keeps its
// address, encoding and text.
TEST(LabelModel, ConvertedViewReleasesOnlyItsOwnBuffer) {
    CountingHooks hooks;
    TLabel wide(u"w\u0410");
    const void* text = wide.data();
    std::string seen;
    convertingCallee(wide, &seen);
    // A unit that cannot be kept as it is becomes a backslash, x, four hexadecimal digits and a
    // closing backslash, so U+0410 turns into seven characters after the plain w.
    EXPECT_EQ(seen, "w\\x0410\\");
    EXPECT_EQ(wide.data(), text);
    EXPECT_EQ(unitsOf(wide), u"w\u0410");
    EXPECT_EQ(hooks.live(), 1);  // the label's own buffer
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(LabelModel, CarrierHandsItsBufferToTheAdopter) {
    CountingHooks hooks;
    char* buffer = TLabel::duplicateNarrow("carried", nullptr);
    {
        TLabel receiver;
        receiver.adopt(TLabelPtrArg(buffer));
        // The same address proves that the buffer changed hands without a copy. The carrier must
        // give it up, or both would release it.
        EXPECT_EQ(receiver.data(), buffer);
        EXPECT_TRUE(receiver.isOwned());
        EXPECT_EQ(receiver.encoding(), 1);
        // The carrier brings no size, so an adopted buffer has capacity 0 unless the caller states
        // one.
        EXPECT_EQ(receiver.capacity(), 0);
        EXPECT_EQ(hooks.releases, 0);
        TLabel sized;
        // The capacity counts characters including the terminator: four for "wide" and one more
        // make 5.
        sized.adopt(TLabelPtrArg(TLabel::duplicateWide(u"wide", nullptr)), 5);
        EXPECT_EQ(sized.capacity(), 5);
        EXPECT_EQ(sized.encoding(), 2);
    }
    EXPECT_EQ(hooks.live(), 0);
    // A carrier that nobody adopts releases its buffer.
    { TLabelPtrArg unused(TLabel::duplicateNarrow("lost", nullptr)); }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// An owning label loses its buffer to the carrier and is left empty, while a view has nothing to
// give away, so its text is copied and the view stays as it was.
TEST(LabelModel, CarrierFromALabelTakesOrCopies) {
    CountingHooks hooks;
    TLabel owner("mine");
    const void* buffer = owner.data();
    TLabelPtrArg taken(owner);
    EXPECT_EQ(taken.data(), buffer);
    EXPECT_EQ(owner.data(), nullptr);
    // The emptied label keeps its single-byte encoding here, whereas release() below puts a label
    // back to UTF-16.
    EXPECT_EQ(owner.encoding(), 1);

    static const char lent[] = "lent";
    TLabel view;
    view.refer(lent);
    TLabelPtrArg copied(view);
    EXPECT_NE(copied.data(), lent);
    EXPECT_TRUE(copied.isOwned());
    EXPECT_EQ(narrowOf(copied), "lent");
    EXPECT_EQ(view.data(), lent);

    TLabel host(u"host");
    const void* hostBuffer = host.data();
    // The cast to a non-const host string selects the overload for the base type, which takes an
    // owned buffer in the same way.
    TLabelPtrArg fromHost(static_cast<TOVapi::TString&>(host));
    EXPECT_EQ(fromHost.data(), hostBuffer);
    EXPECT_EQ(host.data(), nullptr);
}

TLabelPtrRet makeResult(const char* text) {
    TLabel built(text);
    built.append("!");
    // The local label is destroyed on return, so its buffer has to move into the result first; a
    // result that merely borrowed it would point at released memory.
    TLabelPtrRet result;
    result.take(built);
    return result;
}

TEST(LabelModel, ReturnedLabelMovesItsBuffer) {
    CountingHooks hooks;
    {
        TLabel receiver(makeResult("done"));
        EXPECT_EQ(narrowOf(receiver), "done!");
        // Read after the first receiver is complete, so the difference below covers only the
        // second makeResult call and the assignment: one allocation for the text and one for
        // appending the "!".
        int64_t allocations = hooks.allocations;
        TLabel second;
        second = makeResult("again");
        EXPECT_EQ(narrowOf(second), "again!");
        // Building costs its allocations; moving into the receiver costs none.
        EXPECT_EQ(hooks.allocations - allocations, 2);
        // One buffer for each of the two receivers; a third would mean that an intermediate object
        // had kept its own.
        EXPECT_EQ(hooks.live(), 2);
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// Assignment from a view and takeFrom() differ in ownership: the first copies the text and leaves
// the view usable, the second moves the view's buffer and empties it.
TEST(LabelModel, CopyOfAViewBorrowsAndTakeFromMoves) {
    CountingHooks hooks;
    TLabel target("old");
    TLabel wide(u"x\u0410");
    TLabelArg view(wide);
    view.convert(1);  // the view now owns a converted buffer
    const void* converted = view.data();
    target = TLabelArg(view);  // a copy of a view borrows: copied
    EXPECT_NE(target.data(), converted);
    EXPECT_EQ(narrowOf(target), "x\\x0410\\");
    // The target already holds a copy from the assignment, which has to be released when the
    // view's buffer replaces it; the live count at the end would reveal a leak.
    target.takeFrom(view);
    EXPECT_EQ(target.data(), converted);
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(unitsOf(wide), u"x\u0410");
    // Both labels are still in scope when the count is read, so they are emptied by hand. The view
    // has nothing left to release after takeFrom().
    target.clear();
    wide.clear();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// Whatever release() returns belongs to the caller. A borrowed text is therefore copied first, an
// owned buffer is handed over at its own address, and an empty label gives null.
TEST(LabelModel, ReleaseHandsOverOrCopies) {
    CountingHooks hooks;
    static const char lent[] = "lent";
    TLabel view;
    view.refer(lent);
    void* copy = view.release();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, lent);
    EXPECT_STREQ(static_cast<char*>(copy), "lent");
    EXPECT_EQ(view.data(), nullptr);
    // After the release the label is back in the default state, UTF-16 and owned, although it had
    // referred to single-byte text.
    EXPECT_EQ(view.encoding(), 2);
    EXPECT_TRUE(view.isOwned());
    releaseBuffer(copy);

    TLabel empty;
    EXPECT_EQ(empty.release(), nullptr);

    TLabel owner(u"own");
    const void* buffer = owner.data();
    void* given = owner.release();
    EXPECT_EQ(given, buffer);
    releaseBuffer(given);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST(LabelModel, TakeNarrowAndWideConvertAndEmpty) {
    CountingHooks hooks;
    TLabel narrow("abc");
    const void* own = narrow.data();
    // The text already has the wanted encoding, so the buffer itself is handed over and no
    // conversion takes place.
    char* taken = narrow.takeNarrow();
    EXPECT_EQ(taken, own);
    EXPECT_EQ(narrow.data(), nullptr);
    releaseBuffer(taken);

    TLabel wide(u"a\u0410");
    // Here the encoding differs, so the caller gets a newly converted buffer and the UTF-16 one
    // must be released, which the live count at the end confirms.
    char* escaped = wide.takeNarrow();
    EXPECT_STREQ(escaped, "a\\x0410\\");
    EXPECT_EQ(wide.data(), nullptr);
    EXPECT_EQ(wide.encoding(), 2);
    releaseBuffer(escaped);

    // Widening keeps the byte's value: 0xe9 becomes U+00E9, and no escape is written in this
    // direction.
    TLabel bytes("\xe9");
    char16_t* widened = bytes.takeWide();
    EXPECT_EQ(std::u16string(widened), u"\u00e9");
    releaseBuffer(widened);

    TLabel empty;
    EXPECT_EQ(empty.takeNarrow(), nullptr);
    EXPECT_EQ(empty.takeWide(), nullptr);

    // Unlike the take methods, which give null for an empty label, the copy is a real buffer with
    // an empty string that the caller must release.
    char* copy = empty.newNarrowCopy();
    EXPECT_STREQ(copy, "");
    releaseBuffer(copy);
    // The temporary label is destroyed at the end of this statement, so the result must be
    // independent of its buffer.
    char16_t* wideCopy = TLabel(u"\u0100").newWideCopy();
    EXPECT_EQ(std::u16string(wideCopy), u"\u0100");
    releaseBuffer(wideCopy);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// The flag decides what an empty label returns: null for false, an empty string for true. For a
// label with text, both calls change the label's own encoding to the one asked for.
TEST(LabelModel, CstrAndWstrConvertInPlace) {
    TLabel empty;
    EXPECT_EQ(empty.cstr(false), nullptr);
    EXPECT_STREQ(empty.cstr(true), "");
    EXPECT_EQ(empty.wstr(false), nullptr);
    EXPECT_EQ(std::u16string(empty.wstr(true)), u"");

    TLabel wide(u"\u00ff\u0041");
    // U+00FF would fit in a byte but is escaped as well, while the plain A passes through
    // unchanged.
    EXPECT_STREQ(wide.cstr(true), "\\x00ff\\A");
    EXPECT_EQ(wide.encoding(), 1);
    // Converting back widens the escape character by character and does not decode it, so the
    // original U+00FF is lost after a round trip.
    EXPECT_EQ(std::u16string(wide.wstr(true)), u"\\x00ff\\A");
    EXPECT_EQ(wide.encoding(), 2);
}

TEST(LabelModel, ConvertBuildsAnOwnedBufferOfTheOldCapacityAtLeast) {
    CountingHooks hooks;
    TLabel label("ab");
    // Makes the capacity larger than the three characters that "ab" needs, so that a conversion
    // sizing its buffer by the text alone would be noticed.
    label.reserve(10, 0, true);
    label.convert(2);
    EXPECT_EQ(label.capacity(), 10);
    EXPECT_EQ(unitsOf(label), u"ab");
    label.convert(7);  // no such encoding
    EXPECT_EQ(label.encoding(), 2);
    TLabel empty;
    // Without a buffer only the encoding changes, and nothing is allocated for the text.
    empty.convert(1);
    EXPECT_EQ(empty.encoding(), 1);
    EXPECT_EQ(empty.data(), nullptr);

    static const char lent[] = "lent";
    TLabel view;
    view.refer(lent);
    view.convert(1);  // same encoding: still a view
    EXPECT_EQ(view.data(), lent);
    // The borrowed bytes cannot serve as UTF-16, so this conversion ends the borrowing and gives
    // the label its own buffer.
    view.convert(2);
    EXPECT_TRUE(view.isOwned());
    EXPECT_EQ(unitsOf(view), u"lent");
}

TEST(LabelModel, SetOwnedCopiesBorrowedText) {
    CountingHooks hooks;
    static const char16_t lent[] = u"lent";
    TLabel view;
    view.refer(lent);
    view.setOwned(true);
    EXPECT_TRUE(view.isOwned());
    EXPECT_NE(view.data(), lent);
    EXPECT_EQ(view.encoding(), 2);
    EXPECT_EQ(unitsOf(view), u"lent");

    // Taking ownership copies only when there is text, so an empty label stays without a buffer.
    TLabel empty;
    empty.setOwned(false);
    empty.setOwned(true);
    EXPECT_EQ(empty.data(), nullptr);

    // The address is kept because free() makes the label forget it, and the buffer must still be
    // released afterwards.
    void* buffer = const_cast<void*>(view.data());
    view.setOwned(false);  // the buffer now belongs to someone else
    EXPECT_FALSE(view.isOwned());
    // A label that does not own its buffer must only drop the pointer; the buffer stays live until
    // the test itself releases it.
    view.free();
    EXPECT_TRUE(hooks.isLive(buffer));
    releaseBuffer(buffer);
    EXPECT_EQ(hooks.live(), 0);
}

TEST(LabelModel, HostStringAssignmentTakesOwnedBuffers) {
    CountingHooks hooks;
    TLabel host(u"host");
    const void* buffer = host.data();
    TLabel label("x");
    // The assignment takes the host string's buffer and leaves that string empty, so the source is
    // changed as well. The capacity is not carried over and reads 0.
    label.assignFromString(&host);
    EXPECT_EQ(label.data(), buffer);
    EXPECT_EQ(label.encoding(), 2);
    EXPECT_EQ(label.capacity(), 0);
    EXPECT_EQ(host.data(), nullptr);

    static const char lent[] = "lent";
    TLabel hostView;
    hostView.refer(lent);
    // The source is only a view this time, so taking its pointer would leave the label with text
    // it cannot release; it makes a copy instead.
    label.assignFromString(&hostView);
    EXPECT_EQ(label.encoding(), 1);
    EXPECT_NE(label.data(), lent);
    EXPECT_EQ(narrowOf(label), "lent");

    // Borrowing replaces the copy made just before, which has to be released here. The following
    // clear() must then leave the static text alone.
    label.viewString(&hostView);
    EXPECT_EQ(label.data(), lent);
    EXPECT_FALSE(label.isOwned());
    label.clear();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// A view of the label's own text cannot borrow: the label keeps its buffer
// or becomes an owned copy, and nothing is released while still in use.
TEST(LabelModel, ViewOfItsOwnTextStaysOwned) {
    CountingHooks hooks;
    TLabel label("hello");
    const void* buffer = label.data();
    label.refer(static_cast<const char*>(label.data()));
    EXPECT_EQ(label.data(), buffer);
    EXPECT_TRUE(label.isOwned());
    // The text from offset 2 lies inside the label's own buffer. An address in the middle of a
    // buffer cannot be released, so the label ends with "llo" as text it owns.
    label.view(label, 2);
    EXPECT_EQ(narrowOf(label), "llo");
    EXPECT_TRUE(label.isOwned());
    label.clear();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

// Offsets are clamped to the text: -3 gives the start, and 100 in a text of six characters gives
// the terminator at offset 6, an empty but valid string.
TEST(LabelModel, ViewFromAnOffset) {
    static const char text[] = "abcdef";
    TLabel label;
    label.view(TLabelArg(text), 2);
    EXPECT_EQ(label.data(), text + 2);
    label.view(TLabelArg(text), -3);
    EXPECT_EQ(label.data(), text);
    label.view(TLabelArg(text), 100);
    EXPECT_EQ(label.data(), text + 6);
    EXPECT_EQ(label.length(), 0);
    TLabel owner("own");
    label.refer(owner);
    // Referring to a label copies its capacity figure too, although the result owns nothing, so a
    // capacity above 0 does not imply ownership.
    EXPECT_EQ(label.capacity(), owner.capacity());
    EXPECT_FALSE(label.isOwned());
}

struct SetCharCase {
    const char* name;
    std::function<void(TLabel&)> make;
    int32_t index;
    uint32_t value;
    std::u16string expected;
};

// A write is ignored unless the index lies before the terminator and the label knows its capacity.
// Values at the top of an encoding's range are replaced by a question mark instead of being
// stored.
TEST(LabelModel, SetCharWritesOnlyInsideAKnownText) {
    static const char lent[] = "view";
    const SetCharCase cases[] = {
        {"owned single-byte", [](TLabel& l) { l.setNarrow("abc"); }, 1, 'X', u"aXc"},
        {"value 255 becomes ?", [](TLabel& l) { l.setNarrow("abc"); }, 0, 255, u"?bc"},
        {"value 253 is kept", [](TLabel& l) { l.setNarrow("abc"); }, 0, 253, u"\u00fdbc"},
        {"UTF-16 65534 becomes ?", [](TLabel& l) { l.setWide(u"abc"); }, 2, 65534, u"ab?"},
        {"UTF-16 unit", [](TLabel& l) { l.setWide(u"abc"); }, 2, 0x410, u"ab\u0410"},
        {"view has no capacity", [](TLabel& l) { l.refer(lent); }, 0, 'X', u"view"},
        {"the terminator stays",
         [](TLabel& l) {
             l.setNarrow("abc");
             // Capacity 10 puts index 3 inside the buffer, so only the check for the terminator
             // can refuse the write. Overwriting it would run the text on into the unset
             // characters behind it.
             l.reserve(10, 0, true);
         },
         3, 'X', u"abc"},
        {"beyond the text",
         [](TLabel& l) {
             l.setNarrow("abc");
             // Index 5 is within the capacity but past the terminator at 3, so the capacity alone
             // is not enough to allow the write.
             l.reserve(10, 0, true);
         },
         5, 'X', u"abc"},
        {"negative index", [](TLabel& l) { l.setNarrow("abc"); }, -1, 'X', u"abc"},
    };
    for (const SetCharCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label;
        c.make(label);
        label.setChar(c.index, c.value);
        EXPECT_EQ(unitsOf(label), c.expected);
    }
}

TEST(LabelModel, CharacterAccess) {
    TLabel bytes("a\xe9");
    EXPECT_EQ(bytes.charAt(0), 'a');
    EXPECT_EQ(bytes.charAt(1), 0xe9u);
    // Index 2 is the terminator and 9 lies beyond it; both read as 0, so a caller cannot tell the
    // end from an index out of range.
    EXPECT_EQ(bytes.charAt(2), 0u);
    EXPECT_EQ(bytes.charAt(9), 0u);
    EXPECT_TRUE(bytes.charEquals(1, -23));  // single-byte characters compare signed
    // Byte 0xe9 is 233 unsigned, which charAt() returns, but 233 - 256 = -23 in the comparison, so
    // a value from charAt() does not match here.
    EXPECT_FALSE(bytes.charEquals(1, 0xe9));
    TLabel wide(u"\u0410");
    EXPECT_EQ(wide.charAt(0), 0x410u);
    EXPECT_TRUE(wide.charEquals(0, 0x410));
    EXPECT_EQ(TLabel().charAt(0), 0u);

    EXPECT_EQ(bytes.bytesPerChar(), 1);
    EXPECT_EQ(wide.bytesPerChar(), 2);
    // The size includes the terminator: (2 + 1) * 1 = 3 for the bytes, (1 + 1) * 2 = 4 for the
    // UTF-16 label, and 0 without a buffer.
    EXPECT_EQ(bytes.byteSize(), 3);
    EXPECT_EQ(wide.byteSize(), 4);
    EXPECT_EQ(TLabel().byteSize(), 0);
    EXPECT_EQ(bytes.bytesNeeded(), 1);
    // The answer depends on the character values and not on the current encoding: U+00FF fits in
    // one byte even in a UTF-16 label, U+0410 does not.
    EXPECT_EQ(TLabel(u"\u00ff").bytesNeeded(), 1);
    EXPECT_EQ(wide.bytesNeeded(), 2);
}

// The UTF-16 length scan reads aligned blocks: every start and length.
TEST(LabelModel, LengthOfUtf16TextAtEveryAlignment) {
    // The furthest terminator is at 8 + 39 = 47, so it stays within the 64 units. Starts 0 to 8
    // step by two bytes and so pass through each position in a 16-byte block.
    char16_t buffer[64];
    for (int start = 0; start < 9; ++start) {
        for (int n = 0; n < 40; ++n) {
            // Refilled each time to remove the previous terminator. The units before the start and
            // after the end are non-zero, so a scan that misses the terminator gives a wrong
            // length.
            std::fill(buffer, buffer + 64, u'x');
            buffer[start + n] = 0;
            TLabel view;
            view.refer(buffer + start);
            ASSERT_EQ(view.length(), n) << start;
        }
    }
    const char16_t* heap = TLabel::duplicateWide(u"abc", nullptr);
    // The temporary label copies the text, so the heap buffer is still the test's to release.
    EXPECT_EQ(TLabel(heap).length(), 3);
    releaseBuffer(const_cast<char16_t*>(heap));
}

TEST(LabelModel, ToUpperMakesTheBufferOwned) {
    static const char lent[] = "mixed Case 1\xe9";
    TLabel label;
    label.refer(lent);
    label.toUpper();
    EXPECT_EQ(narrowOf(label), "MIXED CASE 1\xe9");
    EXPECT_TRUE(label.isOwned());
    // Thirteen characters and the terminator. The change cannot be made in the borrowed array, so
    // the label first gets a buffer of just that size.
    EXPECT_EQ(label.capacity(), 14);
    EXPECT_STREQ(lent, "mixed Case 1\xe9");
    TLabel wide(u"ab\u0430");
    wide.toUpper();
    // Only the ASCII letters change; the Cyrillic small letter stays, as does the byte 0xe9 above.
    EXPECT_EQ(unitsOf(wide), u"AB\u0430");
}

struct NumberCase {
    const char* name;
    std::u16string text;
    int encoding;
    // When false, the call gets a null position and reads from the start; expectedPos then has no
    // bearing on the check.
    bool givePos;
    int32_t pos;
    double expected;
    int32_t expectedPos;
};

// The text starts as UTF-16 and is converted on request. Single-byte rows must stick to ASCII,
// since other characters would arrive as escapes.
TLabel labelOf(const std::u16string& text, int encoding) {
    TLabel label(text.c_str());
    if (encoding == 1) label.convert(1);
    return label;
}

TEST(LabelModel, ToDoubleReadsFromAPosition) {
    // Positions count from the start of the text: "  12.5x" ends at 2 + 4 = 6, and "ab-3e2" read
    // from 2 gives -300 and ends at 6. A negative start counts as 0, and a failed read leaves the
    // position where it was.
    const NumberCase cases[] = {
        {"leading blanks", u"  12.5x", 1, true, 0, 12.5, 6},
        {"from a position", u"ab-3e2", 1, true, 2, -300, 6},
        {"no position", u"7.25", 1, false, 0, 7.25, 0},
        {"at the end", u"12", 1, true, 2, 0, 2},
        {"beyond the end reads nothing", u"12", 1, true, 5, 0, 5},
        {"negative position", u"4", 1, true, -3, 4, 1},
        {"UTF-16", u"  0.5", 2, true, 0, 0.5, 5},
        {"UTF-16 stops at other units", u"1.5\u0410", 2, true, 0, 1.5, 3},
        {"UTF-16 beyond the end", u"1", 2, true, 4, 0, 4},
        {"no number", u"-.", 1, true, 0, 0, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label = labelOf(c.text, c.encoding);
        int32_t pos = c.pos;
        const double value = label.toDouble(c.givePos ? &pos : nullptr);
        EXPECT_DOUBLE_EQ(value, c.expected);
        // Where nothing was read the value is a plain 0, not -0.
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
        EXPECT_EQ(pos, c.givePos ? c.expectedPos : c.pos);
    }
    int32_t pos = 3;
    EXPECT_EQ(TLabel().toDouble(&pos), 0);
    // A label without a buffer reports position -1, unlike a text in which no number was found,
    // where the position stays put.
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(TLabel().toDouble(nullptr), 0);
}

struct LongCase {
    const char* name;
    std::u16string text;
    int encoding;
    int32_t base;
    int32_t pos;
    int32_t expected;
    int32_t expectedPos;
};

TEST(LabelModel, ToLongReadsThirtyTwoBitsOnEveryTarget) {
    // Out-of-range numbers are clamped to 32 bits even where long is wider, and the position still
    // passes the whole number: 11 digits for the first clamped row, 12 characters with the sign.
    // Base 0 reads "010" as octal 8, and base 40 reads nothing.
    const LongCase cases[] = {
        {"decimal", u"42 rest", 1, 10, 0, 42, 2},
        {"clamped above", u"99999999999", 1, 10, 0, INT32_MAX, 11},
        {"clamped below", u"-99999999999", 1, 10, 0, INT32_MIN, 12},
        {"largest", u"2147483647", 1, 10, 0, INT32_MAX, 10},
        {"hexadecimal", u"0x1F", 1, 16, 0, 31, 4},
        {"base from the text", u"010", 1, 0, 0, 8, 3},
        {"from a position", u"id=-12", 1, 10, 3, -12, 6},
        {"beyond the end", u"12", 1, 10, 3, 0, 3},
        {"no digits", u"x", 1, 10, 0, 0, 0},
        {"bad base", u"12", 1, 40, 0, 0, 0},
        {"UTF-16", u"\u0020123\u0410", 2, 10, 0, 123, 4},
        {"UTF-16 clamped", u"4294967296", 2, 10, 0, INT32_MAX, 10},
        // A 0x without hexadecimal digits is the number 0 followed by x.
        {"0x without digits", u"0x", 1, 0, 0, 0, 1},
        {"signed 0x without digits", u" -0xg", 1, 16, 0, 0, 3},
        {"UTF-16 0x without digits", u"0X", 2, 16, 0, 0, 1},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLabel label = labelOf(c.text, c.encoding);
        int32_t pos = c.pos;
        EXPECT_EQ(label.toLong(c.base, &pos), c.expected);
        EXPECT_EQ(pos, c.expectedPos);
    }
    int32_t pos = 0;
    EXPECT_EQ(TLabel().toLong(10, &pos), 0);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(TLabel("77").toLong(10, nullptr), 77);
}

TEST(LabelModel, SetTimeWritesUtc) {
    CountingHooks hooks;
    TLabel label;
    label.setTime(0, 1);
    EXPECT_EQ(narrowOf(label), "01 Jan 1970 00:00:00");
    // The capacity is a fixed 128, not the 21 characters that the text and its terminator take up.
    EXPECT_EQ(label.capacity(), 128);
    EXPECT_EQ(label.encoding(), 1);
    label.setTime(1000000000, 2);
    EXPECT_EQ(unitsOf(label), u"09 Sep 2001 01:46:40");
    EXPECT_EQ(label.encoding(), 2);
    // Times before 1970 as well, on every target.
    label.setTime(-1, 1);
    EXPECT_EQ(narrowOf(label), "31 Dec 1969 23:59:59");
    label.setTime(INT32_MIN, 1);
    EXPECT_EQ(narrowOf(label), "13 Dec 1901 20:45:52");
    label.setTime(INT32_MAX, 1);
    EXPECT_EQ(narrowOf(label), "19 Jan 2038 03:14:07");
    // The year 2000 is a leap year because it divides by 400, so a calendar that skips leap days
    // in all century years would print 01 Mar.
    label.setTime(951825600, 1);
    EXPECT_EQ(narrowOf(label), "29 Feb 2000 12:00:00");
    label.setTime(5, 3);  // no such encoding: unchanged
    EXPECT_EQ(label.encoding(), 1);
    label.clear();
    EXPECT_EQ(hooks.live(), 0);
}

TEST(LabelModel, ParameterIdentityAndClone) {
    TLabel label(u"text");
    EXPECT_EQ(label.typeCode(), 11);
    const TOVapi::TString& name = label.typeName();
    EXPECT_EQ(name.encoding(), 1);
    EXPECT_STREQ(static_cast<const char*>(name.data()), "TLabel");
    // A different, temporary label returns the same address, so the name is one shared object and
    // not a member of the label.
    EXPECT_EQ(&name, &TLabel().typeName());

    // Installed after the label has its buffer, so the live counts below refer to the clone alone.
    CountingHooks hooks;
    TLabel* copy = label.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(hooks.lastAllocation.file, "NO_FILE");
    EXPECT_EQ(hooks.lastAllocation.line, 0);
    EXPECT_EQ(copy->encoding(), 2);
    EXPECT_NE(copy->data(), label.data());
    EXPECT_EQ(unitsOf(*copy), u"text");
    // Deleting through the base pointer must still run the label's destructor, or the text buffer
    // would remain live.
    TOVapi::Param* asParam = copy;
    delete asParam;
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    EXPECT_EQ(hooks.live(), 0);

    // A clone needs two allocations, the object and its text. Each round makes another one fail,
    // and either way the result is null and anything already allocated has been released.
    for (int fail = 0; fail < 2; ++fail) {
        hooks.failAfter(fail, 1);
        EXPECT_EQ(label.clone(), nullptr);
        EXPECT_EQ(hooks.live(), 0);
    }
    hooks.failNext(0);
}

// Stands in for a real creator: it notes which string it was asked to fill and writes a fixed
// text, so the test can tell that the label passed itself on.
class RecordingCreator : public TOVapi::Creator {
public:
    bool queryFlag() override { return false; }
    bool readString(TOVapi::TString* target) override {
        this->target = target;
        target->assignNarrow("read");
        return true;
    }
    TOVapi::TString* target = nullptr;
};

TEST(LabelModel, ReadTextIsTheCreatorsStringRead) {
    RecordingCreator creator;
    TLabel label;
    EXPECT_TRUE(label.readText(&creator));
    EXPECT_EQ(creator.target, &label);
    EXPECT_EQ(narrowOf(label), "read");
    EXPECT_FALSE(label.readText(nullptr));
}

TEST(LabelModel, SecondSixteenBitTypeSharesTheUtf16Buffers) {
    CountingHooks hooks;
    // The final 0 matters for the assignment without a length, which reads up to the terminator;
    // the one with length 2 stops after the second unit.
    const Unit16 units[] = {'a', 0x410, 'c', 0};
    TLabel label;
    label.assignWide16(units);
    EXPECT_EQ(unitsOf(label), u"a\u0410c");
    label.assignWide16(units, 2);
    EXPECT_EQ(unitsOf(label), u"a\u0410");
    const Unit16* data = label.data16();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[1], 0x410);
    TLabel narrow("n");
    // data16() only looks and gives null for single-byte text, whereas wstr16() converts the label
    // in place, which is why its encoding is 2 afterwards.
    EXPECT_EQ(narrow.data16(), nullptr);
    EXPECT_EQ(narrow.wstr16(true)[0], 'n');
    EXPECT_EQ(narrow.encoding(), 2);
    Unit16* copy = label.newWideCopy16();
    EXPECT_EQ(copy[1], 0x410);
    releaseBuffer(copy);
    Unit16* taken = label.takeWide16();
    EXPECT_EQ(taken[0], 'a');
    EXPECT_EQ(label.data(), nullptr);
    releaseBuffer(taken);
    EXPECT_EQ(TLabel().wstr16(true)[0], 0);
    narrow.clear();
    EXPECT_EQ(hooks.live(), 0);
}

// The arguments after the text are the ignore-case flag, the number of characters to compare, with
// -1 for no limit, and the two start offsets. "Hello" sorts before "Help" because l is less than p
// at index 3, and with a limit of 3 the two are equal.
TEST(LabelModel, CompareWithOrdersByCharacterValue) {
    TLabel label("Hello");
    EXPECT_EQ(label.compareWith(StringRef("Hello"), false, -1, 0, 0), 0);
    EXPECT_LT(label.compareWith(StringRef("Help"), false, -1, 0, 0), 0);
    EXPECT_EQ(label.compareWith(StringRef(u"HELLO"), true, -1, 0, 0), 0);
    EXPECT_EQ(label.compareWith(StringRef("xxllo"), false, -1, 2, 2), 0);
    EXPECT_EQ(label.compareWith(StringRef("Help"), false, 3, 0, 0), 0);
    EXPECT_EQ(label.compareWith(StringRef("x"), false, 0, 0, 0), 0);
    EXPECT_GT(label.compareWith(StringRef(), false, -1, 0, 0), 0);
    // A missing text sorts before an empty one, so null and "" are distinct here; two missing
    // texts are equal.
    EXPECT_LT(TLabel().compareWith(StringRef(""), false, -1, 0, 0), 0);
    EXPECT_EQ(TLabel().compareWith(StringRef(), false, -1, 0, 0), 0);
}

TEST(LabelModel, AdoptOfACarrierThatOwnsNothingCopies) {
    CountingHooks hooks;
    static const char lent[] = "lent";
    TLabelPtrArg carrier(TLabel::duplicateNarrow("x", nullptr));
    // Giving up ownership first keeps refer() from releasing the buffer. Its address is saved
    // before refer() replaces it, and the test releases it itself.
    carrier.setOwned(false);
    void* buffer = const_cast<void*>(carrier.data());
    carrier.refer(lent);
    releaseBuffer(buffer);
    TLabel label;
    // A carrier normally hands over its buffer, but this one merely points at the static array, so
    // the label must copy the text to be able to own it.
    label.adopt(std::move(carrier));
    EXPECT_NE(label.data(), lent);
    EXPECT_EQ(narrowOf(label), "lent");
    label.clear();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

}  // namespace
