// The plug-in's content template: ordered among its kind and after every
// other provider's template, named, stored and read back (inside and outside
// a scene load), let go by its rule sets until the last one deletes it,
// filled from a host instance's metadata, and used to make host instances.
#include <limits>
#include <memory>
#include <sstream>

#include "BrokenBuffer.h"
#include "CountingHooks.h"
#include "ObjectsSupport.h"
#include "ParamArray.h"
#include "RecordingApi.h"
#include "RecordingMetadata.h"
#include "RuleSet.h"
#include "StubObjects.h"
#include "Swizeler.h"
#include "TemplateTovId.h"
#include "TypesSCT.h"

namespace objects_test {
namespace {

using namespace testhost;
using values_test::Bytes;
using values_test::hex;
using values_test::le32;
using Strings = std::vector<std::string>;

// Turns the byte lists of the example tables into the type that the form helpers and idOf give, so
// both sides of a comparison have the same type.
Bytes bytesOf(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// A name as UTF-8 whatever its encoding; no text is the empty text, as in
// the stored form.
std::string shown(StringRef name) {
    // This test has to come before the encoding test: a default StringRef has no text to walk, and
    // both branches below would follow the null pointer.
    if (!name.text) return std::string();
    if (name.encoding == StringRef::wide) return utf8(name.wideText());
    std::u16string wide;
    // Each narrow byte becomes the code point of the same value, so 0xE9 widens to U+00E9. Reading
    // through unsigned char matters: as a signed char the byte would be negative and widen to
    // 0xFFE9, and the same name in the two encodings would no longer come out equal.
    for (const unsigned char* c = static_cast<const unsigned char*>(name.text); *c; ++c) wide += char16_t(*c);
    return utf8(wide);
}

// The identifier's bytes, for comparisons.
Bytes idOf(TemplateTovId& t) {
    const TOVapi::ID* id = t.getId();
    // A null data pointer stands for an identifier without bytes and is turned into empty Bytes
    // here, so that no string is built from a null pointer. The length is taken from the
    // identifier and not from a terminator, which lets an identifier such as the single byte 0x00
    // be compared whole.
    return id->data() ? Bytes(reinterpret_cast<const char*>(id->data()), std::size_t(id->length())) : Bytes();
}

// The input for one template. The rows are positional: identifier, content name, category name.
// The stored form has the two names the other way round, category before content, so a row cannot
// be copied from one order to the other unchanged.
struct Content {
    std::vector<uint8_t> id;
    StringRef content;
    StringRef category;
};

// Builds a template from a row and leaves its numeric id unassigned until someone asks for it or
// writes the template. The caller owns the result; an example that hands it to a rule set calls
// release() on it, because the rule set then decides when it is deleted.
std::unique_ptr<TemplateTovId> made(const Content& c) {
    auto t = std::make_unique<TemplateTovId>();
    t->setId(RecordingId(c.id));
    t->setContentName(c.content);
    t->setCategoryName(c.category);
    return t;
}

// What a plain parameter array makes of the same bytes.
int32_t arrayRead(const Bytes& form) {
    // Gives the array's own result for a damaged form, so the examples can demand that a template
    // read passes that code on without repeating its value. The filler in front puts the form at
    // the same offset that the read is told to start from.
    TOVbase::ParamArray array;
    std::stringstream in = values_test::streamOf(values_test::filler() + form);
    return array.read(in, values_test::offset, TOVbase::ParamArray::arrayTypeCode);
}

// The registrations of the running load, 0 without a resolver.
std::size_t registered(const TOVsctInternal& plugin) {
    // Two states give 0 here: no resolver exists, or one exists and holds no registration. An
    // example that has to tell them apart looks at loadResolver() itself.
    return plugin.loadResolver() ? plugin.loadResolver()->registrationCount() : 0;
}

const Bytes deadBeef = values_test::bytes({0xDE, 0xAD, 0xBE, 0xEF});

// The form most examples start from: numeric id 77, DE AD BE EF, "Trees",
// "Oak".
Bytes fullForm() { return le32(4) + intEntry(77) + idEntry(deadBeef) + labelEntry("Trees") + labelEntry("Oak"); }

TEST_F(ObjectsTest, TemplatesAreMadeByTheirCodeAsTheirParameterInterface) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    CountingHooks hooks;
    // The factory hands back a Param that the caller owns. Everything specific to templates has to
    // be reached by the dynamic_cast below, which also adjusts the address.
    std::unique_ptr<TOVapi::Param> param(createByTypeCode(TOVscatterCodes::templateTovId));
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(hooks.allocatedFromSince(0, "TypesSCT"));
    auto* t = dynamic_cast<TOVscatter::TemplateTovId*>(param.get());
    ASSERT_NE(t, nullptr);
    // Both pointers are turned into void pointers first, since comparing them as they are would
    // convert one to the other's type and find them equal. Different addresses mean that a
    // reinterpreted Param pointer would not point at the template.
    EXPECT_NE(static_cast<void*>(t), static_cast<void*>(param.get())) << "the parameter part is the second base";
    EXPECT_EQ(values_test::printed(*param), "TemplateTovId");
    EXPECT_FALSE(param->readText(nullptr));
    EXPECT_TRUE(t->isUsable());
    EXPECT_EQ(t->typePrefix().encoding, StringRef::narrow);
    EXPECT_EQ(toText(t->typePrefix()), "TOV");
    EXPECT_EQ(t->contentName().text, nullptr);
    EXPECT_EQ(t->getId()->length(), 0);

    // The counter is static and shared by the whole process, so earlier examples may have moved
    // it. Expected ids are therefore counted from its present value, not from a fixed number.
    const uint32_t base = TOVsctInternal::idCounter;
    EXPECT_EQ(t->getNumericId(), base + 1) << "taken when first asked for";
    EXPECT_EQ(t->getNumericId(), base + 1);
    t->setNumericId(9);
    EXPECT_EQ(t->getNumericId(), 9u);

    // The delete runs through the second base, so it relies on a virtual destructor to reach the
    // whole object and to release the block at its real start.
    param.reset();
    EXPECT_EQ(hooks.live(), 0) << "deleting the parameter part deletes the whole template";
    // With the next allocation refused, the factory has to answer with null and not with an
    // exception or a half-made object.
    hooks.failNext(1);
    EXPECT_EQ(createByTypeCode(TOVscatterCodes::templateTovId), nullptr);
}

TEST_F(ObjectsTest, TemplatesOrderByIdentifierThenContentThenCategory) {
    struct Case {
        const char* what;
        Content a, b;
        int32_t expected;
    };
    // In several rows the later keys point the other way, so that only the rule under test can
    // give the expected sign. In "the shorter identifier first", the bytes 9 against 1 and "Oak"
    // against "Ash" would both give 1; only the lengths, 2 against 3, give -1. In "identifier
    // bytes unsigned", 0x80 read as a signed byte would be -128 and sort first.
    const Case cases[] = {
        {"equal", {{1, 2}, "Oak", "Trees"}, {{1, 2}, "Oak", "Trees"}, 0},
        {"both empty", {{}, StringRef(), StringRef()}, {{}, StringRef(), StringRef()}, 0},
        {"the shorter identifier first", {{9, 9}, "Oak", "Trees"}, {{1, 1, 1}, "Ash", "Trees"}, -1},
        {"identifier bytes unsigned", {{0x7F}, "Oak", "Trees"}, {{0x80}, "Ash", "Ash"}, -1},
        {"then the content name", {{1, 2}, "Ash", "Zebra"}, {{1, 2}, "Oak", "Apes"}, -1},
        {"content names case-sensitive", {{1, 2}, "oak", "Trees"}, {{1, 2}, "Oak", "Trees"}, 1},
        {"a name ahead of its longer form", {{1, 2}, "Oak", "Trees"}, {{1, 2}, "Oaks", "Trees"}, -1},
        {"then the category name", {{1, 2}, "Oak", "Bushes"}, {{1, 2}, "Oak", "Trees"}, -1},
        {"no name and an empty name are one", {{1}, StringRef(), ""}, {{1}, "", StringRef()}, 0},
        {"the same text in both encodings", {{1}, "Oak", u"Trees"}, {{1}, u"Oak", "Trees"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = made(c.a), b = made(c.b);
        EXPECT_EQ(a->compare(b.get()), c.expected);
        // The swapped call must give the exact opposite, which holds the order to be antisymmetric
        // and the results to be exactly -1, 0 or 1. A comparison returning some other positive or
        // negative number would fail here.
        EXPECT_EQ(b->compare(a.get()), -c.expected);
        EXPECT_EQ(a->compare(a.get()), 0);
    }
    auto t = made(cases[0].a);
    RecordingTemplate other(1);
    // Another provider's template sorts before this one whatever either of them contains, and a
    // null pointer is treated the same way.
    EXPECT_EQ(t->compare(&other), 1) << "against another provider's template";
    EXPECT_EQ(t->compare(nullptr), 1);
}

TEST_F(ObjectsTest, EqualTemplatesStayDifferentObjectsAndARuleSetKeepsTheFirst) {
    CallLog log;
    CountingHooks hooks;
    {
        RecordingRuleSetHost host(&log, "host");
        auto* ruleSet = new RuleSet();
        ruleSet->setHostObject(&host);
        // The first template is released from its unique_ptr because the rule set takes it over.
        // The second stays in its unique_ptr: the refused add leaves it with its maker, and
        // releasing it early would leak it.
        auto* first = made({{1, 2}, "Oak", "Trees"}).release();
        auto second = made({{1, 2}, "Oak", "Trees"});
        EXPECT_TRUE(ruleSet->addTemplate(first, 0.5));
        EXPECT_FALSE(ruleSet->addTemplate(second.get(), 0.25));
        EXPECT_TRUE(ruleSet->hasTemplate(second.get())) << "it compares equal to the one held";
        EXPECT_TRUE(second->owners().empty());
        EXPECT_FALSE(second->hasRuleSets());
        // The refusal must be silent as well. The entry looked for carries the second template's
        // address and its own percentage, 0.25, so the report for the first template cannot be
        // mistaken for it.
        EXPECT_EQ(log.count(host.entry("templateAdded", static_cast<TOVscatter::Template*>(second.get()), 0.25)), 0u);

        second.reset();  // its maker deletes it; the rule set is not touched
        EXPECT_EQ(ruleSet->getTemplateCount(), 1);
        EXPECT_EQ(ruleSet->getTemplatePercent(first), 0.5);
        EXPECT_EQ(first->owners(), std::list<TOVscatter::RuleSet*>{ruleSet});
        delete ruleSet;  // and takes the first with it
        // The log was made outside this block and still exists when the live blocks are counted.
        // Assigning an empty vector gives its storage back, where clear() would keep the capacity.
        log.calls = Strings();
    }
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

TEST_F(ObjectsTest, NamesAndIdentifiersAreCopiesOfWhatTheyAreGiven) {
    struct Case {
        const char* what;
        StringRef given;
        const char* name;  // the name afterwards
        int32_t encoding;
    };
    // The "null" in the last row is what toText gives for a name that has no text. It shows that
    // the name is really gone, which the text "old" or an empty text would not.
    const Case cases[] = {
        {"single-byte", StringRef("Oak"), "Oak", StringRef::narrow},
        {"UTF-16", StringRef(u"Eiche \u20AC"), "Eiche \xE2\x82\xAC", StringRef::wide},
        {"another encoding leaves it", StringRef("Elm", 7), "old", StringRef::narrow},
        {"no text empties it", StringRef(), "null", StringRef::narrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemplateTovId t;
        // Both names start from a known text, so a setter that refuses its argument, as with
        // encoding 7, can be told from one that stores it.
        t.setContentName("old");
        t.setCategoryName("old");
        t.setContentName(c.given);
        t.setCategoryName(c.given);
        EXPECT_EQ(toText(t.contentName()), c.name);
        EXPECT_EQ(toText(t.categoryName()), c.name);
        // The encoding and the address are checked only where a new text was stored. In the other
        // rows there is either no text or still the earlier "old", and its address would say
        // nothing about the given text.
        if (c.given.text && std::string(c.name) != "old") {
            EXPECT_EQ(t.contentName().encoding, c.encoding);
            EXPECT_NE(t.contentName().text, c.given.text) << "a copy";
        }
    }

    TemplateTovId t;
    RecordingId given({1, 2, 3});
    t.setId(given);
    TOVapi::ID* own = t.getId();
    EXPECT_EQ(idOf(t), values_test::bytes({1, 2, 3}));
    EXPECT_NE(own->data(), given.data());
    // The source is changed after it was handed over. If the template had kept a pointer to the
    // source's bytes, it would now show the single byte 9.
    given.setBytes("\x09", 1);
    EXPECT_EQ(idOf(t), values_test::bytes({1, 2, 3})) << "the template keeps its own bytes";
    // Setting an empty identifier empties the object in place and does not replace it, so a
    // pointer got from getId() earlier stays usable for as long as the template lives.
    t.setId(TOVbase::IdString());
    EXPECT_EQ(t.getId(), own) << "the template's own identifier, whatever it holds";
    EXPECT_EQ(own->length(), 0);

    t.setId(given);
    const RecordingId longer({4, 5, 6, 7});
    // The hooks start only now, after the template has its one-byte identifier, so the live count
    // covers just the refused setId. The copy has to be obtained before the old bytes are given
    // up; the other order would lose the identifier when memory runs out.
    CountingHooks hooks;
    hooks.failNext(1);
    t.setId(longer);
    EXPECT_EQ(idOf(t), Bytes("\x09")) << "no memory for the copy leaves the identifier as it was";
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(ObjectsTest, CloneCopiesTheContentButNeitherNumericIdNorOwners) {
    CountingHooks hooks;
    {
        auto* ruleSet = new RuleSet();
        auto* t = made({{1, 2, 3}, u"Eiche", "Trees"}).release();
        // The source gets an id of its own, 40, so that a clone that copied it would be noticed.
        // The clone must instead take the counter's next value when it is first asked.
        t->setNumericId(40);
        ASSERT_TRUE(ruleSet->addTemplate(t, 0.5));
        std::unique_ptr<TOVapi::Param> copy(t->clone());
        auto* c = dynamic_cast<TemplateTovId*>(copy.get());
        ASSERT_NE(c, nullptr);
        // compare looks at the identifier and the two names, not at the numeric id or the owners.
        // That is why the clone is equal here although it has no owner, and why those parts are
        // checked separately.
        EXPECT_EQ(c->compare(t), 0);
        EXPECT_EQ(toText(c->contentName()), "Eiche");
        EXPECT_EQ(c->contentName().encoding, StringRef::wide);
        EXPECT_TRUE(c->owners().empty());
        EXPECT_FALSE(c->hasRuleSets());
        const uint32_t next = TOVsctInternal::idCounter + 1;
        EXPECT_EQ(c->getNumericId(), next);

        // Every allocation of the copy refused in turn: a copy or nothing.
        // (No trace inside the counted part: a trace allocates.)
        for (int skip = 0;; ++skip) {
            // Lets skip allocations through and refuses the one after them. If a clone needed
            // three allocations, the rounds with skip 0, 1 and 2 would each hit one, and the round
            // with skip 3 would succeed and end the loop, so the loop needs no fixed count.
            hooks.failAfter(skip, 1);
            std::unique_ptr<TOVapi::Param> attempt(t->clone());
            // No pending failure left means that the refusal was used up inside clone(). A failure
            // still pending means that clone() finished without reaching it.
            bool refused = hooks.pendingFailures() == 0;
            // Withdraws a refusal that was not used, so that it cannot strike a later allocation
            // that has nothing to do with the clone.
            hooks.failNext(0);
            if (!refused) {
                EXPECT_NE(attempt, nullptr) << skip;
                break;
            }
            EXPECT_EQ(attempt, nullptr) << skip;
        }
        // Deleting the rule set also deletes the source template, its only holder being gone. The
        // clone was never added anywhere and is deleted by its own unique_ptr.
        delete ruleSet;
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(ObjectsTest, TheStoredFormIsByteExactAndWritingAssignsTheNumericId) {
    auto t = made({{0xDE, 0xAD, 0xBE, 0xEF}, "Oak", "Trees"});
    const uint32_t base = TOVsctInternal::idCounter;
    values_test::Written w = values_test::writeAtOffset(*t);
    // The form is the entry count followed by numeric id, identifier, category name and content
    // name. The id is expected to be base + 1 because nothing has asked the template for one
    // before the write.
    const Bytes expected = le32(4) + intEntry(static_cast<int32_t>(base + 1)) + idEntry(deadBeef) +
                           labelEntry("Trees") + labelEntry("Oak");
    EXPECT_EQ(hex(w.form), hex(expected));
    EXPECT_EQ(w.result, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(t->size(), w.result);
    EXPECT_EQ(t->getNumericId(), base + 1) << "a new template takes its numeric id when written";
    EXPECT_EQ(hex(values_test::writeAtOffset(*t).form), hex(expected)) << "and keeps it";

    // A template without a numeric id can be measured before it is written. The counter still
    // stands at the id the first template took, so calling size() does not use up a number.
    TemplateTovId measured;
    measured.size();
    EXPECT_EQ(TOVsctInternal::idCounter, base + 1) << "the size alone assigns nothing";
}

TEST_F(ObjectsTest, WhatIsWrittenReadsBackEqual) {
    // The rows cover an empty template, a long identifier, an identifier that is a single zero
    // byte, and names with characters inside and outside the single-byte range. A zero byte would
    // end a terminated string, so it shows that identifiers are stored by length.
    const Content cases[] = {
        {{}, StringRef(), StringRef()},
        {{0xDE, 0xAD, 0xBE, 0xEF}, "Oak", "Trees"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, "", "Trees"},
        {{0x00}, u"Eiche \u20AC", u"B\u00E4ume"},
        {{0xFF}, u"caf\u00E9", "x"},
    };
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Content& c : cases) {
        SCOPED_TRACE(hex(bytesOf(c.id)) + " " + toText(c.content));
        auto written = made(c);
        values_test::Written w = values_test::writeAtOffset(*written);
        ASSERT_GT(w.result, 0);
        EXPECT_EQ(written->size(), w.result);

        TemplateTovId read;
        EXPECT_EQ(values_test::readAtOffset(read, w.form, TOVscatterCodes::templateTovId), w.result);
        EXPECT_EQ(read.compare(written.get()), 0);
        // Equality under compare does not cover the numeric id, so it is checked on its own. The
        // names are compared as text through shown, which accepts a name that comes back in the
        // other encoding or as empty text in place of none.
        EXPECT_EQ(read.getNumericId(), written->getNumericId());
        EXPECT_EQ(shown(read.contentName()), shown(written->contentName()));
        EXPECT_EQ(shown(read.categoryName()), shown(written->categoryName()));
        EXPECT_EQ(idOf(read), bytesOf(c.id));
        // Writing the read template again must give the same bytes, which also catches a loss that
        // the comparisons above would not see.
        EXPECT_EQ(hex(values_test::writeAtOffset(read).form), hex(w.form));
    }
}

// The result a read gives: the form's length, or the array's own code.
constexpr int32_t wholeForm = std::numeric_limits<int32_t>::max();
constexpr int32_t arrayCode = std::numeric_limits<int32_t>::min();

TEST_F(ObjectsTest, ShortAndMalformedFormsInsideALoad) {
    const Bytes id = intEntry(77) + idEntry(deadBeef);
    // An entry made by hand: a type code, the length in bytes, then the bytes themselves. An empty
    // entry, written as le32(0) in the rows below, consists of the code alone.
    const Bytes nestedTemplate = le32(20006) + le32(int32_t(fullForm().size())) + fullForm();
    struct Case {
        const char* what;
        Bytes form;
        int32_t result;  // wholeForm, arrayCode or a code
        // The text "null" and a null pointer differ here. "null" is what toText shows for a name
        // that an accepted read left without text; a null pointer marks a refused read, after
        // which the target must keep what it had.
        const char* category;
        const char* content;  // both null: nothing taken
    };
    // Entries 0 and 1 are required and must be an int and an identifier; otherwise the read gives
    // -11. Entries 2 and 3 are optional: a missing, empty or wrongly typed one leaves that name
    // without text, and anything after them is ignored. A form that the array itself cannot read
    // gives the array's code instead.
    const Case cases[] = {
        {"four entries", fullForm(), wholeForm, "Trees", "Oak"},
        {"two entries read with empty names", le32(2) + id, wholeForm, "null", "null"},
        {"three entries", le32(3) + id + labelEntry("Trees"), wholeForm, "Trees", "null"},
        {"a fifth entry is ignored", le32(5) + id + labelEntry("Trees") + labelEntry("Oak") + intEntry(1), wholeForm,
         "Trees", "Oak"},
        {"entry 2 an int", le32(4) + id + intEntry(3) + labelEntry("Oak"), wholeForm, "null", "Oak"},
        {"entry 2 an identifier", le32(4) + id + idEntry("ab") + labelEntry("Oak"), wholeForm, "null", "Oak"},
        {"entry 3 empty", le32(4) + id + labelEntry("Trees") + le32(0), wholeForm, "Trees", "null"},
        {"no entry", le32(0), -11, nullptr, nullptr},
        {"a negative count", le32(-3), -11, nullptr, nullptr},
        {"entry 0 only", le32(1) + intEntry(77), -11, nullptr, nullptr},
        {"entry 0 a double", le32(2) + doubleEntry(77) + idEntry(deadBeef), -11, nullptr, nullptr},
        {"entry 0 an unsigned int", le32(2) + le32(7) + le32(4) + le32(77) + idEntry(deadBeef), -11, nullptr, nullptr},
        {"entry 0 empty", le32(2) + le32(0) + idEntry(deadBeef), -11, nullptr, nullptr},
        {"entry 1 a label", le32(2) + intEntry(77) + labelEntry("DEADBEEF"), -11, nullptr, nullptr},
        {"entry 1 an int", le32(2) + intEntry(77) + intEntry(4), -11, nullptr, nullptr},
        {"entry 1 empty", le32(4) + intEntry(77) + le32(0) + labelEntry("Trees") + labelEntry("Oak"), -11, nullptr,
         nullptr},
        {"entry 1 another template", le32(2) + intEntry(77) + nestedTemplate, -11, nullptr, nullptr},
        {"entries 0 and 1 swapped", le32(2) + idEntry(deadBeef) + intEntry(77), -11, nullptr, nullptr},
        {"a count the stream cannot hold", le32(1000) + id, arrayCode, nullptr, nullptr},
        {"a length past the end", le32(2) + le32(6) + le32(400) + le32(77), arrayCode, nullptr, nullptr},
    };
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t storedCode : {TOVscatterCodes::templateTovId, TOVbase::ParamArray::oldFormTypeCode}) {
            SCOPED_TRACE(storedCode);
            CountingHooks hooks;
            // Begins a load, and notify(2) below ends it. The hooks were made just before, so
            // anything the plug-in object allocates for this load is part of the live count and
            // has to be gone once the load has ended.
            plugin->notify(1);
            auto target = made({{1, 2}, "old content", "old category"});
            // The target starts with an id and content that differ from those in the forms, so a
            // refused read that changed even one part before it gave up would show.
            target->setNumericId(5);

            const int32_t result = values_test::readAtOffset(*target, c.form, storedCode);

            const bool taken = c.content != nullptr;
            // The two markers are replaced here: wholeForm by the form's length in bytes,
            // arrayCode by what a plain array returns for the same bytes. Any other value in the
            // row is the expected code itself.
            const int32_t expected = c.result == wholeForm   ? static_cast<int32_t>(c.form.size())
                                     : c.result == arrayCode ? arrayRead(c.form)
                                                             : c.result;
            EXPECT_EQ(result, expected);
            if (!taken) {
                EXPECT_LT(result, 0);
            }
            EXPECT_EQ(target->getNumericId(), taken ? 77u : 5u);
            EXPECT_EQ(idOf(*target), taken ? deadBeef : values_test::bytes({1, 2}));
            EXPECT_EQ(toText(target->categoryName()), taken ? c.category : "old category");
            EXPECT_EQ(toText(target->contentName()), taken ? c.content : "old content");
            EXPECT_EQ(registered(*plugin), taken ? 1u : 0u) << "only an accepted read registers";

            // The template is deleted while the load is still running. Its registration has to go
            // with it, or the resolver would be left with a pointer to a deleted template when the
            // load ends.
            target.reset();
            EXPECT_EQ(registered(*plugin), 0u) << "a template that ends during the load leaves it";
            plugin->notify(2);
            EXPECT_EQ(hooks.live(), 0) << "nothing the read made outlives it";
        }
    }
}

TEST_F(ObjectsTest, EveryTruncationIsRefusedChangesNothingAndRegistersNothing) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    const Bytes form = fullForm();
    plugin->notify(1);
    auto target = made({{1, 2}, "old content", "old category"});
    target->setNumericId(5);
    // A second template with the same content as the target. One compare against it after each
    // read shows that identifier and names are untouched; the numeric id is outside compare and
    // gets its own check.
    const auto before = made({{1, 2}, "old content", "old category"});
    {
        CountingHooks hooks;
        // (No trace inside the counted part: a trace allocates.)
        for (std::size_t n = 0; n < form.size(); ++n) {
            // The cuts run from no bytes at all up to one byte short of the whole form. The same
            // target is used throughout, so a change made by one refused read would also show in
            // the later rounds.
            const Bytes cut = form.substr(0, n);
            const int32_t result = values_test::readAtOffset(*target, cut, TOVscatterCodes::templateTovId);
            EXPECT_LT(result, 0) << n;
            EXPECT_EQ(result, arrayRead(cut)) << n << ": the array's own code";
            EXPECT_EQ(target->compare(before.get()), 0) << n;
            EXPECT_EQ(target->getNumericId(), 5u) << n;
        }
        EXPECT_EQ(hooks.live(), 0);
    }
    // The load has begun, yet there is still no resolver: it comes into being with the first
    // registration. A null here is therefore stronger than a count of 0, since it shows that none
    // of the reads registered even for a moment.
    EXPECT_EQ(plugin->loadResolver(), nullptr);
    plugin->notify(2);
}

TEST_F(ObjectsTest, ReadsRegisterOnlyInsideALoadOfTheProcessWidePluginObject) {
    const Bytes form = fullForm();
    TemplateTovId outside;
    EXPECT_EQ(values_test::readAtOffset(outside, form, 0), int32_t(form.size())) << "without a plug-in object";
    EXPECT_EQ(outside.getNumericId(), 77u);

    RecordingApi api;
    auto plugin = makePlugin(api.api());
    EXPECT_EQ(values_test::readAtOffset(outside, form, 0), int32_t(form.size()));
    EXPECT_EQ(plugin->loadResolver(), nullptr) << "before the load begins";
    plugin->notify(1);
    // A second plug-in object, with a load of its own running, does not take the place of the
    // first. The read therefore has two running loads it could register with, and it must choose
    // the first.
    auto other = makePlugin(api.api());
    other->notify(1);
    auto inside = std::make_unique<TemplateTovId>();
    EXPECT_EQ(values_test::readAtOffset(*inside, form, 0), int32_t(form.size()));
    EXPECT_EQ(registered(*plugin), 1u);
    EXPECT_EQ(other->loadResolver(), nullptr) << "reads register with the process-wide plug-in object only";
    inside.reset();
    EXPECT_EQ(registered(*plugin), 0u);
    other->notify(2);
    plugin->notify(2);
    // After the load has ended a read still succeeds with its full length; it just registers
    // nothing. Registration is an addition to reading and not a condition for it.
    EXPECT_EQ(values_test::readAtOffset(outside, form, 0), int32_t(form.size()));
    EXPECT_EQ(plugin->loadResolver(), nullptr) << "after the load has ended";
}

TEST_F(ObjectsTest, LoadedNumericIdsRaiseTheCounterSoThatFreshOnesDiffer) {
    struct Case {
        int32_t stored;
        uint32_t counterAfter;
        uint32_t nextFresh;
    };
    // The counter stands at 1000 before each read.
    const Case cases[] = {
        {1050, 1050, 1051}, {1000, 1000, 1001}, {999, 1000, 1001}, {0, 1000, 1001}, {-1, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The counter is static and keeps what the previous row did to it, so it is put back
        // before each read.
        TOVsctInternal::idCounter = 1000;
        TemplateTovId loaded;
        const Bytes form = le32(2) + intEntry(c.stored) + idEntry(deadBeef);
        ASSERT_EQ(values_test::readAtOffset(loaded, form, 0), int32_t(form.size()));
        EXPECT_EQ(TOVsctInternal::idCounter, c.counterAfter);
        TemplateTovId fresh;
        // The fresh template asks first. A template loaded with a stored 0 still has no id then
        // and takes the following one: with the counter at 1000, fresh gets 1001 and loaded gets
        // 1002.
        EXPECT_EQ(fresh.getNumericId(), c.nextFresh);
        if (c.stored == 0)
            EXPECT_EQ(loaded.getNumericId(), c.nextFresh + 1) << "a stored 0 is no id";
        else
            EXPECT_EQ(loaded.getNumericId(), static_cast<uint32_t>(c.stored));
    }
}

TEST_F(ObjectsTest, TemplateWritesThatFailReturnTheirCode) {
    auto t = made({{1, 2}, "Oak", "Trees"});
    t->getNumericId();
    {
        CountingHooks hooks;
        // The write needs memory for its entries before it has anything to put out. The refusal
        // therefore has to end in the error code with the stream still empty, not with part of a
        // form in it.
        hooks.failNext(1);
        std::stringstream out = values_test::streamOf(Bytes());
        EXPECT_EQ(t->write(out, 0), TOVbase::writeFailed) << "no memory for the array's entries";
        EXPECT_TRUE(out.str().empty());
        EXPECT_EQ(hooks.live(), 0);
    }
    // Here memory is available and it is the stream that fails. Both causes give the same code, so
    // a caller cannot tell them apart by the result.
    BrokenBuffer broken;
    std::iostream out(&broken);
    EXPECT_EQ(t->write(out, 0), TOVbase::writeFailed);
}

// ---- lifecycle

enum class Step {
    // The steps ending in A or B go through that rule set, while clearOwners and destroy act on
    // the template itself. The two foreign steps call the template's owner methods directly with a
    // rule set of another class.
    addA,
    addB,
    removeA,
    removeB,
    clearA,
    clearB,
    destroyA,
    clearOwners,
    destroy,
    addForeign,
    dropForeign
};

TEST_F(ObjectsTest, TheLastRuleSetToLetATemplateGoDeletesIt) {
    using S = Step;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool alive;
        const char* owners;  // the rule sets in both lists, in order
        int heardA, heardB;  // templateRemoved at each rule set's host
    };
    // In "clearOwners after a rule set let it go", removeA leaves B as the holder and A's host
    // hears one removal; clearOwners then takes the template from B, whose host hears one, and
    // deletes it. With no holder, clearOwners deletes nothing. A second add to the same rule set
    // is refused, so one removal is enough to end the template.
    const Case cases[] = {
        {"added to two and removed from one survives", {S::addA, S::addB, S::removeA}, true, "B", 1, 0},
        {"removed from the second is deleted", {S::addA, S::addB, S::removeA, S::removeB}, false, "", 1, 1},
        {"destroyed while two hold it leaves both", {S::addA, S::addB, S::destroy}, false, "", 1, 1},
        {"clearOwners while held by one", {S::addA, S::clearOwners}, false, "", 1, 0},
        {"clearOwners while held by two", {S::addA, S::addB, S::clearOwners}, false, "", 1, 1},
        {"clearOwners while held by none", {S::clearOwners}, true, "", 0, 0},
        {"clearOwners after a rule set let it go", {S::addA, S::addB, S::removeA, S::clearOwners}, false, "", 1, 1},
        {"both rule sets cleared", {S::addB, S::addA, S::clearA, S::clearB}, false, "", 1, 1},
        {"the only holder destroyed, which reports nothing", {S::addA, S::destroyA}, false, "", 0, 0},
        {"added twice to one rule set", {S::addA, S::addA, S::removeA}, false, "", 1, 0},
        {"removed where it is not held", {S::addA, S::removeB}, true, "A", 0, 0},
        {"rule sets of another kind are ignored", {S::addForeign, S::addA, S::dropForeign}, true, "A", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        CountingHooks hooks;
        hooks.setPoisoning(true);
        {
            RecordingRuleSetHost hostA(&log, "A"), hostB(&log, "B");
            RecordingRuleSet foreign(&log, "foreign");
            RuleSet* a = new RuleSet();
            RuleSet* b = new RuleSet();
            a->setHostObject(&hostA);
            b->setHostObject(&hostB);
            TemplateTovId* t = made({{1, 2}, "Oak", "Trees"}).release();
            // A dynamic_cast to void pointer gives the start of the complete object, which is the
            // block the hooks know. It is taken while the template exists, because the cast reads
            // the object and could not be made after a step has deleted it.
            const void* block = dynamic_cast<void*>(t);
            bool alive = true;
            for (Step s : c.steps) {
                switch (s) {
                    case S::addA:
                        a->addTemplate(t, 0.25);
                        break;
                    case S::addB:
                        b->addTemplate(t, 0.5);
                        break;
                    case S::removeA:
                        a->removeTemplate(t);
                        break;
                    case S::removeB:
                        b->removeTemplate(t);
                        break;
                    case S::clearA:
                        a->clearTemplates();
                        break;
                    case S::clearB:
                        b->clearTemplates();
                        break;
                    case S::destroyA:
                        delete a;
                        // Cleared so that the count check below skips this rule set and the later
                        // delete of it does nothing.
                        a = nullptr;
                        break;
                    case S::clearOwners:
                        t->clearOwners();
                        break;
                    case S::destroy:
                        delete t;
                        alive = false;
                        break;
                    case S::addForeign:
                        t->addOwner(&foreign);
                        break;
                    case S::dropForeign:
                        t->removeOwner(&foreign);
                        break;
                }
                // Once the template is gone it is not looked up again, because a later allocation
                // could get the same address and make the block look live.
                if (alive) alive = hooks.isLive(block);
            }
            EXPECT_EQ(alive, c.alive);
            if (alive) {
                std::string owners, links;
                // Rule sets are recognised by address and written down in list order, so "AB" and
                // "BA" would differ and an unexpected rule set would appear as a question mark.
                // Both lists must give the same text, since owners and back-links have to stay in
                // step.
                for (TOVscatter::RuleSet* r : t->owners()) owners += r == a ? "A" : r == b ? "B" : "?";
                for (TOVscatter::RuleSet* r : t->ruleSets()) links += r == a ? "A" : r == b ? "B" : "?";
                EXPECT_EQ(owners, c.owners);
                EXPECT_EQ(links, c.owners);
            }
            // The percentages are those passed when the template was added, 0.25 for A and 0.5 for
            // B. A removal reported with any other percentage would not match and would be counted
            // as missing.
            const std::string removedA = hostA.entry("templateRemoved", static_cast<TOVscatter::Template*>(t), 0.25);
            const std::string removedB = hostB.entry("templateRemoved", static_cast<TOVscatter::Template*>(t), 0.5);
            EXPECT_EQ(log.count(removedA), std::size_t(c.heardA));
            EXPECT_EQ(log.count(removedB), std::size_t(c.heardB));
            if (a) {
                EXPECT_EQ(a->getTemplateCount(), std::string(c.owners).find('A') != std::string::npos ? 1 : 0);
            }
            EXPECT_EQ(b->getTemplateCount(), std::string(c.owners).find('B') != std::string::npos ? 1 : 0);

            // This has to be settled before the rule sets are deleted: if one of them holds the
            // template, the template goes with it and can no longer be asked for its owners.
            const bool owned = alive && !t->owners().empty();
            delete a;
            delete b;
            if (alive) {
                EXPECT_EQ(hooks.isLive(block), !owned) << "the last rule set to end takes it along; one that no "
                                                          "rule set holds stays its maker's";
                // A template that no rule set holds is still the example's to delete, as in the
                // row where clearOwners finds no holder.
                if (!owned) delete t;
            }
            log.calls = Strings();
        }
        hooks.setPoisoning(false);
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0) << "deleted exactly once";
        EXPECT_EQ(hooks.poisonViolations, 0);
    }
}

TEST_F(ObjectsTest, ATemplateWithoutMemoryForItsLinksIsNotTaken) {
    CallLog log;
    CountingHooks hooks;
    {
        RecordingRuleSetHost host(&log, "host");
        auto* ruleSet = new RuleSet();
        ruleSet->setHostObject(&host);
        TemplateTovId* t = made({{1, 2}, "Oak", "Trees"}).release();
        log.calls = Strings();
        // Every allocation of the add refused in turn: the entry, the owner
        // entry, the back-link. Each refusal leaves both sides as they were.
        // (No trace inside the counted part: a trace allocates.)
        for (int skip = 0;; ++skip) {
            hooks.failAfter(skip, 1);
            // The template stays with the caller for as long as the add fails, and the same one is
            // offered again in each round. After the first success the rule set holds it, and
            // deleting the rule set deletes it.
            const bool added = ruleSet->addTemplate(t, 0.5);
            const bool refused = hooks.pendingFailures() == 0;
            hooks.failNext(0);
            if (!refused) {
                EXPECT_TRUE(added) << skip;
                break;
            }
            EXPECT_FALSE(added) << skip;
            // A refusal may come after part of the add is already done. If the back-link is the
            // one refused, the rule set's entry and the owner entry must both be undone, or one
            // side would point to a partner that knows nothing of it.
            EXPECT_EQ(ruleSet->getTemplateCount(), 0) << skip;
            EXPECT_TRUE(t->owners().empty()) << skip;
            EXPECT_FALSE(t->hasRuleSets()) << skip;
            EXPECT_TRUE(log.calls.empty()) << skip << ": nothing is reported";
        }
        EXPECT_EQ(t->owners(), std::list<TOVscatter::RuleSet*>{ruleSet});
        EXPECT_EQ(t->ruleSets(), std::list<TOVscatter::RuleSet*>{ruleSet});
        delete ruleSet;
        log.calls = Strings();
    }
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(ObjectsTest, AHeldTemplateWhoseContentChangedStillLeavesAsItself) {
    struct Case {
        const char* what;
        Content changedTo;  // the second template's content once held
    };
    // The rule set placed the second template by the content it had when added. In the first row
    // its identifier becomes the shorter {0}, so it now belongs before the first template and a
    // search by order misses it. In the second row it compares equal to the first template, so
    // such a search could find and remove the wrong one.
    const Case cases[] = {
        {"to an order no longer found", {{0}, "Zelkova", "Trees"}},
        {"to the first template's content", {{1, 2}, "Ash", "Trees"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        CountingHooks hooks;
        {
            RecordingRuleSetHost host(&log, "host");
            auto* ruleSet = new RuleSet();
            ruleSet->setHostObject(&host);
            TemplateTovId* first = made({{1, 2}, "Ash", "Trees"}).release();
            TemplateTovId* second = made({{1, 2}, "Oak", "Trees"}).release();
            ASSERT_TRUE(ruleSet->addTemplate(first, 0.25));
            ASSERT_TRUE(ruleSet->addTemplate(second, 0.5));
            second->setId(RecordingId(c.changedTo.id));
            second->setContentName(c.changedTo.content);

            // The template ends while it is held, so it has to be taken out by its address and not
            // by its present content. The host must hear of it with the percentage 0.5, the second
            // template's own.
            delete second;
            EXPECT_EQ(log.count(host.entry("templateRemoved", static_cast<TOVscatter::Template*>(second), 0.5)), 1u);
            EXPECT_EQ(ruleSet->getTemplateCount(), 1);
            EXPECT_EQ(ruleSet->getTemplatePercent(first), 0.25) << "the other template stays";
            EXPECT_EQ(first->owners().size(), 1u);
            delete ruleSet;
            log.calls = Strings();
        }
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
}

// ---- the host's content

TEST_F(ObjectsTest, MetadataFillsWhatTheInstanceGivesAndDeletesEveryResultOnce) {
    struct Case {
        const char* what;
        // What the scene answers at each point: an object of the expected class, nothing, or an
        // object of another class. Reading stops at a list or metadata that is not a value; below
        // that, each of the three entries is handled on its own.
        Given list, metadata, category, content, id;
        bool owned = true;
        bool wide = false;
    };
    const Given V = Given::value, M = Given::missing, W = Given::wrongClass;
    const Case cases[] = {
        {"everything", V, V, V, V, V},
        {"strings that own no buffer are copied", V, V, V, V, V, false},
        {"UTF-16 names", V, V, V, V, V, true, true},
        {"no category name", V, V, M, V, V},
        {"no content name", V, V, V, M, V},
        {"no identifier", V, V, V, V, M},
        {"a category name of another class", V, V, W, V, V},
        {"a content name of another class", V, V, V, W, V},
        {"an identifier of another class", V, V, V, V, W},
        {"an empty metadata list", V, V, M, M, M},
        {"no metadata list", V, M, V, V, V},
        {"metadata of another class", V, W, V, V, V},
        {"no parameter list at all", M, V, V, V, V},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingHooks hooks;
        {
            MetadataScene scene;
            scene.list = c.list;
            scene.metadata = c.metadata;
            scene.category = c.category;
            scene.content = c.content;
            scene.id = c.id;
            scene.ownedStrings = c.owned;
            if (c.wide) {
                scene.categoryText = StringRef(u"B\u00E4ume");
                scene.contentText = StringRef(u"Eiche \u20AC");
            }
            auto t = made({{1, 2}, "old content", "old category"});

            t->readMetadata(&scene.instance);

            // The three entries count only if both levels above them were given. In the row
            // without a metadata list, the names and the identifier are marked as available but
            // can never be reached, so the old content must stay.
            const bool listed = c.list == V && c.metadata == V;
            auto given = [&](Given g) { return listed && g == V; };
            EXPECT_EQ(toText(t->categoryName()), given(c.category) ? toText(scene.categoryText) : "old category");
            EXPECT_EQ(toText(t->contentName()), given(c.content) ? toText(scene.contentText) : "old content");
            if (given(c.content)) {
                EXPECT_EQ(t->contentName().encoding, scene.contentText.encoding);
            }
            EXPECT_EQ(idOf(*t), given(c.id) ? bytesOf(scene.idBytes) : values_test::bytes({1, 2}));

            // Each request, and the end of each result right after its use.
            Strings expected = {"instance.getParamList()"};
            if (c.list == V) {
                expected.push_back("list.get(/metadata)");
                // Metadata of another class is still a result the caller owns, so it is deleted
                // without being asked for anything.
                if (c.metadata == W) expected.push_back("metadata.deleted()");
            }
            if (listed) {
                // Builds the calls for one entry. In the row without a content name this gives the
                // category's get, release and deletion, then only a get for the content name, then
                // the identifier's get and deletion. Release is expected just for a string of the
                // right class that owns its buffer; the others are deleted without it.
                auto entry = [&](const char* key, const char* name, Given g, bool isString) {
                    expected.push_back(std::string("metadata.get(") + key + ")");
                    if (g == M) return;
                    if (g == V && isString && c.owned) expected.push_back(std::string(name) + ".release()");
                    expected.push_back(std::string(name) + ".deleted()");
                };
                entry("categoryName", "category", c.category, true);
                entry("contentName", "content", c.content, true);
                entry("id", "id", c.id, false);
                expected.push_back("metadata.deleted()");
            }
            // The parameter list comes last because the metadata was obtained from it. Results are
            // ended in the reverse of the order in which they were got.
            if (c.list == V) expected.push_back("list.deleted()");
            EXPECT_EQ(scene.log.calls, expected);
            scene.log.calls = Strings();
        }
        EXPECT_EQ(hooks.live(), 0);
        EXPECT_EQ(hooks.foreignReleases, 0);
    }
    TemplateTovId t;
    // Without an instance the call returns and leaves the new template without a name.
    t.readMetadata(nullptr);
    EXPECT_EQ(t.contentName().text, nullptr);
}

TEST_F(ObjectsTest, HostInstancesAreBoundToTheTemplatesIdentifier) {
    // The order matters: from "nothing" onwards the host's API is reached, and the check below
    // uses >= to expect the createObject call in exactly those cases.
    enum class Host { noPlugin, noApi, nothing, notAnInstance, instance };
    struct Case {
        const char* what;
        Host host;
    };
    const Case cases[] = {
        {"without a plug-in object", Host::noPlugin},   {"without a host API", Host::noApi},
        {"the host makes nothing", Host::nothing},      {"the host makes something else", Host::notAnInstance},
        {"the host makes an instance", Host::instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        CountingHooks hooks;
        {
            RecordingApi api(&log, "api");
            // Stands in for the host's object factory. The tracked objects report their own
            // deletion in the log, which is how the example sees what becomes of an object that is
            // not an instance.
            api.objectMaker = [&](int32_t) -> TOVapi::BaseObject* {
                if (c.host == Host::notAnInstance) return new Tracked<TOVapi::BaseObject>(log, "other");
                if (c.host == Host::instance) return new Tracked<RecordingInstance>(log, "instance", &log, "instance");
                return nullptr;
            };
            std::unique_ptr<TOVsctInternal> plugin;
            if (c.host != Host::noPlugin) plugin = makePlugin(c.host == Host::noApi ? nullptr : api.api());
            auto t = made({{1, 2, 3}, "Oak", "Trees"});

            std::unique_ptr<TOVapi::Instance> instance(t->createHostInstance());

            EXPECT_EQ(instance != nullptr, c.host == Host::instance);
            Strings expected;
            if (c.host >= Host::nothing) expected.push_back("api.createObject(13)");
            // An object of the wrong class cannot be returned, but it was made for this call, so
            // the template has to delete it before it gives back null.
            if (c.host == Host::notAnInstance) expected.push_back("other.deleted()");
            if (c.host == Host::instance) {
                expected.push_back(CallLog::entry("instance.setContentId", static_cast<TOVapi::ID*>(t->getId())));
                // The instance is handed the address of the template's own identifier and not a
                // copy. The recorded pointer is therefore good only while the template lives.
                EXPECT_EQ(dynamic_cast<RecordingInstance*>(instance.get())->contentId, t->getId());
            }
            EXPECT_EQ(log.calls, expected);
            // The instance is deleted before the log is emptied, because its deletion adds an
            // entry. In the other order that entry would remain and count as live memory after the
            // block.
            instance.reset();
            log.calls = Strings();
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The seeds of the scene objects' fuzz target that hold templates, made from
// the forms checked above (see checkFuzzSeed).
TEST_F(ObjectsTest, TemplateFuzzSeeds) {
    const Bytes wideNames = [] {
        auto t = made({{1, 2, 3}, u"Eiche \u20AC", u"B\u00E4ume"});
        // A fixed id keeps the seed's bytes the same from run to run. Without it the write would
        // take the next value of the shared counter, which depends on the examples that ran
        // before.
        t->setNumericId(12);
        return values_test::writeAtOffset(*t).form;
    }();
    struct Seed {
        const char* name;
        Bytes form;
    };
    const Seed seeds[] = {
        {"template", fullForm()},
        {"template-two-entries", le32(2) + intEntry(77) + idEntry(deadBeef)},
        {"template-wide-names", wideNames},
    };
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.name);
        TemplateTovId t;
        // Each seed has to read to its full length before it is compared with the stored one, so a
        // seed that the reader refuses or reads only in part is noticed here.
        EXPECT_EQ(values_test::readAtOffset(t, s.form, 0), int32_t(s.form.size()));
        values_test::checkFuzzSeed("SceneObjectRead", s.name, s.form);
    }
}

}  // namespace
}  // namespace objects_test
