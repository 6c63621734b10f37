// The file helpers against a real directory, on both targets: streams,
// removal, renaming, directories, sizes and times, tree removal with links,
// and paths in UTF-16 and single-byte text.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlatformFiles.h"
#include "ScratchDir.h"
#include "TLabel.h"
#include "base/strings/StringsSupport.h"

namespace {

namespace fs = std::filesystem;
using strings_test::unitsOf;

// A fresh scratch directory per test, and paths in it as labels: the
// directory and a name joined by the library's separator.
class FileTest : public testing::Test {
protected:
    // The running test's name becomes part of the directory's name, so the tests of this fixture
    // do not share a directory and listing() can be held against what one test made.
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = testhost::freshScratchDir(std::string("files-") + info->name());
    }
    // The encoding is settled by reserve before the directory's text is put in, and the name is
    // joined last; AUtf16PathOpensExactlyThatFile asserts that a label asked for in UTF-16 still
    // is UTF-16 at the end.
    TLabel path(TLabelArg name, int encoding = TLabel::narrowEncoding) const {
        TLabel p;
        p.reserve(1, encoding, false);
        p.assign(dir_.c_str());
        p.appendPath(name, "\\");
        return p;
    }
    // The names in the scratch directory, as UTF-16.
    std::vector<std::u16string> listing(const fs::path& where) const {
        // The iterator does not descend and gives its entries in no set order, so the tests
        // compare the result only with an empty list or a single name.
        std::vector<std::u16string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(where))
            names.push_back(e.path().filename().u16string());
        return names;
    }
    std::vector<std::u16string> listing() const { return listing(fs::path(dir_)); }
    static std::string contents(TLabelArg file) {
        // A file that does not open gives the marker text, which keeps it apart from an empty
        // file, whose contents are "". Binary mode keeps the runtime from translating line ends.
        std::ifstream in;
        if (!TLabel::openStream(in, file, std::ios::binary)) return "<unopened>";
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named all.
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all;
    }
    static bool writeFile(TLabelArg file, const std::string& text) {
        // Truncation drops what the file held before. The stream closes on return, so a caller can
        // at once read, rename or remove the file.
        std::ofstream out;
        if (!TLabel::openStream(out, file, std::ios::binary | std::ios::trunc)) return false;
        out << text;
        return static_cast<bool>(out);
    }
    std::string dir_;
};

TEST_F(FileTest, StreamsOpenForReadingWritingAndBoth) {
    const TLabel file = path("stream.txt");
    ASSERT_TRUE(writeFile(file, "hello"));
    EXPECT_EQ(contents(file), "hello");
    std::fstream both;
    // Opening for both without truncation needs an existing file and keeps its text, so one byte
    // written at position 0 turns "hello" into "Jello". The close flushes that byte before
    // contents() reads through a stream of its own.
    ASSERT_TRUE(TLabel::openStream(both, file, std::ios::in | std::ios::out | std::ios::binary));
    both.seekp(0);
    both << "J";
    both.close();
    EXPECT_EQ(contents(file), "Jello");
    std::ifstream missing;
    EXPECT_FALSE(TLabel::openStream(missing, path("missing.txt"), 0));
    EXPECT_TRUE(missing.fail());
    // An input stream that did not open can open afterwards.
    EXPECT_TRUE(TLabel::openStream(missing, file, std::ios::binary));
    // The failed open above left the stream's fail bit set; good() shows that the later,
    // successful open cleared it.
    EXPECT_TRUE(missing.good());
}

TEST_F(FileTest, AnOpenFileIsSharedForReadingAndWriting) {
    const TLabel file = path("shared.txt");
    // The writer, the reader and the second stream all stay open to the end of the test, so each
    // later open has to succeed while the earlier ones hold the file.
    std::ofstream writer;
    ASSERT_TRUE(TLabel::openStream(writer, file, std::ios::binary));
    // Without the flush the text could still sit in the writer's buffer, and the reader would find
    // an empty file.
    writer << "first" << std::flush;
    std::ifstream reader;
    EXPECT_TRUE(TLabel::openStream(reader, file, std::ios::binary));
    std::fstream second;
    EXPECT_TRUE(TLabel::openStream(second, file, std::ios::in | std::ios::out | std::ios::binary));
    std::string seen;
    reader >> seen;
    EXPECT_EQ(seen, "first");
}

// A path without text reaches nothing and changes nothing.
TEST_F(FileTest, APathWithoutTextFailsEverywhere) {
    const TLabelArg none;
    std::ifstream in;
    std::ofstream out;
    std::fstream both;
    EXPECT_FALSE(TLabel::openStream(in, none, 0));
    EXPECT_FALSE(TLabel::openStream(out, none, 0));
    EXPECT_FALSE(TLabel::openStream(both, none, 0));
    // The streams are still good because the call gives up before it touches them; a path that
    // names a missing file sets the fail bit instead, as StreamsOpenForReadingWritingAndBoth
    // shows.
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(out.good());
    EXPECT_FALSE(in.is_open());
    EXPECT_FALSE(TLabel::removeFile(none));
    EXPECT_FALSE(TLabel::renameFile(none, path("x")));
    EXPECT_FALSE(TLabel::renameFile(path("x"), none));
    EXPECT_FALSE(TLabel::changeDirectory(none));
    EXPECT_FALSE(TLabel::makeDirectory(none));
    EXPECT_FALSE(TLabel::resizeFile(none, 0));
    EXPECT_FALSE(TLabel::removeTree(none));
    // An empty string is refused just like a missing one, so it cannot stand for some default
    // directory whose contents would then be removed.
    EXPECT_FALSE(TLabel::removeTree(""));
    EXPECT_FALSE(TLabel::isDirectory(none));
    EXPECT_FALSE(TLabel::exists(none));
    // Both start at 0, so the -1 expected below must have been written by statFile.
    int32_t time = 0, size = 0;
    TLabel::statFile(none, &time, &size, 0);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(TLabel::fileTime(none, 1), -1);
    EXPECT_EQ(TLabel::fileSize(none), -1);
}

TEST_F(FileTest, RemoveRenameAndResize) {
    const TLabel a = path("a.txt");
    const TLabel b = path(u"b.txt", TLabel::wideEncoding);
    ASSERT_TRUE(writeFile(a, "abcdef"));
    EXPECT_EQ(TLabel::fileSize(a), 6);
    EXPECT_TRUE(TLabel::resizeFile(a, 2));
    EXPECT_EQ(contents(a), "ab");
    // Cutting 6 bytes to 2 left "ab"; growing to 4 is checked by size alone, so the content of the
    // two added bytes is left open.
    EXPECT_TRUE(TLabel::resizeFile(a, 4));
    EXPECT_EQ(TLabel::fileSize(a), 4);
    EXPECT_FALSE(TLabel::resizeFile(a, -1));
    // Resizing must not create the file either: a stray "missing" would show up in the listing at
    // the end.
    EXPECT_FALSE(TLabel::resizeFile(path("missing"), 1));
    // A single-byte and a UTF-16 path each name their own file.
    EXPECT_TRUE(TLabel::renameFile(a, b));
    EXPECT_FALSE(TLabel::exists(a));
    EXPECT_EQ(TLabel::fileSize(b), 4);
    // An existing target is never replaced, on any target: both files stay.
    ASSERT_TRUE(writeFile(a, "x"));
    EXPECT_FALSE(TLabel::renameFile(a, b));
    EXPECT_EQ(contents(a), "x");
    EXPECT_EQ(TLabel::fileSize(b), 4);
    EXPECT_TRUE(TLabel::removeFile(a));
    EXPECT_TRUE(TLabel::removeFile(b));
    EXPECT_FALSE(TLabel::exists(b));
    EXPECT_FALSE(TLabel::removeFile(b));
    EXPECT_TRUE(listing().empty());
}

TEST_F(FileTest, DirectoriesAreMadeEnteredAndRecognised) {
    const TLabel sub = path("sub");
    EXPECT_TRUE(TLabel::makeDirectory(sub));
    EXPECT_FALSE(TLabel::makeDirectory(sub));
    EXPECT_TRUE(TLabel::isDirectory(sub));
    // The separator goes onto a copy, since sub itself is used again further down.
    TLabel withSeparator(sub);
    withSeparator.append("\\");
    EXPECT_TRUE(TLabel::isDirectory(withSeparator));
    EXPECT_TRUE(TLabel::exists(withSeparator));
    ASSERT_TRUE(writeFile(path("plain"), "x"));
    EXPECT_FALSE(TLabel::isDirectory(path("plain")));
    EXPECT_TRUE(TLabel::exists(path("plain")));
    // A directory is no file to remove.
    EXPECT_FALSE(TLabel::removeFile(sub));

    // The working directory belongs to the whole process, so it is taken down here, before the
    // change, and entered again below; tests that run later would otherwise start inside sub.
    TLabel home = TLabel::getCwd();
    ASSERT_NE(home.data(), nullptr);
    EXPECT_EQ(home.encoding(), TLabel::wideEncoding);
    ASSERT_TRUE(TLabel::changeDirectory(sub));
    TLabel inside = TLabel::getCwd();
    EXPECT_TRUE(inside.endsWith(u"sub")) << inside;
    // Relative paths now start there.
    EXPECT_TRUE(writeFile("here.txt", "x"));
    EXPECT_TRUE(TLabel::changeDirectory(home));
    // Finding the file by its full name shows that the relative write landed in sub. The lookup
    // comes after the return home, because a relative dir_ would not resolve from inside sub.
    EXPECT_TRUE(TLabel::exists(path("sub\\here.txt")));
}

TEST_F(FileTest, SizeAndTimesOfAFile) {
    const TLabel file = path("timed.txt");
    // The clock is read before the file is written. The window from 5 seconds before to 60 after
    // leaves room for file times coarser than this clock and for a slow run.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(writeFile(file, "0123456789"));
    int32_t time = 0, size = 0;
    TLabel::statFile(file, &time, &size, 1);
    EXPECT_EQ(size, 10);
    EXPECT_GE(time, before - 5);
    EXPECT_LE(time, before + 60);
    for (int32_t which : {1, 2, 0}) {
        const int32_t t = TLabel::fileTime(file, which);
        EXPECT_GE(t, before - 5) << which;
        EXPECT_LE(t, before + 60) << which;
    }
    // Selector 0 is never earlier than selector 1 or 2, which the clamping test relies on too when
    // it moves a single time forward.
    EXPECT_GE(TLabel::fileTime(file, 0), TLabel::fileTime(file, 1));
    EXPECT_GE(TLabel::fileTime(file, 0), TLabel::fileTime(file, 2));
    // The variables still hold the valid results of the first call, so -1 proves that a failure
    // overwrites both.
    TLabel::statFile(path("missing"), &time, &size, 1);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(size, -1);
}

// Sizes and times are taken in 64 bits and clamped to the 32 bits that the
// helpers give.
TEST_F(FileTest, SizesAndTimesBeyond32BitsAreClamped) {
    const TLabel file = path("large.bin");
    ASSERT_TRUE(writeFile(file, "x"));
    const fs::path native = fs::path(dir_) / "large.bin";
    std::error_code error;
    // 3 GiB is 3221225472 bytes, above INT32_MAX, which is 2147483647. The shift is done in 64
    // bits because it would overflow an int.
    fs::resize_file(native, uint64_t{3} << 30, error);
    if (error) GTEST_SKIP() << "no file of 3 GiB here: " << error.message();
    EXPECT_EQ(TLabel::fileSize(file), INT32_MAX);
    // Some 75 years on, beyond the last second of 32-bit time.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 75);
    // 657000 hours are 2365200000 seconds, more than INT32_MAX by themselves, so the sum is past
    // the limit whatever the present date is.
    fs::last_write_time(native, later, error);
    if (error) GTEST_SKIP() << "no such time here: " << error.message();
    EXPECT_EQ(TLabel::fileTime(file, 1), INT32_MAX);
    EXPECT_EQ(TLabel::fileTime(file, 0), INT32_MAX);
    fs::remove(native, error);
}

TEST_F(FileTest, RemoveTreeRemovesEverythingBelow) {
    const TLabel tree = path("tree");
    ASSERT_TRUE(TLabel::makeDirectory(tree));
    // The tree holds a directory within a directory, an empty one, files on two levels and a name
    // outside Latin-1, so removal has to empty each level before the directory above it can go.
    ASSERT_TRUE(TLabel::makeDirectory(path("tree\\a")));
    ASSERT_TRUE(TLabel::makeDirectory(path("tree\\a\\b")));
    ASSERT_TRUE(TLabel::makeDirectory(path("tree\\empty")));
    ASSERT_TRUE(writeFile(path("tree\\a\\b\\deep.txt"), "x"));
    ASSERT_TRUE(writeFile(path("tree\\top.txt"), "x"));
    ASSERT_TRUE(writeFile(path(u"tree\\\u20ac.txt", TLabel::wideEncoding), "x"));
    TLabel withSeparator(tree);
    withSeparator.append("\\");
    EXPECT_TRUE(TLabel::removeTree(withSeparator));
    EXPECT_FALSE(TLabel::exists(tree));
    EXPECT_TRUE(listing().empty());
    // A tree that is already gone counts as a failure, not as work done.
    EXPECT_FALSE(TLabel::removeTree(tree));
    // A file is no tree.
    ASSERT_TRUE(writeFile(path("file"), "x"));
    EXPECT_FALSE(TLabel::removeTree(path("file")));
    EXPECT_TRUE(TLabel::exists(path("file")));
}

// Links inside the tree go, what they point to stays; a tree that is itself
// a link loses only the link.
TEST_F(FileTest, RemoveTreeNeverFollowsLinks) {
    const fs::path root(dir_);
    fs::create_directories(root / "outside" / "kept");
    {
        // Each unnamed stream closes at the end of its own statement, so the files are complete
        // and no handle is open when the removal starts.
        std::ofstream(root / "outside" / "kept" / "keep.txt") << "x";
        std::ofstream(root / "outside" / "file.txt") << "x";
    }
    fs::create_directories(root / "tree");
    std::error_code error;
    fs::create_directory_symlink(root / "outside", root / "tree" / "dirlink", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::create_symlink(root / "outside" / "file.txt", root / "tree" / "filelink", error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directory_symlink(root / "outside", root / "rootlink", error);
    ASSERT_FALSE(error) << error.message();

    EXPECT_TRUE(TLabel::removeTree(path("tree")));
    // symlink_status looks at the entry itself. Plain exists follows a link and would also report
    // a leftover link as absent once its target was gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
    EXPECT_TRUE(fs::exists(root / "outside" / "kept" / "keep.txt"));
    EXPECT_TRUE(fs::exists(root / "outside" / "file.txt"));

    EXPECT_TRUE(TLabel::removeTree(path("rootlink")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "rootlink")));
    EXPECT_TRUE(fs::exists(root / "outside" / "kept" / "keep.txt"));
}

// What the probe does when the walk is about to descend into "sub": the
// directory goes elsewhere and a link to the outside takes its name, as a
// process racing the walk could arrange.
struct Swap {
    // The test fills in these paths before the walk starts; movedTo lies outside the tree, so that
    // the directory really leaves it.
    fs::path tree, outside, movedTo;
    // Set at the first match, it limits the swap to one and tells the test afterwards that the
    // probe was reached.
    bool done = false;
    // Errors are kept here because the probe runs in the middle of removeTree; the test asserts on
    // them once the call is back.
    std::error_code error;
};
// The probe is handed nothing but the entry's name, so its paths and its findings have to pass
// through this global.
Swap swap;

void swapSubForALink(StringRef name) {
    // The name may arrive as UTF-16 or as single-byte text. Both are brought to UTF-16 for one
    // comparison, and a name with neither becomes empty and matches nothing.
    const std::u16string entry =
        name.wideText() ? std::u16string(name.wideText()) : unitsOf(TLabel(name.narrowText() ? name.narrowText() : ""));
    if (swap.done || entry != u"sub") return;
    swap.done = true;
    // The directory has to move first, to free its name for the link. If the move fails, no link
    // is made and the error stays for the test to see.
    fs::rename(swap.tree / "sub", swap.movedTo, swap.error);
    if (!swap.error) fs::create_directory_symlink(swap.outside, swap.tree / "sub", swap.error);
}

// Removal restores the probe however the test ends.
struct Probing {
    explicit Probing(TOVbase::Platform::RemoveTreeProbe probe) { TOVbase::Platform::removeTreeProbe = probe; }
    // The probe is set to null, not to its former value, so these objects must not be nested.
    ~Probing() { TOVbase::Platform::removeTreeProbe = nullptr; }
};

TEST_F(FileTest, RemoveTreeNeverFollowsADirectorySwappedForALink) {
    const fs::path root(dir_);
    fs::create_directories(root / "outside");
    fs::create_directories(root / "tree" / "sub");
    {
        std::ofstream(root / "outside" / "keep.txt") << "x";
        std::ofstream(root / "tree" / "sub" / "inner.txt") << "x";
    }
    std::error_code error;
    // A trial link settles beforehand whether links can be made here, so that a refusal skips the
    // test instead of failing it from inside the probe.
    fs::create_directory_symlink(root / "outside", root / "probe-link", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    fs::remove(root / "probe-link");

    // A fresh value clears done and error, which a repeated run in the same process would
    // otherwise inherit.
    swap = Swap();
    swap.tree = root / "tree";
    swap.outside = root / "outside";
    swap.movedTo = root / "moved";
    {
        Probing probing(swapSubForALink);
        EXPECT_TRUE(TLabel::removeTree(path("tree")));
    }
    // This comes before the checks on the files, for if the probe had never run, the outside would
    // be untouched without proving anything.
    ASSERT_TRUE(swap.done) << "the walk never came to the directory";
    ASSERT_FALSE(swap.error) << swap.error.message();
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt")) << "the link was followed";
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
    // The inner file outlives the call because its directory had left the tree before the walk
    // could enter it.
    EXPECT_TRUE(fs::exists(root / "moved" / "inner.txt"));
}

// A UTF-16 path with characters above U+00FF opens exactly the file of that
// name: nothing escaped, nothing else made.
TEST_F(FileTest, AUtf16PathOpensExactlyThatFile) {
    // The name mixes U+00E9, which fits into one byte, with characters that do not, so a
    // conversion that loses either kind shows up in the listing.
    const std::u16string name = u"caf\u00e9 \u20ac \u0416\u4e2d.txt";
    const TLabel file = path(name.c_str(), TLabel::wideEncoding);
    ASSERT_EQ(file.encoding(), TLabel::wideEncoding);
    ASSERT_TRUE(writeFile(file, "wide"));
    EXPECT_EQ(listing(), std::vector<std::u16string>{name});
    EXPECT_EQ(contents(file), "wide");
    EXPECT_TRUE(TLabel::exists(file));
    EXPECT_EQ(TLabel::fileSize(file), 4);

    const std::u16string dirName = u"\u0434\u0438\u0440";
    const TLabel sub = path(dirName.c_str(), TLabel::wideEncoding);
    ASSERT_TRUE(TLabel::makeDirectory(sub));
    EXPECT_TRUE(TLabel::isDirectory(sub));
    TLabel moved(sub);
    moved.appendPath(name.c_str(), "\\");
    EXPECT_TRUE(TLabel::renameFile(file, moved));
    EXPECT_EQ(listing(fs::path(dir_) / fs::path(dirName)), std::vector<std::u16string>{name});
    EXPECT_TRUE(TLabel::removeTree(sub));
    // An empty listing also shows that the rename left nothing under the old name.
    EXPECT_TRUE(listing().empty());
}

}  // namespace
