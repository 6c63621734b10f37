// retrieveKeys for 10, 1,000 and 10,000 keys from a file of 100,000 entries,
// against one retrieveAllKeys pass into a std::unordered_multimap from which
// the same keys are then looked up, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "IniFile.h"
#include "TLabel.h"

namespace {

// The names carry six digits, so every key up to key099999 has the same length. askedKeys divides
// this number by n to get its step.
constexpr int entryCount = 100000;

// The file, written once: key000000 value0 to key099999 value99999.
const std::string& directory() {
    // The lambda runs on the first call only, so the file is made once per process and the later
    // benchmarks get just the path. The stream closes as the lambda returns, which puts the last
    // buffered lines on disk before an IniFile opens the file.
    static const std::string dir = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "tov-inifile-bench";
        std::filesystem::create_directories(p);
        // Binary mode keeps the \r\n written below as it is, where text mode on Windows would make
        // it \r\r\n.
        std::ofstream out(p / "bench.ini", std::ios::binary | std::ios::trunc);
        char line[64];
        for (int i = 0; i < entryCount; ++i) {
            std::snprintf(line, sizeof line, "key%06d value%d\r\n", i, i);
            out << line;
        }
        return p.string();
    }();
    return dir;
}

// n keys spread evenly over the file.
std::vector<TLabel> askedKeys(int n) {
    std::vector<TLabel> keys(static_cast<size_t>(n));
    // The step is an integer quotient: n = 10 gives 10000 and asks for key000000, key010000 and so
    // on to key090000. An n above entryCount would give step 0 and the same key each time.
    for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)].format("key%06d", i * (entryCount / n));
    return keys;
}

void RetrieveKeys(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TOVbase::IniFile file("bench.ini", directory().c_str());
    std::vector<TLabel> keys = askedKeys(n);
    std::vector<TLabel> values(keys.size());
    for (auto _ : state) {
        file.retrieveKeys(keys.data(), values.data(), n);
        benchmark::DoNotOptimize(values.data());
    }
    if (values.back().length() == 0) state.SkipWithError("a key was not found");
    // The rate counts the entries of the file and not the keys asked for, so it compares directly
    // across n and with the multimap.
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

void AllKeysIntoMultimap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TOVbase::IniFile file("bench.ini", directory().c_str());
    std::vector<TLabel> asked = askedKeys(n);
    std::vector<std::string> askedText;
    for (TLabel& k : asked) askedText.emplace_back(k.cstr(true));
    std::vector<std::string> found(askedText.size());
    for (auto _ : state) {
        TLabel* keys = nullptr;
        TLabel* values = nullptr;
        int32_t count = 0;
        file.retrieveAllKeys(keys, values, count);
        // With a bucket for each entry and the default load factor of 1, the map does not rehash
        // while it is filled.
        std::unordered_multimap<std::string, std::string> map(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) map.emplace(keys[i].cstr(true), values[i].cstr(true));
        // The map holds its own strings, so both arrays, which the caller has to delete, can go
        // before the lookups.
        delete[] keys;
        delete[] values;
        for (size_t i = 0; i < askedText.size(); ++i) {
            auto at = map.find(askedText[i]);
            found[i] = at == map.end() ? std::string() : at->second;
        }
        benchmark::DoNotOptimize(found.data());
    }
    if (found.back().empty()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(int64_t(state.iterations()) * entryCount);
}

BENCHMARK(RetrieveKeys)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(AllKeysIntoMultimap)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
