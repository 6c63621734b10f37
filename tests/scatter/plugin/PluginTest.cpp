/*
 * Tests the entry point TOVgetSCT and the plug-in object it returns against recording host APIs.
 * The first live object asks its host for a factory and a comparator and puts them in a registry
 * shared by the whole process; the last object to go takes them out. Because that registry, the
 * instance count, the process-wide object, the id counter and the memory hooks outlive a single
 * test, the fixture checks or restores much of that state around each one. Later tests follow a
 * scene load through its notifications and check how list entries find, leave or outlive the
 * plug-in object they joined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Attractor.h"
#include "CountingHooks.h"
#include "Focus.h"
#include "Memory.h"
#include "ParamArray.h"
#include "PrimParam.h"
#include "Proxy.h"
#include "RecordingApi.h"
#include "RecordingSceneObjects.h"
#include "RecordingString.h"
#include "Repulsor.h"
#include "RuleSet.h"
#include "StubObjects.h"
#include "Swizeler.h"
#include "TOVsctInternal.h"
#include "TaggedHooks.h"
#include "Types.h"

namespace {

using namespace testhost;
using Strings = std::vector<std::string>;

// Every test starts and ends without a plug-in object and with the hooks it
// found: the process-wide state is shared by all tests of the program.
class PluginTest : public ::testing::Test {
protected:
    // ASSERT rather than EXPECT, because a leftover plug-in object would make a test's first
    // TOVgetSCT a later one that registers nothing, and the failures that followed would say
    // little about their cause.
    void SetUp() override {
        ASSERT_EQ(TOVsctInternal::instanceCount, 0) << "a plug-in object outlived an earlier test";
        ASSERT_EQ(TOVsctInternal::singleton, nullptr);
        // Tests swap these hooks through CountingHooks, through TOVsetMemoryAllocation or by plain
        // assignment, so the pair found here is what TearDown puts back.
        savedAllocate = allocateHook;
        savedRelease = releaseHook;
        RecordingApiEx::factoryCalls.clear();
        // Room in advance, so that the host factory's record is no allocation
        // of the operations that tests count.
        RecordingApiEx::factoryCalls.reserve(64);
        // The counter is static and runs on from test to test; tests compare it with absolute
        // numbers such as 0 and 1.
        RecordingApiEx::comparatorCalls = 0;
    }
    void TearDown() override {
        allocateHook = savedAllocate;
        releaseHook = savedRelease;
        EXPECT_EQ(TOVsctInternal::instanceCount, 0);
    }

    // Whether the registry reaches the host's factory: it builds one code.
    static bool hostFactoryRegistered() {
        // When the host's factory is reached it also adds the code to factoryCalls, so a test that
        // compares that list must not call this helper in between. The unique_ptr frees the object
        // that was built.
        std::unique_ptr<TOVapi::Param> made(TOVbase::Types::createParam(RecordingApiEx::factoryCode));
        return made != nullptr;
    }

    AllocateFunction savedAllocate = nullptr;
    ReleaseFunction savedRelease = nullptr;
};

// The calls an extended host API sees from the first plug-in object, in this order. Comparing the
// whole list also shows that neither function was asked for twice.
const Strings hostFunctions = {"getParamFactory()", "getParamComparator()"};

TEST_F(PluginTest, RegistrationFollowsTheNumberOfLivePluginObjects) {
    // Declared outside the inner block so that live() is read after the plug-in objects, the APIs
    // and the strings are gone.
    CountingHooks hooks;
    {
        RecordingApiEx apiA, apiB, apiC;
        TOVscatter* a = TOVgetSCT(apiA.api());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(TOVsctInternal::singleton, a);
        EXPECT_EQ(apiA.calls(), hostFunctions);
        EXPECT_TRUE(hostFactoryRegistered());

        // The host's comparator stands behind the plug-in's, which answers 0.
        RecordingString s1, s2;
        // The result tells who answered: -1 comes from the host's comparator, while 0 is what
        // remains when no comparator gives an order, as the same call shows after the last delete.
        EXPECT_EQ(TOVbase::Types::compareParams(&s1, &s2), -1);
        EXPECT_EQ(RecordingApiEx::comparatorCalls, 1);

        // With a still alive this is the second object, so it neither replaces the process-wide
        // object nor asks its own host for anything.
        TOVscatter* b = TOVgetSCT(apiB.api());
        EXPECT_EQ(TOVsctInternal::instanceCount, 2);
        EXPECT_EQ(TOVsctInternal::singleton, a);
        EXPECT_TRUE(apiB.calls().empty());

        // Deleting the process-wide object while b lives separates two rules: the singleton is
        // cleared at once and not handed to b, while the registrations depend on the count, which
        // only falls from 2 to 1.
        delete a;
        EXPECT_EQ(TOVsctInternal::singleton, nullptr) << "no process-wide object while only a later one lives";
        EXPECT_EQ(apiA.calls(), hostFunctions) << "nothing is removed while a plug-in object lives";
        EXPECT_TRUE(hostFactoryRegistered());

        // The singleton place is empty, so c takes it although it is not the first live object.
        // Registration looks at the count instead, which b has kept above 0, so c's host is not
        // asked.
        TOVscatter* c = TOVgetSCT(apiC.api());
        EXPECT_EQ(TOVsctInternal::singleton, c);
        EXPECT_TRUE(apiC.calls().empty()) << "the third object registers nothing again";

        delete b;
        EXPECT_EQ(TOVsctInternal::singleton, c);
        EXPECT_TRUE(apiB.calls().empty());
        delete c;
        // The last object removes what the first registered, asking nobody.
        EXPECT_TRUE(apiC.calls().empty());
        EXPECT_EQ(TOVsctInternal::singleton, nullptr);
        EXPECT_FALSE(hostFactoryRegistered());
        EXPECT_EQ(TOVbase::Types::compareParams(&s1, &s2), 0);
    }
    EXPECT_EQ(hooks.live(), 0) << "the registry's chains are released with their last entry";
}

// Builds the four little-endian bytes of a stored integer, lowest byte first: 31000 is 0x7918 and
// gives 18 79 00 00. The cast to unsigned keeps the shift free of sign extension for negative
// values.
std::string le32(int32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

TEST_F(PluginTest, RegistrationsTakeEffectInTheRegistry) {
    // A stored array holding an entry of the host's own kind, then an int.
    const std::string form =
        le32(2) + le32(RecordingApiEx::factoryCode) + le32(3) + "abc" + le32(6) + le32(4) + le32(7);
    // Each call reads the same bytes into a new array through a new stream, so the results differ
    // only by what is registered at that moment.
    auto readArray = [&form] {
        TOVbase::ParamArray array;
        std::stringstream in(form, std::ios::in | std::ios::out | std::ios::binary);
        return array.read(in, 0, TOVbase::ParamArray::arrayTypeCode);
    };
    // The form has 27 bytes: the count (4), the host entry's code, length and "abc" (4 + 4 + 3),
    // then the int's code, length and value (4 + 4 + 4). The stored length is what lets a reader
    // step over an entry whose kind it can't build, so a full skip still consumes all 27.
    const int32_t skipped = static_cast<int32_t>(form.size());
    EXPECT_EQ(readArray(), skipped) << "without a plug-in object the host's kind is unknown and skipped";
    {
        RecordingApiEx api;
        // Declared after the API object and so destroyed before it; the plug-in object never
        // outlives the host API it was made with.
        std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
        // The host's kind is now made by the host's factory (and its strings
        // refuse every binary read): the array reaches the host.
        EXPECT_EQ(readArray(), -11);
        // One call only: the int entry has a kind of the library's own, and the refused read of
        // the first entry has already ended the array.
        EXPECT_EQ(RecordingApiEx::factoryCalls, (std::vector<int32_t>{RecordingApiEx::factoryCode}));

        // The library's own kinds never reach the factories, whoever asks.
        RecordingApiEx::factoryCalls.clear();
        std::unique_ptr<TOVapi::BaseObject> array(plugin->create(TOVbase::ParamArray::arrayTypeCode));
        EXPECT_NE(dynamic_cast<TOVbase::ParamArray*>(array.get()), nullptr);
        std::unique_ptr<TOVapi::Param> number(TOVbase::Types::createParamByName("double"));
        EXPECT_NE(dynamic_cast<PrimParam<double>*>(number.get()), nullptr);
        EXPECT_TRUE(RecordingApiEx::factoryCalls.empty());

        // Values of the library compare by value; other kinds ask the
        // plug-in's comparator (no order) and then the host's.
        PrimParam<int> one(1), two(2);
        // The comparator count stays 0 because the library orders two numbers itself: 2 against 1
        // gives 1 without asking anybody.
        EXPECT_EQ(TOVbase::Types::compareParams(&two, &one), 1);
        EXPECT_EQ(RecordingApiEx::comparatorCalls, 0);
        TOVbase::ParamArray a, b;
        // Two empty arrays have no order of their own in the library, so the question travels down
        // the chain and the host's -1 comes back.
        EXPECT_EQ(TOVbase::Types::compareParams(&a, &b), -1);
        EXPECT_EQ(RecordingApiEx::comparatorCalls, 1);
    }
    EXPECT_EQ(readArray(), skipped) << "the registrations leave with the last plug-in object";
    // Still 1, since the reads after the plug-in object's end compare nothing.
    EXPECT_EQ(RecordingApiEx::comparatorCalls, 1);
}

TEST_F(PluginTest, HostFunctionsOnlyThroughTheExtendedApi) {
    // Three hosts that differ in whether they offer the extended interface. The order of the
    // objects matters: the plain host comes first, so the extended one arrives when the time to
    // register has passed.
    RecordingApi plain;
    RecordingApiEx extended;
    RecordingApiExML both;

    TOVscatter* first = TOVgetSCT(plain.api());
    EXPECT_FALSE(hostFactoryRegistered());
    TOVscatter* second = TOVgetSCT(extended.api());
    EXPECT_TRUE(extended.calls().empty());
    delete first;
    delete second;
    // The plain API registered nothing of the host's, so nothing is removed.
    EXPECT_TRUE(extended.calls().empty());
    EXPECT_TRUE(plain.calls().empty());

    // The count had fallen to 0, so this object is a first one again and its host is asked, now
    // through an API that includes the extended interface.
    TOVscatter* third = TOVgetSCT(both.api());
    EXPECT_TRUE(hostFactoryRegistered());
    delete third;
    EXPECT_FALSE(hostFactoryRegistered());
    EXPECT_EQ(both.calls(), hostFunctions);
}

// Host factories and comparators of their own, to tell the pairs of two
// host API objects apart in the registry.
constexpr int32_t firstHostCode = 31001, secondHostCode = 31002;
// Each factory knows one code and answers null for others, so a code that can be built tells which
// host's factory stands in the registry.
TOVapi::Param* firstFactory(int32_t code) { return code == firstHostCode ? new RecordingString() : nullptr; }
TOVapi::Param* secondFactory(int32_t code) { return code == secondHostCode ? new RecordingString() : nullptr; }
int firstComparisons = 0, secondComparisons = 0;
// Both comparators answer 0, the same as having no comparator at all; only the counters show
// whether one was called.
int32_t firstComparator(const TOVapi::Param*, const TOVapi::Param*) { return ++firstComparisons, 0; }
int32_t secondComparator(const TOVapi::Param*, const TOVapi::Param*) { return ++secondComparisons, 0; }

// An extended host API that gives the pair it is built with, or throws when
// asked for one of them.
class PairApi : public RecordingApiEx {
public:
    PairApi(ParamFactory f, ParamComparator c) : factory(f), comparator(c) {}
    // The base call comes first for its record: the request shows up in calls() even when the
    // function then throws. Its return value is dropped in favour of the pair given at
    // construction.
    ParamFactory getParamFactory() override {
        RecordingApiEx::getParamFactory();
        if (throwsForFactory) throw std::runtime_error("no factory");
        return factory;
    }
    ParamComparator getParamComparator() override {
        RecordingApiEx::getParamComparator();
        // An int, not a std::exception, so only a handler that catches everything stops it. The
        // factory throws a std::runtime_error, which covers the other kind.
        if (throwsForComparator) throw 7;
        return comparator;
    }
    ParamFactory factory;
    ParamComparator comparator;
    bool throwsForFactory = false;
    bool throwsForComparator = false;
};

// Like the fixture's check, but for a code of the caller's choice, and the built object is freed
// on return.
bool builds(int32_t code) {
    std::unique_ptr<TOVapi::Param> made(TOVbase::Types::createParam(code));
    return made != nullptr;
}

// The registrations stand as the first plug-in object made them, whichever
// host API the last one holds.
TEST_F(PluginTest, TheLastObjectRemovesThePairTheFirstRegistered) {
    CountingHooks hooks;
    {
        PairApi apiA(firstFactory, firstComparator), apiB(secondFactory, secondComparator);
        // a registers firstFactory and firstComparator; b, made second, holds an API with the
        // other pair. Deleting a before b means that the object doing the removal is not the one
        // that registered. If it asked its own host for the pair, secondFactory would be looked up
        // in vain and firstFactory would stay.
        TOVscatter* a = TOVgetSCT(apiA.api());
        TOVscatter* b = TOVgetSCT(apiB.api());
        EXPECT_TRUE(builds(firstHostCode));
        EXPECT_FALSE(builds(secondHostCode)) << "only the first object's host registers";
        delete a;
        delete b;
        EXPECT_FALSE(builds(firstHostCode)) << "the first object's pair leaves with the last object";
        // The counters are plain globals that the fixture does not reset, so this one is set to 0
        // just before the comparison it has to witness.
        firstComparisons = 0;
        RecordingString s1, s2;
        EXPECT_EQ(TOVbase::Types::compareParams(&s1, &s2), 0);
        EXPECT_EQ(firstComparisons, 0);
        EXPECT_EQ(secondComparisons, 0);
        EXPECT_TRUE(apiB.calls().empty());
    }
    EXPECT_EQ(hooks.live(), 0) << "no chain is left behind";
}

// A null function would stand in the chain as its end.
TEST_F(PluginTest, NullHostFunctionsAreNotRegistered) {
    CountingHooks hooks;
    {
        PairApi nulls(nullptr, nullptr);
        std::unique_ptr<TOVscatter> plugin(TOVgetSCT(nulls.api()));
        // The host was asked for both functions; it is the null answers that are left out.
        EXPECT_EQ(nulls.calls(), hostFunctions);
        // The plug-in's own kinds are built, and nothing stands in for the host.
        EXPECT_EQ(TOVbase::Types::createParam(RecordingApiEx::factoryCode), nullptr);
        // If a null had been stored, the walk along the chain would stop there and a factory added
        // behind it would never be asked. Building the host's code after this call shows that the
        // chain is still whole.
        TOVbase::Types::registerFactory(RecordingApiEx::hostFactory, true);
        EXPECT_TRUE(hostFactoryRegistered()) << "a factory registered later is reached";
        // The test made this registration itself, so it also takes it back; otherwise the entry
        // would stay in the chain and live() would not return to 0.
        TOVbase::Types::registerFactory(RecordingApiEx::hostFactory, false);
    }
    EXPECT_EQ(hooks.live(), 0);
}

// A host that throws while a new object asks for its functions gets no
// object, and the process-wide state is as it was: the next object joins a
// sound chain of live objects and registers afresh.
TEST_F(PluginTest, HostThatThrowsWhenAskedGetsNoObject) {
    // The two runs stop at different points. When the comparator throws, the factory has already
    // been handed over, so the check that firstHostCode can't be built shows that no half of the
    // pair stays registered.
    for (bool inFactory : {true, false}) {
        SCOPED_TRACE(inFactory ? "getParamFactory throws" : "getParamComparator throws");
        CountingHooks hooks;
        {
            PairApi throwing(firstFactory, firstComparator);
            throwing.throwsForFactory = inFactory;
            throwing.throwsForComparator = !inFactory;
            EXPECT_EQ(TOVgetSCT(throwing.api()), nullptr);
            // The failed object must not be counted or stay behind as the singleton: with a count
            // of 1 the next object would take itself for a second one and register nothing.
            EXPECT_EQ(TOVsctInternal::instanceCount, 0);
            EXPECT_EQ(TOVsctInternal::singleton, nullptr);
            EXPECT_FALSE(builds(firstHostCode));
        }
        EXPECT_EQ(hooks.live(), 0) << "the object's block is given back";
        {
            PairApi sound(secondFactory, secondComparator);
            TOVscatter* first = TOVgetSCT(sound.api());
            // A second object from the same host links into the chain of live objects, which would
            // show a leftover link to the failed one; findLive then has to walk that chain to its
            // entry.
            TOVscatter* second = TOVgetSCT(sound.api());
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(TOVsctInternal::singleton, first);
            EXPECT_TRUE(builds(secondHostCode));
            // A list entry finds its owner through the chain of live objects.
            EXPECT_EQ(TOVsctInternal::findLive(static_cast<TOVsctInternal*>(second)->generation()), second);
            delete first;
            delete second;
            EXPECT_FALSE(builds(secondHostCode));
        }
        EXPECT_EQ(hooks.live(), 0);
    }
}

// Host strings, listeners, scene objects and factories that throw: nothing
// leaves the plug-in object's operations.
class ThrowingString : public RecordingString {
public:
    // Only assignRef throws, so the string can still be built and filled in other ways; getInfo
    // reaches this override when it hands over the product name.
    void assignRef(StringRef) override { throw 1; }
};

// Records the call before throwing, so that the log proves the begin was reached.
class ThrowingListener : public RecordingListener {
public:
    using RecordingListener::RecordingListener;
    bool throwsAtBegin = false;
    void depopulateBegin(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) override {
        RecordingListener::depopulateBegin(proxies, count, flag);
        if (throwsAtBegin) throw 2;
    }
};

// Throws only after the base class has recorded the call, so the log shows how far the batch came.
class ThrowingProxyHost : public RecordingProxyHost {
public:
    using RecordingProxyHost::RecordingProxyHost;
    void clearContent(bool flag) override {
        RecordingProxyHost::clearContent(flag);
        throw 3;
    }
};

// Throws for any code, so a create call that gets as far as the host's factory meets the
// exception.
TOVapi::Param* throwingFactory(int32_t) { throw 4; }

TEST_F(PluginTest, NoExceptionFromTheHostLeavesTheOperations) {
    // The null comparator is not registered, which leaves the throwing factory as the host's only
    // entry.
    PairApi api(throwingFactory, nullptr);
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    ASSERT_NE(plugin, nullptr);

    ThrowingString product;
    RecordingString extra;
    extra.assignNarrow("old");
    EXPECT_NO_THROW(plugin->getInfo(&product, nullptr, nullptr, &extra));

    // The exception becomes the ordinary answer for a code that can't be built, a null pointer.
    EXPECT_NO_THROW(EXPECT_EQ(plugin->create(4242), nullptr));

    for (bool atBegin : {true, false}) {
        SCOPED_TRACE(atBegin ? "the listener throws at the begin" : "a host object throws");
        CallLog log;
        ThrowingListener listener(&log, "listener");
        listener.throwsAtBegin = atBegin;
        ThrowingProxyHost first(&log, "first");
        RecordingProxyHost second(&log, "second");
        StubProxy withFirst, withSecond;
        withFirst.host = &first;
        withSecond.host = &second;
        TOVscatter::Proxy* array[] = {&withFirst, &withSecond};
        plugin->setHostListener(&listener);
        EXPECT_NO_THROW(plugin->depopulate(array, 2, true));
        // A batch that began is ended; one whose begin failed is not.
        Strings expected = {listener.entry("depopulateBegin", 2, true)};
        // When clearContent throws, the rest of the batch is dropped: the second proxy's host is
        // never asked isValid(), yet the end call still follows so that the listener sees a
        // matched pair. When the begin throws, no proxy is touched and the log keeps its single
        // entry.
        if (!atBegin)
            expected.insert(expected.end(),
                            {"first.isValid()", first.entry("clearContent", true), "listener.depopulateEnd()"});
        EXPECT_EQ(log.calls, expected);
    }
    // The listener was a local of the loop and is gone, while the plug-in object still holds its
    // address; clearing it keeps the pointer from dangling.
    plugin->setHostListener(nullptr);
}

TEST_F(PluginTest, PluginObjectComesFromTheHooksWithItsSourceName) {
    CountingHooks hooks;
    {
        RecordingApi api;
        TOVscatter* first = TOVgetSCT(api.api());
        ASSERT_NE(first, nullptr);
        // Searches all allocations from the start instead of looking at the last one, because the
        // first object's registrations allocate registry entries as well.
        EXPECT_TRUE(hooks.allocatedFromSince(0, "TOVsctInternal"));
        // A later object registers nothing: its own block is the only allocation.
        int64_t before = hooks.allocations;
        TOVscatter* second = TOVgetSCT(api.api());
        EXPECT_EQ(hooks.allocations, before + 1);
        EXPECT_STREQ(hooks.lastAllocation.file, "TOVsctInternal");
        EXPECT_GT(hooks.lastAllocation.line, 0);
        delete second;
        EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
        EXPECT_EQ(hooks.lastRelease.line, 0);

        // A refused block gives a null result and no exception. The count stays at 1 for the
        // object that still lives, and that one can be deleted as usual.
        hooks.failNext(1);
        EXPECT_EQ(TOVgetSCT(api.api()), nullptr);
        EXPECT_EQ(TOVsctInternal::instanceCount, 1);
        delete first;
    }
    EXPECT_EQ(hooks.live(), 0);
}

using Hooks1 = TaggedHooks<1>;
using Hooks2 = TaggedHooks<2>;

// One row of the table below: the pair passed in and the pair that must be installed afterwards. A
// null argument stands for the default hook, each of the two judged by itself.
struct HookCase {
    const char* name;
    AllocateFunction allocate;
    ReleaseFunction release;
    AllocateFunction expectedAllocate;
    ReleaseFunction expectedRelease;
};

TEST_F(PluginTest, MemoryAllocationWithoutPluginObjectReplacesBothHooks) {
    const HookCase cases[] = {
        {"both null", nullptr, nullptr, defaultAllocate, defaultRelease},
        {"both given", Hooks1::allocate, Hooks2::release, Hooks1::allocate, Hooks2::release},
        {"null allocate", nullptr, Hooks1::release, defaultAllocate, Hooks1::release},
        {"null release", Hooks1::allocate, nullptr, Hooks1::allocate, defaultRelease},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the Hooks2 pair, so a null argument that merely left the current
        // hook in place would show up as Hooks2 instead of the default.
        allocateHook = Hooks2::allocate;
        releaseHook = Hooks2::release;
        TOVsetMemoryAllocation(c.allocate, c.release);
        EXPECT_EQ(allocateHook, c.expectedAllocate);
        EXPECT_EQ(releaseHook, c.expectedRelease);
    }
}

TEST_F(PluginTest, MemoryAllocationOnlyWhileThereIsNoProcessWideObject) {
    RecordingApi api;
    TOVsetMemoryAllocation(Hooks1::allocate, Hooks1::release);
    // The counters of TaggedHooks are static and shared by the tests that use them, so they are
    // cleared right before the allocation that is to be counted.
    Hooks1::reset();
    TOVscatter* first = TOVgetSCT(api.api());
    EXPECT_GT(Hooks1::allocations, 0) << "the plug-in object comes from the installed hooks";

    // The call reports nothing when it is ignored; a caller learns it only from the hooks, which
    // keep both their values.
    TOVsetMemoryAllocation(Hooks2::allocate, Hooks2::release);
    EXPECT_EQ(allocateHook, Hooks1::allocate) << "ignored while the process-wide object lives";
    EXPECT_EQ(releaseHook, Hooks1::release);
    TOVsetMemoryAllocation(nullptr, nullptr);
    EXPECT_EQ(allocateHook, Hooks1::allocate);

    // Made under Hooks1 and kept alive past the change of hooks, so that its block later meets a
    // different release function.
    TOVscatter* second = TOVgetSCT(api.api());
    delete first;
    // The other plug-in object still lives; the call takes effect all the same.
    TOVsetMemoryAllocation(Hooks2::allocate, Hooks2::release);
    EXPECT_EQ(allocateHook, Hooks2::allocate);
    EXPECT_EQ(releaseHook, Hooks2::release);

    // The singleton place was empty after the first object's end, so this one fills it and blocks
    // further changes, although the second object is older.
    TOVscatter* third = TOVgetSCT(api.api());
    TOVsetMemoryAllocation(nullptr, nullptr);
    EXPECT_EQ(allocateHook, Hooks2::allocate) << "the third object is the process-wide one";
    Hooks1::reset();
    Hooks2::reset();
    // This block came from Hooks1::allocate and goes to Hooks2::release. A host that changes the
    // hooks while a plug-in object lives therefore needs a release function that accepts blocks
    // from the earlier allocator.
    delete second;  // made under the first pair
    delete third;
    EXPECT_EQ(Hooks1::releases, 0) << "each block goes to the release hook current at its release";
    EXPECT_GT(Hooks2::releases, 1);
    TOVsetMemoryAllocation(nullptr, nullptr);
    EXPECT_EQ(allocateHook, defaultAllocate);
    EXPECT_EQ(releaseHook, defaultRelease);
}

// Checks the shape of the id text, not its value. Twenty bytes are 160 bits, which make 32 digits
// of 5 bits; with the prefix "20" and a dash before each group of four that gives 2 + 8 * 5 = 42
// characters.
TEST_F(PluginTest, IdentifierIsTheLiteralOfTwentyBytes) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    StringRef id = plugin->getId();
    ASSERT_EQ(id.encoding, StringRef::narrow);
    ASSERT_NE(id.narrowText(), nullptr);
    const std::string text = id.narrowText();
    ASSERT_EQ(text.size(), 42u);
    EXPECT_EQ(text.substr(0, 2), "20");
    // Exactly 32 symbols, one for each 5-bit value; the letters I, O, Y and Z are not among them.
    const std::string digits = "0123456789ABCDEFGHJKLMNPQRSTUVWX";
    for (std::size_t i = 2; i < text.size(); ++i) {
        // Groups start at index 2 and are five characters long, so dashes stand at 2, 7, 12 and so
        // on up to 37, and digits fill the places between.
        if ((i - 2) % 5 == 0)
            EXPECT_EQ(text[i], '-') << "at " << i;
        else
            EXPECT_NE(digits.find(text[i]), std::string::npos) << "at " << i;
    }
    EXPECT_EQ(plugin->getId().text, id.text) << "constant text, never the caller's to free";
}

TEST_F(PluginTest, InfoFillsTheGivenStringsInOrder) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    // Each of the four strings is optional; a call with none of them has nothing to fill and must
    // simply return.
    plugin->getInfo(nullptr, nullptr, nullptr, nullptr);

    CallLog log;
    RecordingString product(&log, "product"), version(&log, "version"), notice(&log, "notice"), extra(&log, "extra");
    extra.assignNarrow("old");
    // Drops the record of the assignNarrow("old") above, so that the log holds getInfo's calls
    // alone.
    log.clear();
    plugin->getInfo(&product, &version, &notice, &extra);
    // The fourth string is set to null and not to an empty text. It held "old" before, which shows
    // that getInfo overwrites it instead of leaving it alone.
    EXPECT_EQ(log.calls, (Strings{"product.assignRef(TOV Scatter API)", "version.assignRef(1.0.7.0)",
                                  "notice.assignRef(" + notice.text() + ")", "extra.assignNarrow(null)"}));
    EXPECT_EQ(product.text(), "TOV Scatter API");
    EXPECT_EQ(version.text(), "1.0.7.0");
    // The expected call above is built from the notice's own text and would also match an empty
    // one, so this check is needed beside it.
    EXPECT_FALSE(notice.text().empty());
    EXPECT_TRUE(extra.isNull());

    RecordingString onlyExtra;
    onlyExtra.assignNarrow("old");
    plugin->getInfo(nullptr, nullptr, nullptr, &onlyExtra);
    EXPECT_TRUE(onlyExtra.isNull());
}

TEST_F(PluginTest, ListenerIsStoredWithoutACall) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    // The listener lives on the test's stack: the plug-in object keeps just the pointer, and the
    // host has to keep the listener alive while it is set.
    RecordingListener listener;
    EXPECT_EQ(plugin->getHostListener(), nullptr);
    plugin->setHostListener(&listener);
    EXPECT_EQ(plugin->getHostListener(), &listener);
    EXPECT_TRUE(listener.calls().empty());
    plugin->setHostListener(nullptr);
    EXPECT_EQ(plugin->getHostListener(), nullptr);
}

TEST_F(PluginTest, DepopulateWithoutProxiesMakesNoCall) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    RecordingListener listener;
    plugin->setHostListener(&listener);
    RecordingProxyHost host;
    StubProxy proxy;
    proxy.host = &host;
    TOVscatter::Proxy* array[] = {&proxy};
    // A null array with a positive count, then a valid array with a count of zero and a negative
    // one. None of them counts as a batch, so the listener gets no begin and the valid proxy is
    // left alone.
    plugin->depopulate(nullptr, 1, true);
    plugin->depopulate(array, 0, true);
    plugin->depopulate(array, -3, true);
    EXPECT_TRUE(listener.calls().empty());
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(PluginTest, DepopulateClearsOnlyValidProxiesBetweenOneBeginAndEnd) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    for (bool flag : {true, false}) {
        // The run without a listener comes second, so each pass of the outer loop ends with a null
        // listener and the plug-in object keeps no pointer to a local that is gone.
        for (bool withListener : {true, false}) {
            SCOPED_TRACE(std::string(flag ? "flag true" : "flag false") + (withListener ? ", listener" : ""));
            CallLog log;
            RecordingListener listener(&log, "listener");
            RecordingProxyHost invalid(&log, "invalid"), first(&log, "first"), second(&log, "second");
            invalid.valid = false;
            first.populated = second.populated = invalid.populated = true;
            StubProxy noHost, withInvalid, withFirst, withSecond;
            withInvalid.host = &invalid;
            withFirst.host = &first;
            withSecond.host = &second;
            // Mixes the cases that are skipped (a null entry, a proxy without a host, a host that
            // is not valid) with two good ones, placed so that a skip has to continue the walk and
            // not end it.
            TOVscatter::Proxy* array[] = {nullptr, &noHost, &withInvalid, &withFirst, nullptr, &withSecond};
            plugin->setHostListener(withListener ? &listener : nullptr);

            plugin->depopulate(array, 6, flag);

            // Each host is asked isValid() right before its own clearContent, in array order;
            // there is no first pass that checks the whole array.
            Strings expected = {"invalid.isValid()", "first.isValid()", first.entry("clearContent", flag),
                                "second.isValid()", second.entry("clearContent", flag)};
            if (withListener) {
                // The listener is told 6, the length of the array as given, although only two
                // proxies are cleared.
                expected.insert(expected.begin(), listener.entry("depopulateBegin", 6, flag));
                expected.push_back("listener.depopulateEnd()");
                EXPECT_EQ(listener.lastArray, array) << "the caller's array itself";
            }
            EXPECT_EQ(log.calls, expected);
            EXPECT_TRUE(invalid.populated);
            EXPECT_FALSE(first.populated);
            EXPECT_FALSE(second.populated);
        }
    }
}

TEST_F(PluginTest, CreateGoesThroughTheRegistry) {
    RecordingApiEx extended;
    RecordingApi plain;
    for (TOVapi* api : {extended.api(), plain.api()}) {
        bool isExtended = api == extended.api();
        SCOPED_TRACE(isExtended ? "extended API" : "plain API");
        std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api));
        // Codes that nobody can build, including a negative one and zero. No range check filters
        // them out: with the extended host each still reaches its factory, which the list at the
        // end relies on.
        for (int32_t code : {-1, 0, 19999, 20008, 4242}) {
            SCOPED_TRACE(code);
            EXPECT_EQ(plugin->create(code), nullptr);
        }
        std::unique_ptr<TOVapi::BaseObject> made(plugin->create(RecordingApiEx::factoryCode));
        EXPECT_EQ(made != nullptr, isExtended) << "the host's factory builds its own code";
        if (made) {
            // The text tells the host's product from any other object that might have been built
            // for this code.
            auto* text = dynamic_cast<RecordingString*>(made.get());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), "made by the host");
        }
    }
    // Six entries, all from the extended run: the five codes that can't be built and then the
    // factory's own. The plain host registered no factory, so its run adds nothing.
    EXPECT_EQ(RecordingApiEx::factoryCalls, (std::vector<int32_t>{-1, 0, 19999, 20008, 4242, 31000}));
}

TEST_F(PluginTest, NotifyAnswersZeroForEveryEvent) {
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    RecordingTemplate other(7);
    EXPECT_EQ(plugin->notify(1), 0);
    // The template is handed over as a pointer to its base type, and the null below is cast as
    // well so that it arrives as a pointer of that type. The return value is 0 in either case and
    // does not tell whether anything was registered.
    EXPECT_EQ(plugin->notify(3, static_cast<TOVscatter::Template*>(&other)), 0);
    EXPECT_EQ(plugin->notify(3, static_cast<TOVscatter::Template*>(nullptr)), 0);
    EXPECT_EQ(plugin->notify(0), 0);
    EXPECT_EQ(plugin->notify(4, 1, 2), 0);
    EXPECT_EQ(plugin->notify(-1), 0);
    EXPECT_EQ(plugin->notify(2), 0);
    EXPECT_TRUE(other.calls().empty());
}

// Stand-ins for the library's objects where only their addresses are passed on.
template <class T>
T* token(int& storage) {
    // The result is an address and nothing more: it may be stored and compared, but not
    // dereferenced, since no T lives there. Different ints give different tokens.
    return reinterpret_cast<T*>(&storage);
}

// One object of every kind that registers with a scene load.
struct Registrable {
    Proxy proxy;
    Attractor attractor;
    Focus focus;
    Repulsor repulsor;
    RuleSet ruleSet;
};

TEST_F(PluginTest, LoadStateFollowsTheNotifications) {
    CountingHooks hooks;
    RecordingApi api;
    // Held as a raw pointer because the test deletes the plug-in object itself in the middle of a
    // load, before the registered objects are gone.
    auto* plugin = static_cast<TOVsctInternal*>(TOVgetSCT(api.api()));
    {
        Registrable objects;
        RecordingTemplate other(5);

        // Outside a load a registration does nothing.
        plugin->registerProxy(&objects.proxy);
        EXPECT_EQ(plugin->loadResolver(), nullptr);

        // Notification 2 while idle only clears the flag.
        plugin->notify(2);
        EXPECT_FALSE(plugin->isLoading());
        EXPECT_EQ(plugin->loadResolver(), nullptr);

        plugin->notify(1);
        EXPECT_TRUE(plugin->isLoading());
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "the resolver comes with the first registration";
        // Makes the first allocation from that source name fail, which is the resolver's. The
        // first registerProxy is therefore lost without a word, and the repeated call creates the
        // resolver.
        hooks.failAfterFrom("TOVsctInternal", 0, 1);
        plugin->registerProxy(&objects.proxy);
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "the plug-in object makes it";
        plugin->registerProxy(&objects.proxy);
        ASSERT_NE(plugin->loadResolver(), nullptr);
        // Kept to show that the later registrations go into the same resolver and do not make a
        // new one.
        Swizeler* resolver = plugin->loadResolver();
        plugin->registerAttractor(&objects.attractor);
        plugin->registerFocus(&objects.focus);
        plugin->registerRepulsor(&objects.repulsor);
        plugin->registerRuleSet(&objects.ruleSet);
        plugin->registerTemplate(&other);
        plugin->notify(3, static_cast<TOVscatter::Template*>(&other));
        plugin->notify(3, static_cast<TOVscatter::Template*>(nullptr));
        EXPECT_EQ(plugin->loadResolver(), resolver);
        // One proxy, attractor, focus, repulsor and rule set plus the template make 6. The
        // template came twice, by registerTemplate and by notification 3, and the null
        // announcement adds nothing.
        EXPECT_EQ(resolver->registrationCount(), 6u) << "a template read and announced stands once";
        EXPECT_EQ(resolver->findProxy(objects.proxy.getId()), &objects.proxy);
        EXPECT_EQ(resolver->findTemplate(5), &other);

        // A second notification 1 discards the running load.
        plugin->notify(1);
        EXPECT_TRUE(plugin->isLoading());
        EXPECT_EQ(plugin->loadResolver(), nullptr);
        // Announcing a template is enough to create a resolver. A count of 1 shows that the six
        // earlier registrations went away with the discarded one.
        plugin->notify(3, static_cast<TOVscatter::Template*>(&other));
        ASSERT_NE(plugin->loadResolver(), nullptr);
        EXPECT_EQ(plugin->loadResolver()->registrationCount(), 1u);

        plugin->notify(2);
        EXPECT_FALSE(plugin->isLoading());
        EXPECT_EQ(plugin->loadResolver(), nullptr);
        // Ending the load drops the resolver and the loading flag together, so a late registration
        // or announcement can't bring a resolver back.
        plugin->registerRuleSet(&objects.ruleSet);
        plugin->notify(3, static_cast<TOVscatter::Template*>(&other));
        EXPECT_EQ(plugin->loadResolver(), nullptr) << "after the load nothing registers";

        // A load that never ends goes with the plug-in object.
        plugin->notify(1);
        plugin->registerProxy(&objects.proxy);
        delete plugin;
        EXPECT_TRUE(other.calls().empty()) << "another provider's template is never deleted or owned";
    }
    // The resolver of the unfinished load was still there when the plug-in object was deleted; a
    // count of 0 shows that it was released with it.
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(PluginTest, FailedResolverAllocationSkipsOnlyThatRegistration) {
    RecordingApi api;
    std::unique_ptr<TOVsctInternal> plugin(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    Proxy first, second;
    // Installed after the plug-in object exists, so live() at the end covers what the load
    // allocated and not the object's own block.
    CountingHooks hooks;
    plugin->notify(1);
    hooks.failNext(1);
    plugin->registerProxy(&first);
    EXPECT_EQ(plugin->loadResolver(), nullptr);
    EXPECT_TRUE(plugin->isLoading());
    // The load goes on after the failure, and the next registration tries again. The skipped proxy
    // is not made up for: the count is 1 and its id is not found.
    plugin->registerProxy(&second);
    ASSERT_NE(plugin->loadResolver(), nullptr);
    EXPECT_EQ(plugin->loadResolver()->registrationCount(), 1u);
    EXPECT_EQ(plugin->loadResolver()->findProxy(first.getId()), nullptr);
    plugin->notify(2);
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(PluginTest, NotificationsActOnThePluginObjectTheyAreSentTo) {
    RecordingApi api;
    std::unique_ptr<TOVsctInternal> first(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    std::unique_ptr<TOVsctInternal> second(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    RecordingTemplate other(3);
    // The load is started on the object that is not the process-wide one, which would show up on
    // the first object if notifications went through the singleton.
    second->notify(1);
    second->notify(3, static_cast<TOVscatter::Template*>(&other));
    EXPECT_TRUE(second->isLoading());
    EXPECT_NE(second->loadResolver(), nullptr);
    EXPECT_FALSE(first->isLoading());
    EXPECT_EQ(first->loadResolver(), nullptr);
    // Ends the load while the announced template still exists; it is declared after the plug-in
    // objects and so is destroyed before them.
    second->notify(2);
}

TEST_F(PluginTest, IdsComeFromOneCounterAcrossKinds) {
    // Earlier tests have moved the counter, so the expected ids are relative: with a base of 10
    // the three objects get 11, 12 and 13.
    const uint32_t base = TOVsctInternal::idCounter;
    StubAttractor attractor;
    StubProxy proxy;
    RecordingTemplate content;
    // No plug-in object lives: the counter is process-wide all the same.
    EXPECT_EQ(attractor.getId(), base + 1);
    EXPECT_EQ(proxy.getId(), base + 2);
    EXPECT_EQ(attractor.getId(), base + 1) << "asked again, it keeps its id";
    RecordingApi api;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(api.api()));
    // The id is drawn at the first request, whether or not a plug-in object was created in
    // between.
    EXPECT_EQ(content.getNumericId(), base + 3);
    StubProxy loaded;
    // Set before any request for an id, so this proxy never draws a number. The counter staying at
    // base + 3 also shows that building an object takes none.
    loaded.setId(900000);
    EXPECT_EQ(loaded.getId(), 900000u);
    EXPECT_EQ(TOVsctInternal::idCounter, base + 3) << "an id the host sets does not move the counter";
}

TEST_F(PluginTest, ListEntriesJoinTheProcessWideObjectInOrder) {
    RecordingApi api;
    // The three proxies need addresses of their own to show their order. The other four kinds can
    // share the last one, since each kind has a separate list.
    int storage[4] = {};
    {
        LiveListEntry<Proxy> before;
        before.join(token<Proxy>(storage[0]));
        EXPECT_FALSE(before.joined()) << "without a process-wide object there is no list to join";
    }
    // Made first, so it is the process-wide object whose lists the entries join; the second one is
    // there to show that its lists stay empty.
    std::unique_ptr<TOVsctInternal> owner(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    std::unique_ptr<TOVsctInternal> other(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    {
        LiveListEntry<Proxy> p0, p1, p2;
        LiveListEntry<Attractor> a;
        LiveListEntry<Focus> f;
        LiveListEntry<Repulsor> r;
        LiveListEntry<RuleSet> s;
        p0.join(token<Proxy>(storage[0]));
        p1.join(token<Proxy>(storage[1]));
        p2.join(token<Proxy>(storage[2]));
        a.join(token<Attractor>(storage[3]));
        f.join(token<Focus>(storage[3]));
        r.join(token<Repulsor>(storage[3]));
        s.join(token<RuleSet>(storage[3]));
        EXPECT_EQ(owner->proxies(),
                  (std::list<Proxy*>{token<Proxy>(storage[0]), token<Proxy>(storage[1]), token<Proxy>(storage[2])}));
        EXPECT_EQ(owner->attractors().size(), 1u);
        EXPECT_EQ(owner->focuses().size(), 1u);
        EXPECT_EQ(owner->repulsors().size(), 1u);
        EXPECT_EQ(owner->ruleSets().size(), 1u);
        EXPECT_TRUE(other->proxies().empty()) << "only the process-wide object's lists are filled";
        EXPECT_TRUE(other->attractors().empty());

        // Leaves from the middle of the list, which must not disturb the neighbours: the first and
        // third keep their order, and the positions they hold stay valid.
        p1.leave();
        EXPECT_FALSE(p1.joined());
        EXPECT_EQ(owner->proxies(), (std::list<Proxy*>{token<Proxy>(storage[0]), token<Proxy>(storage[2])}));
        // A position of another object's list is not this object's to remove.
        other->removeProxy(p0.position());
        EXPECT_EQ(owner->proxies().size(), 2u);
    }
    EXPECT_TRUE(owner->proxies().empty()) << "each entry leaves with its object";
    EXPECT_TRUE(owner->attractors().empty());
    EXPECT_TRUE(owner->focuses().empty());
    EXPECT_TRUE(owner->repulsors().empty());
    EXPECT_TRUE(owner->ruleSets().empty());
}

TEST_F(PluginTest, EntryOutlivingItsListLeavesNothing) {
    RecordingApi api;
    int storage[3] = {};
    // Raw storage for placement new. It lets a second plug-in object be built at exactly the
    // address of the first, which an allocator would not promise.
    alignas(TOVsctInternal) unsigned char place[sizeof(TOVsctInternal)];

    auto* owner = new (place) TOVsctInternal(api.api());
    // Keeps one plug-in object alive after the owner is destroyed, so that the next join meets the
    // state where the count is 1 and the singleton is null.
    TOVsctInternal* survivor = static_cast<TOVsctInternal*>(TOVgetSCT(api.api()));
    // On the heap so that the test can choose the moment of its destruction, long after its list
    // is gone.
    auto orphan = std::make_unique<LiveListEntry<Proxy>>();
    orphan->join(token<Proxy>(storage[0]));
    EXPECT_EQ(owner->proxies().size(), 1u);
    owner->~TOVsctInternal();
    // The entry is not told that its list has gone and still counts as joined, so joined() alone
    // does not prove that there is a list to remove from.
    EXPECT_TRUE(orphan->joined());

    // Without a process-wide object a new entry joins nothing, though a plug-in object lives.
    LiveListEntry<Proxy> none;
    none.join(token<Proxy>(storage[1]));
    EXPECT_FALSE(none.joined());
    delete survivor;

    // A new plug-in object at the same address is another object: the orphan
    // must not touch its list.
    auto* successor = new (place) TOVsctInternal(api.api());
    ASSERT_EQ(static_cast<void*>(successor), static_cast<void*>(owner));
    LiveListEntry<Proxy> current;
    current.join(token<Proxy>(storage[2]));
    ASSERT_EQ(successor->proxies().size(), 1u);
    // Destroying the entry makes it leave, and the address it joined now belongs to another
    // object. A plug-in object is found by its generation and not by its address, so the old owner
    // is not found and the new list keeps its one element.
    orphan.reset();
    EXPECT_EQ(successor->proxies(), std::list<Proxy*>{token<Proxy>(storage[2])});
    current.leave();
    EXPECT_TRUE(successor->proxies().empty());
    // An object built by placement new needs its destructor called by hand. It also brings the
    // instance count back to 0, which the fixture checks.
    successor->~TOVsctInternal();
}

TEST_F(PluginTest, ListEntryWithoutMemoryJoinsNothing) {
    RecordingApi api;
    std::unique_ptr<TOVsctInternal> owner(static_cast<TOVsctInternal*>(TOVgetSCT(api.api())));
    int storage = 0;
    CountingHooks hooks;
    // The owner already exists, so the failure hits the allocation that join makes. The entry then
    // stays unjoined and has nothing to remove when it is destroyed.
    hooks.failNext(1);
    LiveListEntry<RuleSet> entry;
    entry.join(token<RuleSet>(storage));
    EXPECT_FALSE(entry.joined());
    EXPECT_TRUE(owner->ruleSets().empty());
}

}  // namespace
