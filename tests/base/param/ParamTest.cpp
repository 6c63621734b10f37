// The raw byte helpers every binary form goes through, and the value
// interfaces as the library implements them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

#include "BrokenBuffer.h"
#include "CountingHooks.h"
#include "Memory.h"
#include "ParamIO.h"
#include "TLabel.h"
#include "TOVapi.h"

namespace {

using TOVbase::readBytes;
using TOVbase::writeBytes;

// Falls back to the current directory when TOV_TEST_TMP is unset.
std::string tempPath(const char* name) {
    const char* dir = std::getenv("TOV_TEST_TMP");
    return std::string(dir ? dir : ".") + "/" + name;
}

TEST(ParamIO, WriteThenReadAtAnAbsoluteOffset) {
    // The 120 filler bytes make offset 100 a valid position and show whether the write touched its
    // neighbours.
    std::stringstream stream(std::string(120, 'x'));
    const uint8_t bytes[] = {1, 2, 0xfe, 0xff};
    EXPECT_EQ(writeBytes(stream, 100, bytes, 4), 4);
    uint8_t back[4] = {};
    EXPECT_EQ(readBytes(stream, 100, back, 4), 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    // Offsets 98 and 99 lie just before the written bytes, so they must still hold the filler.
    EXPECT_EQ(readBytes(stream, 98, back, 2), 2);
    EXPECT_EQ(back[0], 'x');
    // A count of zero is a success that returns 0, not a failure.
    EXPECT_EQ(readBytes(stream, 0, back, 0), 0);
    // The word size changes nothing: the stored order is the machine's own.
    const uint32_t word = 0x11223344;
    // On a little-endian machine 0x11223344 is stored as 44 33 22 11, hence the first and last
    // bytes expected below.
    EXPECT_EQ(writeBytes(stream, 0, &word, 4, 4), 4);
    uint8_t little[4];
    EXPECT_EQ(readBytes(stream, 0, little, 4, 4), 4);
    EXPECT_EQ(little[0], 0x44);
    EXPECT_EQ(little[3], 0x11);
}

TEST(ParamIO, AFileTakesAWriteBeyondItsEnd) {
    std::string path = tempPath("ParamIO.offset.tmp");
    {
        // Opening with in and out alone fails when the file does not exist; trunc creates it, and
        // empties one left by an earlier run.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(writeBytes(file, 100, "abc", 3), 3);
        char back[3];
        EXPECT_EQ(readBytes(file, 100, back, 3), 3);
        EXPECT_EQ(std::string(back, 3), "abc");
        // The file ends after offset 102, so only one of the three bytes is there: a partial read
        // counts as the end of the stream, not as a shorter success.
        EXPECT_EQ(readBytes(file, 102, back, 3), TOVbase::endOfStream);
        EXPECT_EQ(readBytes(file, 500, back, 1), TOVbase::endOfStream);
        // A failed read does not spoil the next one at a valid offset.
        file.clear();
        EXPECT_EQ(readBytes(file, 100, back, 1), 1);
    }
    // The inner scope has closed the file by now; Windows refuses to remove one that is still
    // open.
    std::remove(path.c_str());
}

using testhost::BrokenBuffer;

TEST(ParamIO, FailuresReportTheirCodes) {
    // Valid offsets are 0 to 9. The reads below run over the end (8 + 4 = 12), start beyond it
    // (20) and start exactly at it (10). The flags are cleared after each so that one failure
    // cannot decide the next result.
    std::stringstream stream(std::string(10, 'x'));
    char buffer[8];
    EXPECT_EQ(readBytes(stream, 8, buffer, 4), TOVbase::endOfStream);
    stream.clear();
    EXPECT_EQ(readBytes(stream, 20, buffer, 1), TOVbase::endOfStream);
    stream.clear();
    EXPECT_EQ(readBytes(stream, 10, buffer, 1), TOVbase::endOfStream);
    stream.clear();
    // A negative offset is an error of its own and not an end of stream.
    EXPECT_EQ(readBytes(stream, -1, buffer, 1), TOVbase::readFailed);
    stream.clear();
    // A stream that has failed without reaching its end.
    stream.setstate(std::ios::failbit);
    EXPECT_EQ(readBytes(stream, 0, buffer, 1), TOVbase::readFailed);
    stream.clear();
    EXPECT_EQ(writeBytes(stream, -4, "a", 1), TOVbase::writeFailed);

    BrokenBuffer broken;
    std::istream in(&broken);
    EXPECT_EQ(readBytes(in, 0, buffer, 4), TOVbase::readFailed);
    std::ostream out(&broken);
    EXPECT_EQ(writeBytes(out, 0, "abcd", 4), TOVbase::writeFailed);
}

// A minimal identifier: the interfaces hold no data, and deleting through
// any of them reaches the implementation and the release hook.
class Bytes : public TOVapiEx::IDex {
public:
    // A virtual call in a constructor runs this class's own setBytes. The terminating zero is not
    // counted.
    explicit Bytes(const char* text) { setBytes(text, static_cast<int32_t>(std::strlen(text))); }
    // Counting here lets a test see that a delete through a base pointer reached this class.
    ~Bytes() override { ++destroyed; }
    const TOVapi::TString& typeName() const override { return name; }
    TOVapi::Param* clone() const override { return new Bytes(value.c_str()); }
    bool readText(TOVapi::Creator*) override { return false; }
    int32_t read(std::istream&, int32_t, int32_t) override { return TOVbase::readFailed; }
    std::ostream& print(std::ostream& out, int32_t, int32_t) const override { return out; }
    int32_t size() const override { return 0; }
    int32_t write(std::ostream&, int32_t) const override { return 0; }
    int32_t typeCode() const override { return 0; }
    const uint8_t* data() const override {
        // An empty std::string still has a non-null data pointer, so the empty case is turned into
        // null explicitly.
        return value.empty() ? nullptr : reinterpret_cast<const uint8_t*>(value.data());
    }
    // The other identifier must be a Bytes too, since the cast does not check it. The result is
    // reduced to -1, 0 or 1: "abc" against "abd" gives -1.
    int32_t compare(const TOVapi::ID* other) const override {
        int r = value.compare(static_cast<const Bytes*>(other)->value);
        return (r > 0) - (r < 0);
    }
    int32_t length() const override { return static_cast<int32_t>(value.size()); }
    void setBytes(const void* bytes, int32_t count) override {
        value.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    }
    // Assigning a null pointer to a std::string is undefined, so a missing narrow text becomes the
    // empty string.
    void parseText(StringRef text) override { value = text.narrowText() ? text.narrowText() : ""; }
    TLabel* toString() const override { return new TLabel(value.c_str()); }

    static inline int destroyed = 0;

private:
    std::string value;
    TLabelArg name{"Bytes"};
};

TEST(ParamInterfaces, IdentifiersOrderThroughCompare) {
    Bytes a("abc"), b("abd"), c("abc");
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= c);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_FALSE(b < a);
    Bytes empty("");
    EXPECT_EQ(empty.data(), nullptr);
}

TEST(ParamInterfaces, DeletingThroughTheRootReleasesWithoutAPosition) {
    testhost::CountingHooks hooks;
    TOVapi::BaseObject* object = new Bytes("id");
    // The counter is shared by all instances and runs on across tests, so only its change is
    // meaningful.
    int before = Bytes::destroyed;
    delete object;
    EXPECT_EQ(Bytes::destroyed, before + 1);
    EXPECT_STREQ(hooks.lastRelease.file, "NO_FILE");
    EXPECT_EQ(hooks.lastRelease.line, 0);
    // The temporary is destroyed at the end of this statement; the clone is a separate object that
    // has to be deleted by itself.
    TOVapi::Param* param = Bytes("x").clone();
    delete param;
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(hooks.foreignReleases, 0);
}

}  // namespace
