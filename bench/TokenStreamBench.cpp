// Reading a few megabytes of words, quoted strings and numbers with the
// token stream against std::istream's >> std::string and >> double on the
// same text in the same run.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "TOVbase.h"
#include "TokenStream.h"

namespace {

// Lines of a word, a number, a quoted string and a number, about 4 MB.
const std::string& sampleText() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < (4u << 20); ++i)
            t += "item" + std::to_string(i) + " " + std::to_string(i * 0.125) + " \"quoted_" + std::to_string(i % 97) +
                 "\" " + std::to_string(-i) + "e-3\n";
        return t;
    }();
    return text;
}

void tokenStream(benchmark::State& state) {
    const std::string& text = sampleText();
    for (auto _ : state) {
        TOVbase::TokenStream s;
        s.setInput(TOVbase::makeInputStream(text.data(), static_cast<int32_t>(text.size())), true, 1, 1);
        TLabel word;
        double sum = 0, value = 0;
        int64_t items = 0;
        while (s.getToken(&word) && s.getReal(&value, true)) {
            sum += value;
            if (!s.getToken(&word) || !s.getReal(&value, true)) break;
            sum += value;
            ++items;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(tokenStream)->Unit(benchmark::kMillisecond);

void standardStream(benchmark::State& state) {
    const std::string& text = sampleText();
    for (auto _ : state) {
        std::istringstream in(text);
        std::string word;
        double sum = 0, value = 0;
        int64_t items = 0;
        while (in >> word >> value) {
            sum += value;
            if (!(in >> word >> value)) break;
            sum += value;
            ++items;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(standardStream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
