/*
 * Checks the look-up of translated texts from both ends: the text that comes back, and the exact
 * calls that reach a recording host. An interpreter is given no host, so it reaches one through
 * the global plug-in object, and each test therefore builds a HostSetup before it looks anything
 * up. API objects, message service and plug-in write into one log, which makes the order of calls
 * comparable as a plain list. Only one plug-in object may be alive at a time, so setups are scoped
 * to end before the next begins.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Interpreter.h"
#include "RecordingApi.h"
#include "RecordingMessages.h"
#include "RecordingString.h"
#include "TOVsctInternal.h"

namespace {

using namespace testhost;
using Strings = std::vector<std::string>;
using Tables = std::map<std::string, std::map<std::string, std::u16string>>;

// The label's own encoding goes along with its raw data, so narrow and UTF-16 labels can both be
// compared with the same std::string.
std::string textOf(const TLabel& label) {
    return toText(StringRef(label.data(), static_cast<uint8_t>(label.encoding())));
}

// Which host the plug-in object is made over.
enum class Host { noPlugin, plain, extended, withoutService, withService };

// A plug-in object over one of the three API variants, sharing one log with
// the message service. The log starts empty once the object exists.
class HostSetup {
public:
    // The tables and the service pointer are set before the plug-in object is made, and the log is
    // cleared last, which drops whatever making it recorded.
    explicit HostSetup(Host host, const Tables& tables = Tables()) {
        service.tables = tables;
        // Host::withoutService uses the same multi-language API but leaves this pointer unset: the
        // host can be asked for a service and has none to give.
        if (host == Host::withService) multiLanguage.messageService = &service;
        TOVapi* api = host == Host::plain ? plain.api() : host == Host::extended ? extended.api() : multiLanguage.api();
        // With Host::noPlugin the API chosen above goes unused and the plug-in pointer stays null.
        if (host != Host::noPlugin) plugin.reset(TOVgetSCT(api));
        log.clear();
    }
    // Reads through the global object, so it needs a living plug-in and must not be called on a
    // Host::noPlugin setup.
    std::string pluginId() const { return toText(TOVsctInternal::singleton->getId()); }

    // Declared first because the members below keep its address: it is constructed before them and
    // destroyed after them.
    CallLog log;
    RecordingApi plain{&log, "api"};
    RecordingApiEx extended{&log, "api"};
    RecordingApiExML multiLanguage{&log, "api"};
    RecordingMessageService service{&log, "service"};
    // Declared last so that it is destroyed first, while the API objects, the service and the log
    // still exist.
    std::unique_ptr<TOVscatter> plugin;
};

// A plug-in object left over from an earlier test would give the case without a plug-in a host to
// find, so each test starts by requiring that there is none.
class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TOVsctInternal::singleton, nullptr) << "a plug-in object outlived a test"; }
};

// Every way the look-up can end, through the three API variants. The
// interpreter opens at most one section and closes what it opened, once.
TEST_F(InterpreterTest, TranslateGivesTheHostsTextOrTheDefault) {
    // Holds format specifiers and a character outside ASCII, to show that a host's text comes back
    // unchanged and is not treated as a format string.
    const char16_t percent[] = u"100% of %s and %n \u263A";
    struct Case {
        const char* name;
        Host host;
        Tables tables;
        const char* section;
        bool underParent;      // the section is a sub-section of an open one
        std::string expected;  // the text for key "Title" with default "Default"
        Strings calls;         // after the plug-in's own, with "ID" for its identifier
    };
    const std::string get = "api.getMessageService()";
    const Case cases[] = {
        {"no plug-in object", Host::noPlugin, {}, "SCT Test", false, "Default", {}},
        {"plain API", Host::plain, {}, "SCT Test", false, "Default", {}},
        {"extended API without the multi-language interface", Host::extended, {}, "SCT Test", false, "Default", {}},
        {"no message service", Host::withoutService, {}, "SCT Test", false, "Default", {get}},
        {"empty section name", Host::withService, {{"", {{"Title", u"never"}}}}, "", false, "Default", {}},
        {"section that does not open",
         Host::withService,
         {{"SCT Other", {{"Title", u"other"}}}},
         "SCT Test",
         false,
         "Default",
         {get, "service.openSection(ID, null, SCT Test)"}},
        {"missing key",
         Host::withService,
         {{"SCT Test", {{"Name", u"a name"}}}},
         "SCT Test",
         false,
         "Default",
         {get, "service.openSection(ID, null, SCT Test)", "SCT Test.lookup(Title)", "service.closeSection(SCT Test)"}},
        {"empty entry",
         Host::withService,
         {{"SCT Test", {{"Title", u""}}}},
         "SCT Test",
         false,
         "Default",
         {get, "service.openSection(ID, null, SCT Test)", "SCT Test.lookup(Title)", "service.closeSection(SCT Test)"}},
        {"entry with a percent sign",
         Host::withService,
         {{"SCT Test", {{"Title", percent}}}},
         "SCT Test",
         false,
         utf8(percent),
         {get, "service.openSection(ID, null, SCT Test)", "SCT Test.lookup(Title)", "service.closeSection(SCT Test)"}},
        {"sub-section",
         Host::withService,
         {{"SCT Test", {}}, {"SCT Test/Child", {{"Title", u"child text"}}}},
         "Child",
         true,
         "child text",
         {get, "service.openSubSection(SCT Test, null, Child)", "SCT Test/Child.lookup(Title)",
          "service.closeSection(SCT Test/Child)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new setup for each case, destroyed at the end of the pass, so the next case can make
        // its own plug-in object.
        HostSetup setup(c.host, c.tables);
        const StringRef none(static_cast<const char*>(nullptr));
        const StringRef parentName("SCT Test");
        // The parent is opened directly on the service, not by an interpreter; clearing the log
        // afterwards keeps that call out of the comparison.
        MessageSection* parent = c.underParent ? setup.service.openSection(&none, &none, &parentName) : nullptr;
        setup.log.clear();
        {
            // The inner block ends the interpreter's life before the log is compared, because the
            // section is closed only when the interpreter goes away.
            Interpreter interpreter(c.section, parent);
            const TLabel first(interpreter.translate("Title", "Default"));
            EXPECT_EQ(textOf(first), c.expected);
            // The result owns its text: it outlives the look-up label.
            EXPECT_TRUE(first.isOwned());
        }
        Strings expected;
        // Taken by value, as the placeholder is replaced in the copy: "service.openSection(ID,
        // null, SCT Test)" gets the real identifier in place of "ID", while a call without "ID" is
        // kept as it is.
        for (std::string call : c.calls) {
            const size_t at = call.find("ID");
            if (at != std::string::npos) call.replace(at, 2, setup.pluginId());
            expected.push_back(call);
        }
        EXPECT_EQ(setup.log.calls, expected);
        for (int encoding : setup.service.unusedEncodings) EXPECT_EQ(encoding, StringRef::narrow);
        // An interpreter closes its own section but not the parent it was handed, so the test
        // closes that one itself before it expects a count of zero.
        if (parent) setup.service.closeSection(parent);
        EXPECT_EQ(setup.service.openCount, 0) << "every section opened was closed";
    }
}

// Narrow and UTF-16 keys and defaults are mixed over one interpreter, and a missing key in between
// must not cause the section to be reopened.
TEST_F(InterpreterTest, OneSectionServesEveryLookUpOfItsPass) {
    HostSetup setup(Host::withService, {{"SCT Test", {{"Title", u"T"}, {"Name", u"N"}}}});
    {
        Interpreter interpreter("SCT Test");
        EXPECT_EQ(textOf(interpreter.translate("Title", "")), "T");
        EXPECT_EQ(textOf(interpreter.translate(u"Name", "")), "N") << "a UTF-16 key";
        EXPECT_EQ(textOf(interpreter.translate("Exit", u"Wide default")), "Wide default");
        // Still open after three look-ups, since the section is held until the block ends.
        EXPECT_EQ(setup.service.openCount, 1);
    }
    EXPECT_EQ(setup.log.count("service.openSection(" + setup.pluginId() + ", null, SCT Test)"), 1u);
    EXPECT_EQ(setup.log.count("service.closeSection(SCT Test)"), 1u);
    EXPECT_EQ(setup.service.openCount, 0);
}

TEST_F(InterpreterTest, ProductInformationRows) {
    const Tables replaced = {{"SCT Messages", {{"Version", u"2.5"}, {"Product", u""}, {"Copyright", u"(c) host"}}}};
    HostSetup bare(Host::plain);
    // The notice is taken from a run without tables and then serves as the expected default below,
    // so its full wording is not repeated here.
    const std::string notice = textOf(TLabel(Interpreter::getInfo(2)));
    EXPECT_NE(notice.find("Copyright"), std::string::npos) << notice;
    // Frees the global slot before the loop makes plug-in objects of its own; the rest of this
    // setup may live on.
    bare.plugin.reset();

    struct Case {
        int32_t index;
        const char* key;
        std::string withoutTables;
        std::string withTables;
    };
    const Case cases[] = {
        {0, "Version", "1.0.7.0", "2.5"},
        {1, "Product", "TOV Scatter API", "TOV Scatter API"},  // an empty entry keeps the default
        {2, "Copyright", notice, "(c) host"},
        {3, "Message not found", "Message not found", "Message not found"},
        {-1, "Message not found", "Message not found", "Message not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(textOf(Interpreter::getInfoName(c.index)), c.key);
        {
            // The block destroys the plain setup before the one with a message service is made.
            HostSetup setup(Host::plain);
            EXPECT_EQ(textOf(TLabel(Interpreter::getInfo(c.index))), c.withoutTables);
        }
        HostSetup setup(Host::withService, replaced);
        EXPECT_EQ(textOf(TLabel(Interpreter::getInfo(c.index))), c.withTables);
        // Indexes 3 and -1 lie just outside the rows 0 to 2: they give the fixed text and must not
        // open a section at all.
        const bool row = c.index >= 0 && c.index <= 2;
        EXPECT_EQ(setup.log.count("service.openSection(" + setup.pluginId() + ", null, SCT Messages)"), row ? 1u : 0u);
        EXPECT_EQ(setup.service.openCount, 0);
    }
}

// The plug-in object's information query takes its texts from the tables.
TEST_F(InterpreterTest, PluginInformationQueryUsesTheTables) {
    HostSetup setup(Host::withService, {{"SCT Messages", {{"Product", u"Host name \u00e9"}, {"Version", u""}}}});
    RecordingString product, version, notice, extra;
    setup.plugin->getInfo(&product, &version, &notice, &extra);
    // product, version and notice in that order, each in a pass of its own
    EXPECT_EQ(
        setup.log.startingWith("SCT Messages.lookup"),
        (Strings{"SCT Messages.lookup(Product)", "SCT Messages.lookup(Version)", "SCT Messages.lookup(Copyright)"}));
    EXPECT_EQ(setup.log.startingWith("service.closeSection").size(), 3u);
    EXPECT_EQ(setup.service.openCount, 0);
    EXPECT_EQ(product.text(), "Host name \xc3\xa9");
    EXPECT_EQ(version.text(), "1.0.7.0") << "an empty entry keeps the default";
    EXPECT_EQ(notice.text(), textOf(TLabel(Interpreter::getInfo(2))));
    EXPECT_TRUE(extra.isNull());
}

}  // namespace
