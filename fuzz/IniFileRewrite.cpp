// Key/value files from arbitrary bytes: the bytes after the first become a
// file in a scratch directory, every read operation runs on it, and then a
// rewrite of one of its keys (the first byte picks the key and the value).
// A refused rewrite leaves the bytes as they were; a rewrite that succeeds
// leaves every other entry as it was and the key with its one new value.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IniFile.h"
#include "TLabel.h"

namespace {

// Made on first use and removed when the process ends; the text lives on
// until then, past the static objects' destruction.
const std::string& scratchDir() {
    static const std::string* dir = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("tov-inifile-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*dir, ignored);
        });
        return new std::string(p.string());
    }();
    return *dir;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct Entry {
    TLabel key, value;
};

std::vector<Entry> entries(TOVbase::IniFile& file) {
    TLabel* keys = nullptr;
    TLabel* values = nullptr;
    int32_t n = 0;
    file.retrieveAllKeys(keys, values, n);
    std::vector<Entry> out;
    for (int32_t i = 0; i < n; ++i) out.push_back({keys[i], values[i]});
    delete[] keys;
    delete[] values;
    return out;
}

bool same(const TLabel& a, const TLabel& b) { return TLabel::compare(a, b) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = scratchDir() + "/fuzz.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    TOVbase::IniFile file("fuzz.ini", scratchDir().c_str());

    const std::vector<Entry> before = entries(file);
    std::vector<TLabel> keys;
    for (size_t i = 0; i < before.size() && i < 64; ++i) keys.push_back(before[i].key);
    if (!keys.empty()) {
        std::vector<TLabel> values(keys.size());
        file.retrieveKeys(keys.data(), values.data(), static_cast<int32_t>(keys.size()));
        // The keys are the entries' own, in file order: the k-th asking of a
        // key gets its k-th entry, which is the entry it came from.
        for (size_t i = 0; i < keys.size(); ++i)
            if (!same(values[i], before[i].value)) std::abort();
        if (keys[0].length() > 0 && !same(file.retrieveKey(keys[0]), before[0].value)) std::abort();
        int32_t n = 0;
        TLabel* matching = file.retrieveAllMatchingKeys(keys[0], n);
        delete[] matching;
    }

    const TLabel key = before.empty() ? TLabel("fz") : before[pick % before.size()].key;
    static const char16_t* const pool[] = {u"x", u" lead", u"q\"", u"\\", u"l\nx", u"\u0101", u"#", u"cr\r"};
    const TLabel value(pool[(pick >> 4) % 8]);
    if (!file.writeKey(key, &value, 1)) {
        if (readAll(path) != bytes) std::abort();
        return 0;
    }
    const std::vector<Entry> after = entries(file);
    std::vector<const Entry*> expected;
    const Entry written{key, value};
    bool placed = false;
    for (const Entry& e : before) {
        if (!same(e.key, key)) {
            expected.push_back(&e);
        } else if (!placed) {
            expected.push_back(&written);
            placed = true;
        }
    }
    if (!placed) expected.push_back(&written);
    if (after.size() != expected.size()) std::abort();
    for (size_t i = 0; i < after.size(); ++i)
        if (!same(after[i].key, expected[i]->key) || !same(after[i].value, expected[i]->value)) std::abort();
    return 0;
}
