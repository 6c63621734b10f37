// Reading and rewriting key/value files in a scratch directory, with the
// exact bytes of every rewritten file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "IniFileSupport.h"

namespace {

using inifile_test::chars;
using inifile_test::decode;
using inifile_test::encode;
using inifile_test::label;
using inifile_test::ScratchFile;
using TOVbase::IniFile;

// Key a stands on two lines apart from each other, so both the choice of an occurrence and the
// place of a rewrite show in the results. The separators are blanks while a written entry gets a
// tab, so copied lines can be told from rewritten ones.
const std::string fourLines = "a 1\r\n# a comment\r\nb 2\r\na 3\r\n";

// Copies the label texts into values that a whole-vector comparison can use. With n = 0 the
// pointer is not touched, so null is fine then.
std::vector<std::u32string> texts(const TLabel* labels, int32_t n) {
    std::vector<std::u32string> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(chars(labels[i]));
    return out;
}

// A single lookup gives the first of several equal keys, and an absent or empty key gives an empty
// text rather than an error.
TEST(IniFileRead, TheOperationsOnFourLines) {
    ScratchFile scratch("read-four-lines");
    scratch.write(fourLines);
    IniFile file = scratch.file();
    EXPECT_EQ(chars(file.retrieveKey("a")), U"1");
    EXPECT_EQ(chars(file.retrieveKey(u"b")), U"2");
    EXPECT_EQ(chars(file.retrieveKey("c")), U"");
    EXPECT_EQ(chars(file.retrieveKey("")), U"");

    // Starts at a count no call returns, so the checks below prove that n was set.
    int32_t n = -1;
    TLabel* matching = file.retrieveAllMatchingKeys("a", n);
    EXPECT_EQ(texts(matching, n), (std::vector<std::u32string>{U"1", U"3"}));
    // The caller owns the returned array and must release it with delete[]. Without a match there
    // is no array at all, only null and a count of 0.
    delete[] matching;
    EXPECT_EQ(file.retrieveAllMatchingKeys("c", n), nullptr);
    EXPECT_EQ(n, 0);

    const struct Case {
        std::vector<const char*> keys;
        std::vector<std::u32string> values;
    } cases[] = {
        {{"a", "b", "a"}, {U"1", U"2", U"3"}},
        {{"a", "a", "a"}, {U"1", U"3", U""}},  // a key asked k times gets its first k entries
        {{"b", "x", "a", "b"}, {U"2", U"", U"1", U""}},
        {{"A"}, {U""}},  // keys are case-sensitive
    };
    for (const Case& c : cases) {
        std::vector<TLabel> keys;
        for (const char* k : c.keys) keys.emplace_back(k);
        // Every slot starts with a text, so a key that is not found must actively clear its value;
        // a slot merely skipped would still read "stale".
        std::vector<TLabel> values(keys.size(), TLabel("stale"));
        file.retrieveKeys(keys.data(), values.data(), static_cast<int32_t>(keys.size()));
        EXPECT_EQ(texts(values.data(), static_cast<int32_t>(values.size())), c.values) << c.keys.size();
    }

    // Keys and values come back as two parallel arrays in file order, duplicates included, and the
    // caller deletes both.
    TLabel* keys = nullptr;
    TLabel* values = nullptr;
    ASSERT_TRUE(file.retrieveAllKeys(keys, values, n));
    EXPECT_EQ(texts(keys, n), (std::vector<std::u32string>{U"a", U"b", U"a"}));
    EXPECT_EQ(texts(values, n), (std::vector<std::u32string>{U"1", U"2", U"3"}));
    delete[] keys;
    delete[] values;
}

// Far more keys asked than a table of n by n buckets could be made for; the
// last asks for k7 a second time.
TEST(IniFileRead, ManyAskedKeys) {
    // The file has only three entries, two of them for k7, so nearly all requests must come back
    // empty and the few hits must land at exactly the right index.
    ScratchFile scratch("read-many-keys");
    scratch.write("k7 seven\nk49999 last\nk7 again\n");
    IniFile file = scratch.file();
    // 50001 squared is 2500100001, above the largest int32_t, 2147483647, so a size computed as n
    // times n would overflow.
    const int32_t n = 50001;
    std::vector<TLabel> keys(static_cast<size_t>(n));
    // Indices 0 to 49999 ask for distinct keys and index 50000 asks for k7 once more. Index 7
    // therefore gets "seven", the first k7 entry, and index 50000 gets "again", the second.
    for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)].format("k%d", i == n - 1 ? 7 : i);
    std::vector<TLabel> values(keys.size());
    file.retrieveKeys(keys.data(), values.data(), n);
    for (int32_t i = 0; i < n; ++i) {
        const std::u32string want = i == 7 ? U"seven" : i == 49999 ? U"last" : i == n - 1 ? U"again" : U"";
        ASSERT_EQ(chars(values[static_cast<size_t>(i)]), want) << i;
    }
}

TEST(IniFileRead, AMissingFileIsEmpty) {
    ScratchFile scratch("read-missing");
    IniFile file = scratch.file();
    EXPECT_EQ(chars(file.retrieveKey("a")), U"");
    // Not real arrays: the pointers and the count of 7 only have to differ from null and 0, to
    // show that a failing call resets all three outputs. They must not be dereferenced or deleted.
    TLabel* keys = reinterpret_cast<TLabel*>(1);
    TLabel* values = keys;
    int32_t n = 7;
    EXPECT_FALSE(file.retrieveAllKeys(keys, values, n));
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(n, 0);
    // The bulk lookup returns nothing to signal the missing file; it shows only as values emptied
    // like those of unknown keys.
    const TLabel asked[] = {TLabel("a")};
    TLabel got[] = {TLabel("stale")};
    file.retrieveKeys(asked, got, 1);
    EXPECT_EQ(got[0].length(), 0);
}

// The forms an entry may take, one file per case, read by every operation.
TEST(IniFileRead, EntryForms) {
    // keys[i] and values[i] describe entry i of the text. A key without a value still counts as an
    // entry, with an empty value, so both lists have the same length and one n serves for both.
    const struct Case {
        const char* what;
        std::string text;
        std::vector<std::u32string> keys, values;
    } cases[] = {
        {"value to the end of the line, blanks before a comment kept",
         "k  v w  # note\nl\tx\n",
         {U"k", U"l"},
         {U"v w  ", U"x"}},
        {"quoted key and value", "\"my key\" \"  a # b  \"\n", {U"my key"}, {U"  a # b  "}},
        {"a quoted CR LF holds only the LF", "k \"one\r\ntwo\"\r\n", {U"k"}, {U"one\ntwo"}},
        {"escapes after #!v2 only", "k a\\tb\n#!v2\nl \"a\\tb\"\n", {U"k", U"l"}, {U"a\\tb", U"a\tb"}},
        {"block comments and blank lines", "\n  #< a\n b ># k 1\n\n\nl 2", {U"k", U"l"}, {U"1", U"2"}},
        {"a key alone on a line and on the last line", "k\nl 2\nm", {U"k", U"l", U"m"}, {U"", U"2", U""}},
        {"a comment right after the key", "k# c\n", {U"k"}, {U""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFile scratch("read-forms");
        scratch.write(c.text);
        IniFile file = scratch.file();
        TLabel* keys = nullptr;
        TLabel* values = nullptr;
        int32_t n = 0;
        ASSERT_TRUE(file.retrieveAllKeys(keys, values, n));
        EXPECT_EQ(texts(keys, n), c.keys);
        EXPECT_EQ(texts(values, n), c.values);
        delete[] keys;
        delete[] values;
    }
}

// The same entries in every encoding read alike, and a rewrite keeps the
// characters, in single-byte text when they all fit.
TEST(IniFileEncodings, EveryEncodingReadsAndRewrites) {
    // U+00E9 is above ASCII but still fits one byte, so it proves that the comment survives the
    // way from a wide encoding back to single bytes.
    const std::u32string text = U"a 1\r\n# c\u00E9\r\nb 2\r\n";
    // 1 is single-byte text, 2 and 3 are UTF-16 with the low or the high byte first, 4 and 5 are
    // UTF-32 in the same order.
    for (int encoding = 1; encoding <= 5; ++encoding) {
        SCOPED_TRACE(encoding);
        ScratchFile scratch("encodings");
        scratch.write(encode(text, encoding));
        IniFile file = scratch.file();
        EXPECT_EQ(chars(file.retrieveKey("b")), U"2");
        // The temporary vector lives until the end of the full expression, so the pointer from
        // data() stays valid during the call.
        EXPECT_TRUE(file.writeKey("a", std::vector<TLabel>{TLabel("x")}.data(), 1));
        // One expected text serves for all five encodings: the mark is gone, a is rewritten with a
        // tab, and the line of b keeps its blank because it is copied.
        EXPECT_EQ(scratch.read(), std::string("a\tx\r\n# c\xE9\r\nb 2\r\n"));
    }
    // Characters that UTF-16 cannot keep keep the file in UTF-32.
    ScratchFile scratch("encodings-wide");
    // U+1F600 is above 0xFFFF, so one 16-bit unit cannot hold it. The rewritten entry ends in CR
    // LF, while the copied comment line keeps its bare LF.
    scratch.write(encode(U"# \U0001F600\na 1\n", 4));
    IniFile file = scratch.file();
    EXPECT_TRUE(file.writeKey("a", std::vector<TLabel>{TLabel("x")}.data(), 1));
    EXPECT_EQ(scratch.read(), encode(U"# \U0001F600\na\tx\r\n", 4));
}

using Write = std::function<bool(IniFile&)>;

// Returns the write as a function so that a table can hold it and run it later on the case's own
// file. The values are copied into it, but key is kept as a pointer, so it must outlive the call;
// the table passes literals.
Write writeKey(const char* key, std::vector<std::u32string> values) {
    return [key, values](IniFile& file) {
        std::vector<TLabel> labels;
        for (const std::u32string& v : values) labels.push_back(label(v));
        return file.writeKey(key, labels.data(), static_cast<int32_t>(labels.size()));
    };
}

// The count comes from keys alone, so values must hold at least as many texts. Unlike writeKey,
// which gives several values to one key, this pairs them one to one.
Write writeKeys(std::vector<std::u32string> keys, std::vector<std::u32string> values) {
    return [keys, values](IniFile& file) {
        std::vector<TLabel> k, v;
        for (const std::u32string& s : keys) k.push_back(label(s));
        for (const std::u32string& s : values) v.push_back(label(s));
        return file.writeKeys(k.data(), v.data(), static_cast<int32_t>(k.size()));
    };
}

struct RewriteCase {
    const char* what;
    // False leaves the file uncreated, which is a different start from an existing file with no
    // bytes.
    bool exists;
    std::string before;
    Write write;
    // The result expected from the write: true when the file was rewritten, false when it was
    // refused.
    bool written;
    std::string after;  // the whole file; ignored when the write is refused (the file must not change)
};

// Edge cases of the rewrite, each with the file's exact bytes afterwards.
TEST(IniFileRewrite, ExactBytes) {
    // One value above 255 widens the whole file, not just its own line: the other three lines keep
    // their characters, now in two bytes each behind the mark.
    const std::string wideFour = encode(U"a 1\r\n# a comment\r\nb\t\u0101\r\na 3\r\n", 2);
    // New entries take the place of the key's first line and its other lines go: for a = x, y the
    // line "a 1" becomes two lines and "a 3" vanishes. A key not yet in the file is appended,
    // after a line end is added where the last line has none. An empty value writes no line.
    const RewriteCase cases[] = {
        {"a with x and y in place of its first line", true, fourLines, writeKey("a", {U"x", U"y"}), true,
         "a\tx\r\na\ty\r\n# a comment\r\nb 2\r\n"},
        {"a with only an empty value goes", true, fourLines, writeKey("a", {U""}), true, "# a comment\r\nb 2\r\n"},
        {"c after a last line without a line end", true, "a 1\r\nb 2", writeKey("c", {U"z"}), true,
         "a 1\r\nb 2\r\nc\tz\r\n"},
        {"a key alone on the last line stays", true, "a 1\r\nk", writeKey("b", {U"x"}), true, "a 1\r\nk\r\nb\tx\r\n"},
        {"a key alone on the last line is an entry", true, "a 1\nk", writeKey("k", {U"x"}), true, "a 1\nk\tx\r\n"},
        {"a new file", false, "", writeKeys({U"a", U"b"}, {U"x", U"y"}), true, "a\tx\r\nb\ty\r\n"},
        {"a file of the UTF-16 mark alone holds no entries", true, "\xFF\xFE", writeKey("a", {U"x"}), true, "a\tx\r\n"},
        {"a value above 255 makes UTF-16 with its mark", true, fourLines, writeKey("b", {U"\u0101"}), true, wideFour},
        {"a comment on the key's line goes with it, the lines after it stay", true,
         "a 1 # note\r\n# c1\r\n\r\n  \r\nb 2\r\n", writeKey("a", {U"x"}), true, "a\tx\r\n# c1\r\n\r\n  \r\nb 2\r\n"},
        {"a block comment on the key's line stays", true, "a 1 #< b\n ># c 2\n", writeKey("a", {U"x"}), true,
         "a\tx\r\n#< b\n ># c 2\n"},
        {"the same key asked twice", true, fourLines, writeKeys({U"a", U"a"}, {U"x", U"y"}), true,
         "a\tx\r\na\ty\r\n# a comment\r\nb 2\r\n"},
        {"untouched quoted entries are copied as read", true, "q \"  v # w \"\r\nr \"l1\r\nl2\" # c\r\n",
         writeKey("a", {U"x"}), true, "q \"  v # w \"\r\nr \"l1\r\nl2\" # c\r\na\tx\r\n"},
        {"untouched escapes are copied as read", true, "#!v2\r\nq \"t\\tb\\\"\" u\\x41\\\r\n", writeKey("a", {U"x"}),
         true, "#!v2\r\nq \"t\\tb\\\"\" u\\x41\\\r\na\tx\r\n"},
        {"values that would not read back are quoted", true, "",
         writeKeys({U"a", U"b", U"c", U"d", U"e", U"f"}, {U" lead", U"trail\t", U"x#y", U"l1\nl2", U"in side", U"\\"}),
         true, "a\t\" lead\"\r\nb\t\"trail\t\"\r\nc\t\"x#y\"\r\nd\t\"l1\nl2\"\r\ne\tin side\r\nf\t\\\r\n"},
        {"keys that would not read back are quoted", true, "", writeKeys({U"my key", U"k#"}, {U"1", U"2"}), true,
         "\"my key\"\t1\r\n\"k#\"\t2\r\n"},
        {"escapes of version 2 where it is in force", true, "#!v2\n",
         writeKeys({U"a", U"b", U"c"}, {U"q\"", U"cr\rlf\n", U"back\\slash"}), true,
         "#!v2\na\t\"q\\\"\"\r\nb\t\"cr\\rlf\\n\"\r\nc\t\"back\\\\slash\"\r\n"},
        {"in place, the version of the entry's own place", true, "a 1\n#!v2\nb 2\n",
         writeKeys({U"a", U"b"}, {U"\\", U"\\"}), true, "a\t\\\r\n#!v2\nb\t\"\\\\\"\r\n"},
        {"a double quote in version 1 is refused", true, fourLines, writeKey("a", {U"q\"q"}), false, ""},
        {"a CR in version 1 is refused", true, fourLines, writeKey("b", {U"x\ry"}), false, ""},
        {"an empty key is refused", true, fourLines, writeKey("", {U"x"}), false, ""},
        {"an unterminated quoted string is refused", true, "a 1\nb \"open\nc 3\n", writeKey("a", {U"x"}), false, ""},
        {"an unknown stream version is refused", true, "a 1\n#!v3\nc 3\n", writeKey("c", {U"x"}), false, ""},
        {"an unclosed block comment would swallow the new key", true, "a 1\n#< open\n", writeKey("c", {U"x"}), false,
         ""},
        {"an odd byte after UTF-16 text is refused", true, encode(U"a 1\n", 2) + "x", writeKey("a", {U"y"}), false, ""},
        {"a text that would start like a byte-order mark is written wider", true, "", writeKey("\xFF\xFE", {U"x"}),
         true, encode(U"\u00FF\u00FE\tx\r\n", 2)},
    };
    // Quotes appear only where plain text would read back differently: " lead" needs them, "in
    // side" does not, since a value runs to the end of its line. Version 1 has no escapes, so a
    // lone backslash is written bare there but as two in quotes after #!v2, and a double quote or
    // CR can only be refused.
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFile scratch("rewrite-bytes");
        if (c.exists) scratch.write(c.before);
        IniFile file = scratch.file();
        EXPECT_EQ(c.write(file), c.written);
        if (c.written) {
            EXPECT_EQ(scratch.read(), c.after);
        } else if (c.exists) {
            // A refusal must be total: not even the lines ahead of the offending place may have
            // changed.
            EXPECT_EQ(scratch.read(), c.before);
        }
        // Holds after success and refusal alike: no temporary file stays beside the real one.
        EXPECT_FALSE(scratch.exists("settings.ini.tmp"));
    }
}

// A name that exists but cannot be read as a file is never replaced.
TEST(IniFileRewrite, AnExistingNameThatCannotBeReadIsLeftAlone) {
    ScratchFile scratch("rewrite-unreadable");
    // A directory takes the place of settings.ini, so the name exists although it cannot be opened
    // as a file. That must not be mistaken for a missing file, which a write would create.
    std::filesystem::create_directory(scratch.path());
    // The file inside would be lost if the directory were removed or replaced, so its content is
    // the evidence that neither happened.
    std::ofstream(scratch.path() + "/inside") << "kept";
    IniFile file = scratch.file();
    EXPECT_FALSE(writeKey("a", {U"x"})(file));
    EXPECT_EQ(testhost::readWholeFile(scratch.path() + "/inside"), "kept");
    EXPECT_FALSE(scratch.exists("settings.ini.tmp"));
}

// The path keeps every character of the name, whichever of name and
// directory is UTF-16.
TEST(IniFileRewrite, AUtf16NameKeepsItsCharacters) {
    struct Case {
        const char* what;
        bool wideDirectory;
    };
    const Case cases[] = {{"in a single-byte directory", false}, {"in a UTF-16 directory", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFile scratch("rewrite-wide-name");
        const std::u16string name = u"\u0101.ini";
        TLabel directory(scratch.dir().c_str());
        // The directory's characters stay the same; only their width changes, so both cases must
        // end in the same path.
        if (c.wideDirectory) directory.convert(TLabel::wideEncoding);
        IniFile file(TLabel(name.c_str()), directory);
        // The name starts after the directory and one separator, at index size + 1. Reading 0x101
        // there shows that the path was not narrowed to bytes when its parts were joined.
        EXPECT_EQ(TLabel(file.getPath()).charAt(static_cast<int32_t>(scratch.dir().size()) + 1), 0x101u);
        EXPECT_TRUE(writeKey("a", {U"x"})(file));
        // Opens the file through std::filesystem with the UTF-16 name, independently of the path
        // that IniFile built, so a file created under a mangled name would not be found.
        std::ifstream in(std::filesystem::path(scratch.dir()) / std::filesystem::path(name), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\tx\r\n");
    }
}

TEST(IniFileRewrite, CountsAndNoKeys) {
    ScratchFile scratch("rewrite-counts");
    scratch.write(fourLines);
    IniFile file = scratch.file();
    const TLabel keys[] = {TLabel("a")};
    // The null value array is acceptable because the only counts paired with it are 0, which reads
    // nothing, and -1, which is refused.
    TLabel* values[] = {nullptr};
    const int32_t none[] = {0};
    const int32_t negative[] = {-1};
    // No keys at all is a successful write that changes nothing, whereas a negative count of keys
    // or of values, or a null key array, is refused.
    EXPECT_TRUE(file.writeKeyValues(keys, 0, values, none));
    EXPECT_FALSE(file.writeKeyValues(keys, -1, values, none));
    EXPECT_FALSE(file.writeKeyValues(keys, 1, values, negative));
    EXPECT_FALSE(file.writeKeyValues(nullptr, 1, values, none));
    // Checked once after all four calls, since none of them may touch the file.
    EXPECT_EQ(scratch.read(), fourLines);
    // No values at all for a key removes it, as only empty ones do.
    EXPECT_TRUE(file.writeKeyValues(keys, 1, values, none));
    // Both lines of a are gone, not only the first.
    EXPECT_EQ(scratch.read(), "# a comment\r\nb 2\r\n");
}

}  // namespace
