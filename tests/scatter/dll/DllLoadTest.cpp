// Loads the product DLL as a host does, by path at run time, and drives
// plug-in objects through its two exports only. The DLL keeps process-wide
// state and hooks of its own, apart from this program's copy of the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "RecordingApi.h"
#include "RecordingMessages.h"
#include "RecordingSceneObjects.h"
#include "RecordingString.h"
#include "StubObjects.h"
#include "TOVscatter.h"
#include "TaggedHooks.h"
#include "WinePathWin.h"

namespace {

using namespace testhost;
using Hooks1 = TaggedHooks<1>;
using Hooks2 = TaggedHooks<2>;
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

class DllTest : public ::testing::Test {
protected:
    // An export by its plain name, as a generic function pointer (the one type
    // that converts to any other without complaint).
    static void (*find(const char* name))() { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); }

    static void SetUpTestSuite() {
        module = LoadLibraryW(wineWidePath(TOV_SCATTER_DLL).c_str());
        if (!module) return;
        getSCT = reinterpret_cast<TOVgetSCTFunction>(find("TOVgetSCT"));
        setMemoryAllocation = reinterpret_cast<TOVsetMemoryAllocationFunction>(find("TOVsetMemoryAllocation"));
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(module, nullptr) << "LoadLibraryW failed with " << GetLastError();
        ASSERT_NE(getSCT, nullptr);
        ASSERT_NE(setMemoryAllocation, nullptr);
        Hooks1::reset();
        Hooks2::reset();
    }
    void TearDown() override {
        // Every test destroys its plug-in objects, so this takes effect.
        if (setMemoryAllocation) setMemoryAllocation(nullptr, nullptr);
    }

    static inline HMODULE module = nullptr;
    static inline TOVgetSCTFunction getSCT = nullptr;
    static inline TOVsetMemoryAllocationFunction setMemoryAllocation = nullptr;
};

TEST_F(DllTest, HooksAreSetOnlyWhileNoProcessWideObjectLives) {
    RecordingApiEx api;
    setMemoryAllocation(Hooks1::allocate, Hooks1::release);
    TOVscatter* first = getSCT(api.api());
    ASSERT_NE(first, nullptr);
    EXPECT_GT(Hooks1::allocations, 0);
    // A later object registers nothing: its own block is its only allocation.
    int64_t before = Hooks1::allocations;
    setMemoryAllocation(Hooks2::allocate, Hooks2::release);
    TOVscatter* second = getSCT(api.api());
    EXPECT_EQ(Hooks1::allocations, before + 1) << "ignored while the first object lives";
    EXPECT_STREQ(Hooks1::lastAllocation.file, "TOVsctInternal");
    EXPECT_EQ(Hooks2::allocations, 0);

    int64_t released = Hooks1::releases;
    delete second;
    EXPECT_EQ(Hooks1::releases, released + 1) << "the DLL's own release hook runs on delete";
    delete first;
    EXPECT_EQ(Hooks1::allocations, Hooks1::releases);

    setMemoryAllocation(nullptr, nullptr);
    TOVscatter* third = getSCT(api.api());
    EXPECT_EQ(Hooks1::allocations, before + 1) << "the defaults again once the object is gone";
    delete third;
}

TEST_F(DllTest, PluginObjectServesTheHostThroughItsInterface) {
    setMemoryAllocation(Hooks1::allocate, Hooks1::release);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "extended API" : "plain API");
        RecordingApiEx extended;
        RecordingApi plain;
        TOVapi* api = variant == 0 ? extended.api() : plain.api();
        std::unique_ptr<TOVscatter> plugin(getSCT(api));
        ASSERT_NE(plugin, nullptr);
        // The DLL recognises the host's extended API across the module boundary.
        EXPECT_EQ(extended.calls().size(), variant == 0 ? 2u : 0u);

        RecordingListener listener;
        EXPECT_EQ(plugin->getHostListener(), nullptr);
        plugin->setHostListener(&listener);
        EXPECT_EQ(plugin->getHostListener(), &listener);

        RecordingTemplate other(11);
        EXPECT_EQ(plugin->notify(1), 0);
        EXPECT_EQ(plugin->notify(3, static_cast<TOVscatter::Template*>(&other)), 0);
        EXPECT_EQ(plugin->notify(2), 0);
        EXPECT_EQ(plugin->notify(77), 0);

        plugin->depopulate(nullptr, 0, true);
        EXPECT_TRUE(listener.calls().empty());
        RecordingProxyHost host;
        host.populated = true;
        StubProxy proxy;
        proxy.host = &host;
        TOVscatter::Proxy* proxies[] = {&proxy, nullptr};
        plugin->depopulate(proxies, 2, true);
        EXPECT_EQ(listener.calls(), (std::vector<std::string>{"depopulateBegin(2, true)", "depopulateEnd()"}));
        EXPECT_FALSE(host.populated);

        EXPECT_EQ(plugin->create(4242), nullptr);
        std::unique_ptr<TOVapi::BaseObject> made(plugin->create(RecordingApiEx::factoryCode));
        EXPECT_EQ(made != nullptr, variant == 0) << "the DLL's registry reaches the host's factory";

        StringRef id = plugin->getId();
        ASSERT_NE(id.narrowText(), nullptr);
        EXPECT_EQ(std::string(id.narrowText()).size(), 42u);
    }
    EXPECT_EQ(Hooks1::allocations, Hooks1::releases) << "everything the DLL allocated went back";
}

// The information query across the module boundary: the DLL finds the
// host's multi-language interface and reads its tables, and without it gives
// its own texts. Counting hooks handed to the DLL poison what it releases,
// so that a use after free shows here, where no sanitizer runs.
TEST_F(DllTest, InformationQueryReadsTheHostsTables) {
    CountingHooks hooks(false);
    hooks.setPoisoning(true);
    setMemoryAllocation(CountingHooks::allocate, CountingHooks::release);
    struct Case {
        const char* name;
        bool multiLanguage;
        std::string product, version;
    };
    const Case cases[] = {
        {"host tables", true, "Host product \xc3\xa9", "1.0.7.0"},
        {"plain host", false, "TOV Scatter API", "1.0.7.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApiExML tables;
        RecordingApi plain;
        RecordingMessageService service;
        service.tables["SCT Messages"] = {{"Product", u"Host product \u00e9"}, {"Version", u""}};
        tables.messageService = &service;
        std::unique_ptr<TOVscatter> plugin(getSCT(c.multiLanguage ? tables.api() : plain.api()));
        ASSERT_NE(plugin, nullptr);
        RecordingString product, version, notice, extra;
        plugin->getInfo(&product, &version, &notice, &extra);
        EXPECT_EQ(product.text(), c.product);
        EXPECT_EQ(version.text(), c.version) << "an empty entry keeps the built-in text";
        EXPECT_NE(notice.text().find("Copyright"), std::string::npos) << notice.text();
        EXPECT_TRUE(extra.isNull());
        EXPECT_EQ(service.openCount, 0) << "every section the DLL opened was closed";
        EXPECT_EQ(service.calls().size(), c.multiLanguage ? 6u : 0u) << "three passes, each opening and closing";
    }
    EXPECT_EQ(hooks.live(), 0) << "everything the DLL allocated went back";
    EXPECT_GT(hooks.allocations, 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
    hooks.releaseHeld();
    EXPECT_EQ(hooks.poisonViolations, 0) << "nothing wrote into a released block";
}

}  // namespace
