// The stored forms of guides and proxies: byte-exact writes, reads of every
// truncation and malformed variant, the scene-load registration of a read,
// the id counter after loaded ids, and objects nested in parameter arrays.
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "BrokenBuffer.h"
#include "CountingHooks.h"
#include "ObjectsSupport.h"
#include "ParamArray.h"
#include "RecordingApi.h"
#include "Swizeler.h"
#include "base/values/ValuesSupport.h"

namespace objects_test {
namespace {

using namespace testhost;
using values_test::Bytes;
using values_test::hex;
using values_test::le32;
using Strings = std::vector<std::string>;

// The stored form of a guide or a proxy of that kind.
Bytes formOf(const Kind& kind, int32_t id, double strength) {
    // The form is an entry count followed by the entries, each a type code, a byte length and the
    // item. An int entry takes 4 + 4 + 4 = 12 bytes and a double entry 4 + 4 + 8 = 16, so a
    // guide's form has 4 + 12 + 16 = 32 bytes and a proxy's 4 + 12 = 16. For a proxy the strength
    // is ignored.
    return kind.guide ? le32(2) + intEntry(id) + doubleEntry(strength) : le32(1) + intEntry(id);
}

// The object a read goes into: id 5, a guide's strength 12, and a host
// object that has heard nothing yet (room in its log, so that what it
// records later allocates little).
void prepareTarget(Object& target, Hosts& hosts) {
    // The values differ from the 77 and 37.5 of the forms read later and from a guide's initial
    // strength of 10, so a value that was kept, taken or reset can be told apart. The strength is
    // set before the host object is given, and the log is cleared after it, so neither step shows
    // up as a report.
    target.setId(5);
    if (target.guide()) target.guide()->setStrength(12);
    target.setHost(&hosts);
    hosts.log.clear();
    hosts.log.calls.reserve(4);
}

// What a plain parameter array makes of the same bytes.
int32_t arrayRead(const Bytes& form) {
    TOVbase::ParamArray array;
    std::stringstream in = values_test::streamOf(values_test::filler() + form);
    return array.read(in, values_test::offset, TOVbase::ParamArray::arrayTypeCode);
}

TEST_F(ObjectsTest, StoredFormsAreByteExactAtAnOffsetAndReadBack) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Object written(kind);
        if (kind.guide) written.guide()->setStrength(37.5);
        const uint32_t base = TOVsctInternal::idCounter;
        // The object has no id yet, so this write draws base + 1 from the counter before storing
        // it. The second write below has to give the same bytes, because by then the id is fixed.
        values_test::Written w = values_test::writeAtOffset(*written.param());
        const Bytes expected = formOf(kind, static_cast<int32_t>(base + 1), 37.5);
        EXPECT_EQ(w.result, kind.storedSize);
        EXPECT_EQ(hex(w.form), hex(expected)) << "writing gives an object without an id a fresh one";
        EXPECT_EQ(written.getId(), base + 1);
        EXPECT_EQ(written.param()->size(), kind.storedSize);
        EXPECT_EQ(hex(values_test::writeAtOffset(*written.param()).form), hex(expected)) << "and keeps it";

        Object read(kind);
        EXPECT_EQ(values_test::readAtOffset(*read.param(), expected, kind.code), kind.storedSize);
        EXPECT_EQ(read.getId(), base + 1);
        if (kind.guide) {
            EXPECT_EQ(read.guide()->getStrength(), 37.5);
        }
        // The id read was base + 1, which the counter had already reached, so the read moves
        // nothing and the next fresh id is base + 2.
        Object fresh(kind);
        EXPECT_EQ(fresh.getId(), base + 2) << "a later fresh id comes from the counter as before";

        Object measured(kind);
        EXPECT_EQ(measured.param()->size(), kind.storedSize);
        EXPECT_EQ(measured.getId(), base + 3) << "taking the size gives an id too";
    }
}

TEST_F(ObjectsTest, WritesThatFailReturnTheirCode) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        Object object(kind);
        object.getId();
        {
            CountingHooks hooks;
            hooks.failNext(1);
            std::stringstream out = values_test::streamOf(Bytes());
            EXPECT_EQ(object.param()->write(out, 0), TOVbase::writeFailed) << "no memory for the array's entries";
            EXPECT_TRUE(out.str().empty());
            EXPECT_EQ(hooks.live(), 0);
        }
        // The hooks ended with the block, so here memory is available and it is the stream that
        // refuses the bytes; both causes give the same code.
        BrokenBuffer broken;
        std::iostream out(&broken);
        EXPECT_EQ(object.param()->write(out, 0), TOVbase::writeFailed);
    }
}

TEST_F(ObjectsTest, EveryTruncationIsRefusedAndChangesNothing) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        const Bytes form = formOf(kind, 77, 37.5);
        Hosts hosts;
        Object target(kind);
        prepareTarget(target, hosts);
        CountingHooks hooks;
        // Each length from 0 up to one byte short of the whole form is tried, 0 to 31 for a guide.
        // The same target is used throughout, so a value changed by one cut would still show at
        // the next ones.
        for (std::size_t n = 0; n < form.size(); ++n) {
            SCOPED_TRACE(n);
            const Bytes cut = form.substr(0, n);
            int32_t result = values_test::readAtOffset(*target.param(), cut, kind.code);
            EXPECT_LT(result, 0);
            EXPECT_EQ(result, arrayRead(cut)) << "the array's own code";
            EXPECT_EQ(target.getId(), 5u);
            if (kind.guide) {
                EXPECT_EQ(target.guide()->getStrength(), 12);
            }
        }
        EXPECT_TRUE(hosts.log.calls.empty());
        EXPECT_EQ(hooks.live(), 0);
    }
}

// The result a malformed read gives: the form's length, or the array's own code.
constexpr int32_t wholeForm = std::numeric_limits<int32_t>::max();
constexpr int32_t arrayCode = std::numeric_limits<int32_t>::min();

TEST_F(ObjectsTest, MalformedFormsGiveTheirCodeAndVariantsTheirValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Bytes form;
        int32_t result;   // wholeForm, arrayCode or a code
        bool taken;       // the id 77 (and a strength) was taken
        double strength;  // a guide's strength afterwards, when taken
    };
    // A whole attractor as an entry: its type code, the length 32 and the 32 bytes of its own
    // form. The array can build it, but it is not the int that entry 0 must be.
    const Bytes nestedAttractor = le32(20002) + le32(32) + formOf(kindOf(20002), 9, 1.0);
    // Once the array itself has been read, entry 0 decides: unless it is an int, the result is -11
    // and nothing changes, even for an unsigned int with the same four bytes. Entry 1 need not be
    // a double; a guide then gets 10, not the 12 it had. A double is taken as it is, so 250 stays
    // 250 where setStrength would store 100. Further entries are passed over but count in the
    // result: the form with a third entry gives 4 + 12 + 16 + 12 = 44.
    const Case cases[] = {
        {"no entry", le32(0), -11, false, 0},
        {"entry 0 a double", le32(2) + doubleEntry(77) + doubleEntry(37.5), -11, false, 0},
        {"entry 0 an unsigned int", le32(2) + le32(7) + le32(4) + le32(77) + doubleEntry(37.5), -11, false, 0},
        {"entry 0 a float", le32(1) + floatEntry(77), -11, false, 0},
        {"entry 0 empty", le32(2) + le32(0) + doubleEntry(37.5), -11, false, 0},
        {"entry 0 another guide", le32(1) + nestedAttractor, -11, false, 0},
        {"entry 0 of an unknown kind", le32(1) + le32(4242) + le32(0), -11, false, 0},
        {"a negative count is no entry", le32(-1), -11, false, 0},
        {"a count the stream cannot hold", le32(1000) + intEntry(77), arrayCode, false, 0},
        {"a length past the end", le32(1) + le32(6) + le32(400) + le32(77), arrayCode, false, 0},
        {"one entry only", le32(1) + intEntry(77), wholeForm, true, 10},
        {"entry 1 a float", le32(2) + intEntry(77) + floatEntry(37.5f), wholeForm, true, 10},
        {"entry 1 an int", le32(2) + intEntry(77) + intEntry(37), wholeForm, true, 10},
        {"entry 1 empty", le32(2) + intEntry(77) + le32(0), wholeForm, true, 10},
        {"a third entry", le32(3) + intEntry(77) + doubleEntry(37.5) + intEntry(1), wholeForm, true, 37.5},
        {"strength 250 unclamped", le32(2) + intEntry(77) + doubleEntry(250), wholeForm, true, 250},
        {"strength -3 unclamped", le32(2) + intEntry(77) + doubleEntry(-3), wholeForm, true, -3},
        {"strength NaN", le32(2) + intEntry(77) + doubleEntry(nan), wholeForm, true, nan},
    };
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // The stored type code passed in is not looked at: the old
            // array form's code reads the current form all the same.
            for (int32_t storedCode : {kind.code, TOVbase::ParamArray::oldFormTypeCode}) {
                SCOPED_TRACE(storedCode);
                Hosts hosts;
                Object target(kind);
                prepareTarget(target, hosts);
                // Counted with the target already listed, so the number must be the same after the
                // read. The row with a nested attractor would raise the attractors' list if that
                // item outlived its array.
                const std::size_t listed = liveList(*plugin, kind).size();
                CountingHooks hooks;

                int32_t result = values_test::readAtOffset(*target.param(), c.form, storedCode);

                int32_t expected = c.result == wholeForm   ? static_cast<int32_t>(c.form.size())
                                   : c.result == arrayCode ? arrayRead(c.form)
                                                           : c.result;
                EXPECT_EQ(result, expected);
                if (c.result == arrayCode) {
                    EXPECT_LT(result, 0);
                }
                EXPECT_EQ(target.getId(), c.taken ? 77u : 5u);
                if (kind.guide) {
                    double strength = target.guide()->getStrength();
                    double after = c.taken ? c.strength : 12;
                    if (std::isnan(after))
                        EXPECT_TRUE(std::isnan(strength));
                    else
                        EXPECT_EQ(strength, after);
                    Strings told;
                    // A read that takes its values tells the host object once, from the old 12 to
                    // the new strength, also when the form has no usable strength and the guide
                    // falls back to 10. A refused read tells nothing.
                    if (c.taken) told.push_back(hosts.guide.entry("strengthChanged", 12.0, after));
                    EXPECT_EQ(hosts.log.calls, told);
                } else {
                    EXPECT_TRUE(hosts.log.calls.empty());
                }
                hosts.log.clear();
                EXPECT_EQ(hooks.live(), 0) << "nothing the read made outlives it";
                EXPECT_EQ(liveList(*plugin, kind).size(), listed) << "a nested object leaves with its array";
            }
        }
    }
}

TEST_F(ObjectsTest, ReadsRegisterOnlyInsideASceneLoad) {
    RecordingApi api;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        const Bytes form = formOf(kind, 77, 37.5);
        Object outside(kind);
        // Without a plug-in object a read still takes its values.
        EXPECT_EQ(values_test::readAtOffset(*outside.param(), form, kind.code), kind.storedSize);
        EXPECT_EQ(outside.getId(), 77u);

        auto plugin = makePlugin(api.api());
        EXPECT_EQ(values_test::readAtOffset(*outside.param(), form, kind.code), kind.storedSize);
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "before the load begins";

        plugin->notify(1);
        // notify(1) has begun the load, but the resolver is not there yet: it stays null through a
        // refused read and appears with the first read that succeeds, which then counts as its one
        // registration.
        Object malformed(kind);
        EXPECT_EQ(values_test::readAtOffset(*malformed.param(), le32(1) + doubleEntry(1), kind.code), -11);
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "a refused read registers nothing";
        Object inside(kind);
        EXPECT_EQ(values_test::readAtOffset(*inside.param(), form, kind.code), kind.storedSize);
        ASSERT_NE(plugin->loadResolver(), nullptr);
        EXPECT_EQ(plugin->loadResolver()->registrationCount(), 1u);
        plugin->notify(2);

        // notify(2) has ended the load and taken the resolver away. A read now still succeeds but
        // does not bring a new one into being.
        EXPECT_EQ(values_test::readAtOffset(*outside.param(), form, kind.code), kind.storedSize);
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "after the load has ended";
    }
}

TEST_F(ObjectsTest, LoadedIdsRaiseTheCounterSoThatFreshIdsDiffer) {
    // The stored id is compared as an unsigned number and the counter takes the larger of the two:
    // 1050 lifts it from 1000, 999 leaves it. A stored -1 becomes 0xFFFFFFFF, so the next fresh id
    // passes over 0 and is 1.
    struct Case {
        int32_t stored;
        uint32_t counterAfter;
        uint32_t nextFresh;
    };
    // The counter stands at 1000 before each read.
    const Case cases[] = {
        {1050, 1050, 1051},   {1000, 1000, 1001}, {999, 1000, 1001},
        {1, 1000, 1001},      {0, 1000, 1001},    {std::numeric_limits<int32_t>::min(), 0x80000000u, 0x80000001u},
        {-1, 0xFFFFFFFFu, 1},
    };
    const uint32_t saved = TOVsctInternal::idCounter;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kindTrace(kind));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.stored);
            TOVsctInternal::idCounter = 1000;
            Object loaded(kind);
            ASSERT_EQ(values_test::readAtOffset(*loaded.param(), formOf(kind, c.stored, 5), kind.code),
                      kind.storedSize);
            EXPECT_EQ(TOVsctInternal::idCounter, c.counterAfter);
            // The fresh object asks first. With a stored 0 it gets 1001, and loaded, which has no
            // id yet, gets 1002 when it is asked afterwards.
            Object fresh(kind);
            EXPECT_EQ(fresh.getId(), c.nextFresh);
            if (c.stored == 0)
                EXPECT_EQ(loaded.getId(), c.nextFresh + 1) << "a stored 0 is no id: the object takes a fresh one";
            else
                EXPECT_EQ(loaded.getId(), static_cast<uint32_t>(c.stored));
        }
    }
    TOVsctInternal::idCounter = saved;
}

TEST_F(ObjectsTest, ArraysReadNestedObjectsThroughTheRegistry) {
    RecordingApi api;
    auto plugin = makePlugin(api.api());
    std::vector<std::unique_ptr<Object>> sources;
    TOVbase::ParamArray array;
    ASSERT_TRUE(array.resize(4, 1, false));
    for (int i = 0; i < 4; ++i) {
        sources.push_back(std::make_unique<Object>(kinds[i]));
        if (kinds[i].guide) sources[i]->guide()->setStrength(20.0 + i);
        array.set(sources[i]->param(), i);
    }
    // None of the sources has been asked for an id so far; writing the array gives each one its
    // id, which is how the ids read back can match those of the sources below.
    values_test::Written w = values_test::writeAtOffset(array);
    ASSERT_GT(w.result, 0);

    TOVbase::ParamArray back;
    EXPECT_EQ(values_test::readAtOffset(back, w.form, TOVbase::ParamArray::arrayTypeCode), w.result);
    ASSERT_EQ(back.count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kindTrace(kinds[i]));
        TOVapi::Param* item = back.get(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->typeCode(), kinds[i].code);
        EXPECT_NE(item, sources[i]->param());
        auto* guide = dynamic_cast<TOVscatter::Guide*>(item);
        auto* proxy = dynamic_cast<TOVscatter::Proxy*>(item);
        EXPECT_EQ(guide ? guide->getId() : proxy->getId(), sources[i]->getId());
        if (guide) {
            EXPECT_EQ(guide->getStrength(), 20.0 + i);
        }
        // Two entries leave no room for a third object: putting a source into the array with set()
        // made no listed copy of it.
        EXPECT_EQ(liveList(*plugin, kinds[i]).size(), 2u) << "the source and the item read";
    }
}

}  // namespace
}  // namespace objects_test
