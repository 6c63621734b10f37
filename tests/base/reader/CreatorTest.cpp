// The object reader itself: creating values by type name with the path of
// their names, reports that carry the path, quoted strings into labels,
// components of transform files, the class test and the value stack.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CountingHooks.h"
#include "Creator.h"
#include "PrimParam.h"
#include "ReaderSupport.h"
#include "RecordingString.h"
#include "ScratchDir.h"
#include "TLabel.h"
#include "TOVbase.h"
#include "Time.h"
#include "Types.h"

using TOVbase::Creator;
using namespace readertest;

namespace {

// Narrows each unit by a plain cast, so the result is faithful only for text whose units fit in
// one char.
std::string ascii(TLabelArg text) {
    std::string out;
    for (char16_t u : unitsOf(text)) out.push_back(static_cast<char>(u));
    return out;
}

// A value whose read records what the reader shows it: the path, the two
// newest names and the newest type name. Named "outer", it creates an inner
// one of its own type; every one reports an error, so that the report
// carries the path.
class Probe : public TOVapi::Param {
public:
    // The reader creates and deletes the probes itself, so what they record has to outlive them in
    // static members. SetUp clears this list before each test.
    static std::vector<std::string> seen;
    // Constructions minus destructions; zero after a failed create means that the probe was not
    // leaked.
    static int alive;
    static bool failRead;
    Probe() { ++alive; }
    ~Probe() override { --alive; }

    const TOVapi::TString& typeName() const override {
        // Returned by reference, so the name has to outlive the call; the static is built on first
        // use.
        static const TLabelArg name("Probe");
        return name;
    }
    TOVapi::Param* clone() const override { return nullptr; }
    // Works on any input because it takes no token. The name "outer" leads to one nested create,
    // whose probe is called "inner" and therefore ends the recursion by reporting.
    bool readText(TOVapi::Creator* creator) override {
        Creator* reader = Creator::checkedCast(creator);
        if (!reader) return false;
        // One record is path|newest name|name before it|newest type. For the inner probe that
        // gives "outer/inner|inner|outer|bitmap"; for the outer one the third field is empty.
        seen.push_back(ascii(reader->getPath()) + "|" + ascii(reader->nameAt(0)) + "|" + ascii(reader->nameAt(1)) +
                       "|" + ascii(reader->typeNameAt(0)));
        if (reader->nameAt(0) == TLabelArg("outer")) {
            // The nested value is of no further use. With failRead set, create returns null, which
            // delete accepts.
            delete reader->create("inner", "bitmap");
            // Recorded after the nested create has returned, to show that its name has left the
            // path while the outer one is still there.
            seen.push_back("between:" + ascii(reader->getPath()));
        } else {
            reader->report(TOVbase::TokenStream::errorLevel, "probe report");
        }
        // The records and reports are made before the failure, so a failing probe still leaves its
        // traces.
        return !failRead;
    }
    int32_t read(std::istream&, int32_t, int32_t) override { return -11; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out << "Probe"; }
    int32_t size() const override { return 0; }
    int32_t write(std::ostream&, int32_t) const override { return 0; }
    int32_t typeCode() const override { return 32; }
};
std::vector<std::string> Probe::seen;
int Probe::alive = 0;
bool Probe::failRead = false;

// The host's factory of these tests: probes for "bitmap" (32) and
// "watermark" (100001), times for "time" (75), which the registry does not
// build itself.
TOVapi::Param* hostFactory(int32_t code) {
    // Returning null for other codes tells the library that this factory does not make them.
    if (code == 32 || code == 100001) return new Probe;
    if (code == TOVbase::Time::storedTypeCode) return new TOVbase::Time;
    return nullptr;
}

class CreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Probe::seen.clear();
        Probe::failRead = false;
        // The registration outlives the fixture, so TearDown has to undo it, or later tests would
        // find these types too.
        ASSERT_TRUE(TOVbase::Types::registerFactory(hostFactory, true));
    }
    void TearDown() override { TOVbase::Types::registerFactory(hostFactory, false); }
    LoggedReader logged;
    // Refers into logged and therefore has to be declared after it.
    Creator& reader = logged.reader;
};

TEST_F(CreatorTest, CreateReadsTheValueUnderItsPath) {
    // Two tokens, so that the test can see that create takes only the one the int needs and leaves
    // the 8.
    setText(reader, "7 8");
    reader.setVerbose(true);
    EXPECT_TRUE(reader.isVerbose());
    // The verbose line goes to standard output and not to the error log, which has to stay empty.
    testing::internal::CaptureStdout();
    std::unique_ptr<TOVapi::Param> value(reader.create("a/b", "int"));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<PrimParam<int>*>(value.get())->get(), 7);
    // The slash in the given name comes out as an underscore, because a slash is what separates
    // levels in a path.
    EXPECT_EQ(out, "Creating \"a_b\"\n");
    // Create has to remove the level it added, on success as on failure.
    EXPECT_EQ(ascii(reader.getPath()), "");
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(nextToken(reader), "8");
    EXPECT_EQ(logged.log.str(), "");
}

TEST_F(CreatorTest, NestedNamesMakeThePathAndReportsCarryIt) {
    struct Case {
        bool pathInReports;
        bool wantPathLine;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.pathInReports);
        Probe::seen.clear();
        LoggedReader local;
        local.reader.setPathInReports(c.pathInReports);
        setText(local.reader, "x");
        std::unique_ptr<TOVapi::Param> outer(local.reader.create("outer", "bitmap"));
        ASSERT_TRUE(outer);
        // The order shows the nesting: the outer probe records first, then the inner one made
        // during its read, then the outer one again with the inner name gone.
        const std::vector<std::string> expected = {"outer|outer||bitmap", "outer/inner|inner|outer|bitmap",
                                                   "between:outer/"};
        EXPECT_EQ(Probe::seen, expected);
        EXPECT_EQ(ascii(local.reader.getPath()), "");
        EXPECT_EQ(local.reader.depth(), 0);
        const std::string log = local.log.str();
        EXPECT_NE(log.find("probe report"), std::string::npos) << log;
        // The path line follows the line number and stands before the context.
        const size_t pathLine = log.find("TOV Path:  outer/inner\n");
        // Only the path line depends on the setting; the report itself is expected in both cases.
        EXPECT_EQ(pathLine != std::string::npos, c.wantPathLine) << log;
        if (c.wantPathLine) {
            EXPECT_LT(log.find("Line:  "), pathLine) << log;
            EXPECT_GT(log.find("Near:"), pathLine) << log;
        }
    }
}

TEST_F(CreatorTest, WhatCannotBeMadeOrReadGivesNone) {
    struct Case {
        const char* type;
        const char* text;
        const char* report;  // "" for none of the reader's own
        const char* next;    // the token after the failure
    };
    // An unknown type name is refused before any input is taken, so "7" is still next. A failed
    // int read has already consumed "seven", so nothing is left.
    const Case cases[] = {
        {"nosuch", "7", "Unrecognized type name:  nosuch", "7"},
        {"Int", "7", "Unrecognized type name:  Int", "7"},  // names are case-sensitive
        {"", "7", "Unrecognized type name:  ", "7"},
        {"int", "seven", "Expected an integer, but got:  seven", "<none>"},
        {"bitmap", "7", "probe report", "7"},  // a probe that fails its read is deleted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LoggedReader local;
        // Set in every round, though it matters only for "bitmap", the one type here that makes a
        // probe.
        Probe::failRead = true;
        setText(local.reader, c.text);
        // The surrounding level shows that a failed create removes its own level and no more: path
        // "top/" and depth 1 must remain.
        ASSERT_TRUE(local.reader.enter("top", "parray"));
        EXPECT_EQ(local.reader.create("name", c.type), nullptr);
        EXPECT_EQ(Probe::alive, 0);
        EXPECT_EQ(ascii(local.reader.getPath()), "top/");
        EXPECT_EQ(ascii(local.reader.nameAt(0)), "top");
        EXPECT_EQ(local.reader.depth(), 1);
        EXPECT_NE(local.log.str().find(c.report), std::string::npos) << local.log.str();
        EXPECT_EQ(nextToken(local.reader), c.next);
        local.reader.leave();
        EXPECT_EQ(ascii(local.reader.getPath()), "");
    }
}

TEST_F(CreatorTest, CurrentDateAndWatermarkReadNothing) {
    setText(reader, "7");
    // The clock may tick while the value is made, so the time is taken before and after, and the
    // label may match either.
    const std::string before(TLabel(TOVbase::Time::toAscString(TOVbase::Time::now(true).wholeSeconds())).cstr(true));
    std::unique_ptr<TOVapi::Param> date(reader.create("when", "currDateStr"));
    const std::string after(TLabel(TOVbase::Time::toAscString(TOVbase::Time::now(true).wholeSeconds())).cstr(true));
    ASSERT_TRUE(date);
    auto* label = dynamic_cast<TLabel*>(date.get());
    ASSERT_NE(label, nullptr);
    const std::string text = ascii(*label);
    EXPECT_TRUE(text == before || text == after) << text;
    std::unique_ptr<TOVapi::Param> mark(reader.create("mark", "watermark"));
    ASSERT_TRUE(mark);
    // The watermark comes from the host's factory as a probe, and an empty record list proves that
    // its readText was not called.
    EXPECT_TRUE(Probe::seen.empty());
    EXPECT_EQ(nextToken(reader), "7");
}

TEST_F(CreatorTest, TimesComeFromTheHostsFactory) {
    // Without the factory the type name is unknown. It has to be registered again below, both for
    // the second half and so that TearDown has something to remove.
    TOVbase::Types::registerFactory(hostFactory, false);
    setText(reader, "\"Fri Jan 21 09:34:38 2005\"");
    EXPECT_EQ(reader.create("t", "time"), nullptr);
    EXPECT_NE(logged.log.str().find("Unrecognized type name:  time"), std::string::npos);
    ASSERT_TRUE(TOVbase::Types::registerFactory(hostFactory, true));
    setText(reader, "\"Fri Jan 21 09:34:38 2005\"");
    std::unique_ptr<TOVapi::Param> time(reader.create("t", "time"));
    ASSERT_TRUE(time);
    // The text is taken as UTC: 12804 days to 21 January 2005 make 1106265600 seconds, and
    // 09:34:38 adds 34478.
    EXPECT_EQ(static_cast<TOVbase::Time*>(time.get())->getSeconds(), 1106300078);
}

TEST_F(CreatorTest, ReadStringFillsLabelsInTheInputsWidth) {
    struct Case {
        std::string bytes;
        int32_t encoding;
        bool ok;
        int32_t labelEncoding;
        std::u16string text;
    };
    // The label takes its encoding from the input, not from its content. Text without quotes is
    // refused and the reader reports the token it found.
    const Case cases[] = {
        {"\"abc\" x", 1, true, TLabel::narrowEncoding, u"abc"},
        {utf16le(u"\"a\u0410c\" x"), 2, true, TLabel::wideEncoding, u"a\u0410c"},
        {"abc", 1, false, TLabel::narrowEncoding, u""},
    };
    for (const Case& c : cases) {
        LoggedReader local;
        setText(local.reader, c.bytes, c.encoding);
        // Starts with other text, so that a successful read has to replace it and not append to
        // it.
        TLabel label(u"old");
        EXPECT_EQ(local.reader.readString(&label), c.ok);
        if (c.ok) {
            EXPECT_EQ(label.encoding(), c.labelEncoding);
            EXPECT_EQ(unitsOf(label), c.text);
        } else {
            EXPECT_NE(local.log.str().find("Expected quoted string, but got:  abc"), std::string::npos);
        }
    }
    // A host string of another class is not read into.
    setText(reader, "\"abc\"");
    testhost::RecordingString host;
    EXPECT_FALSE(reader.readString(&host));
    // The refusal comes before any token is taken, so the string is still the next one.
    EXPECT_FALSE(reader.queryFlag());
    EXPECT_EQ(nextToken(reader), "abc");
}

TEST_F(CreatorTest, OpenComponentFindsTheNameRightAfterTheKeyword) {
    const std::string dir = testhost::freshScratchDir("reader-components");
    {
        std::ofstream(dir + "/two.trn", std::ios::binary)
            << "# two components\nComponent First\n  Scale 1 1 1\nComponent Second\n  Scale 2 3 4\n";
        std::ofstream(dir + "/loose.trn", std::ios::binary) << "Component First Second Scale 2 2 2\n";
        std::ofstream(dir + "/main.txt", std::ios::binary) << "x\n";
    }
    // The cases give bare file names; opening a source from this directory first lets the reader
    // find them there.
    ASSERT_TRUE(reader.openSource("main.txt", dir.c_str()));
    struct Case {
        const char* file;
        const char* component;
        const char* next;    // the token after the component; "" when none is opened
        const char* report;  // "" for none
    };
    // In loose.trn "Second" occurs, but after "First" and not after the keyword, so it does not
    // count. "Component" as a name fails likewise, since the keyword is never followed by itself.
    // An empty file name yields no stream and no report.
    const Case cases[] = {
        {"two.trn", "Second", "Scale", ""},
        {"two.trn", "First", "Scale", ""},
        {"loose.trn", "Second", "", "Unable to find Component Second in TRN file loose.trn"},
        {"two.trn", "Component", "", "Unable to find Component Component in TRN file two.trn"},
        {"absent.trn", "First", "", "Unable to open source file"},
        {"", "First", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.component);
        // One reader serves all the cases: the log is emptied, and the error count, which keeps
        // growing, is compared with its value before the call.
        logged.log.str("");
        const uint32_t errors = reader.getCount(TOVbase::TokenStream::errorLevel);
        // The caller owns the returned stream.
        std::unique_ptr<TOVbase::TokenStream> stream(reader.openComponent(c.file, c.component));
        EXPECT_EQ(stream != nullptr, *c.next != '\0');
        if (stream) {
            EXPECT_EQ(nextToken(*stream), c.next);
            // Both components go on with "Scale", so the first number tells them apart: 2 for
            // Second, 1 for First.
            EXPECT_EQ(nextToken(*stream), std::string(c.component) == "Second" ? "2" : "1");
        }
        expectReport(logged.log.str(), c.report);
        EXPECT_EQ(reader.getCount(TOVbase::TokenStream::errorLevel), errors + (*c.report ? 1 : 0));
    }
}

TEST_F(CreatorTest, OnlyTheReadersOwnClassPassesTheClassTest) {
    ForeignCreator foreign;
    DerivedCreator derived;
    EXPECT_EQ(Creator::checkedCast(&reader), &reader);
    EXPECT_EQ(Creator::checkedCast(&foreign), nullptr);
    // Even a class derived from the reader is refused, which an ordinary dynamic_cast would
    // accept.
    EXPECT_EQ(Creator::checkedCast(&derived), nullptr);
    EXPECT_EQ(Creator::checkedCast(nullptr), nullptr);
}

TEST_F(CreatorTest, TheValueStackBorrowsItsObjects) {
    // These live on the test's own stack, so a reader that deleted what was pushed would corrupt
    // the test. Values come back last in, first out, and null once none is left.
    PrimParam<int> a(1), b(2);
    EXPECT_EQ(reader.takeLastValue(), nullptr);
    EXPECT_TRUE(reader.pushValue(&a));
    EXPECT_TRUE(reader.pushValue(&b));
    EXPECT_EQ(reader.takeLastValue(), &b);
    {
        testhost::CountingHooks hooks;
        // Deleted with a value still pushed: the reader has to free its own memory and leave the
        // value alone, which the check of a below confirms.
        auto* other = new Creator;
        other->pushValue(&a);
        delete other;
        EXPECT_EQ(hooks.live(), 0);
    }
    EXPECT_EQ(a.get(), 1);
    EXPECT_EQ(reader.takeLastValue(), &a);
    EXPECT_EQ(reader.takeLastValue(), nullptr);
}

// The replaceable functions are plain function pointers without a context argument, so the counts
// are kept in globals.
int starts = 0;
int stops = 0;
int32_t countStart() {
    ++starts;
    return 0;
}
void countStop() { ++stops; }

// A plain TEST, because the fixture would already hold a reader: the count would then not begin at
// zero and the replaced start function would not be called.
TEST(CreatorNetwork, EachReaderHoldsOneStartOfTheNetwork) {
    // Only readers of this test run while the functions are replaced: the
    // count of starts is the process's, and it is back where it was after.
    const auto oldStart = TOVbase::NetworkInterface::startFunction;
    const auto oldStop = TOVbase::NetworkInterface::stopFunction;
    TOVbase::NetworkInterface::startFunction = countStart;
    TOVbase::NetworkInterface::stopFunction = countStop;
    starts = stops = 0;
    {
        Creator first;
        Creator second;
        // The second reader only raises the count. The start function runs for the first reader
        // and the stop function when the last one is gone.
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(stops, 0);
    }
    EXPECT_EQ(stops, 1);
    // Restored only after both readers are destroyed, so that their stop reaches the counting
    // function.
    TOVbase::NetworkInterface::startFunction = oldStart;
    TOVbase::NetworkInterface::stopFunction = oldStop;
}

}  // namespace
