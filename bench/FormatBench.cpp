// The format engine against the runtime's snprintf for the same integer and
// string directives, and append-heavy label building against std::string.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "TLabel.h"

namespace {

void engineIntegers(benchmark::State& state) {
    char out[128];
    int i = 0;
    for (auto _ : state) {
        ++i;
        // Widened before the shift: as a 32-bit int, i << 20 would overflow from i = 2048 on. The
        // counter changes each round, so the same text is not formatted twice in a row.
        TLabel::formatPrintf(out, sizeof out, "%d %5x %8.3d|%lld|%-6u|", i, i, i, static_cast<long long>(i) << 20, i);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(engineIntegers);

void snprintfIntegers(benchmark::State& state) {
    char out[128];
    int i = 0;
    for (auto _ : state) {
        ++i;
        // For i = 1, %8.3d gives 001 padded to 8 columns and %lld gives 1048576. The cast below
        // makes the last argument the unsigned type that %u expects.
        std::snprintf(out, sizeof out, "%d %5x %8.3d|%lld|%-6u|", i, i, i, static_cast<long long>(i) << 20,
                      static_cast<unsigned>(i));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(snprintfIntegers);

void engineStrings(benchmark::State& state) {
    char out[128];
    const char* name = "a name of some length";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        TLabel::formatPrintf(out, sizeof out, "name=%s, short=%.3s, again %s!", name, name, name);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(engineStrings);

void snprintfStrings(benchmark::State& state) {
    char out[128];
    const char* name = "a name of some length";
    for (auto _ : state) {
        // Makes the pointer opaque to the compiler, which could otherwise use the known text to
        // work out part of the formatting in advance.
        benchmark::DoNotOptimize(name);
        // The precision cuts the name to "a n". The whole text is 67 characters, so the buffer of
        // 128 holds it without truncation.
        std::snprintf(out, sizeof out, "name=%s, short=%.3s, again %s!", name, name, name);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(snprintfStrings);

// Building a text of n pieces from nothing.
void labelAppend(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Created anew each round, so growing the buffer from empty and freeing it are both part
        // of the time.
        TLabel label;
        for (int i = 0; i < pieces; ++i) label.append("piece, ");
        benchmark::DoNotOptimize(label.data());
    }
}
// Each piece has 7 characters, so the finished texts are 112 and 1,792 characters long.
BENCHMARK(labelAppend)->Arg(16)->Arg(256);

void stringAppend(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // 16-bit characters, to match the UTF-16 text that a default-constructed label holds. The
        // literal here is already wide, whereas the label is given a narrow one.
        std::u16string text;
        for (int i = 0; i < pieces; ++i) text += u"piece, ";
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(stringAppend)->Arg(16)->Arg(256);

void labelAppendNarrow(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Started from a char literal instead of by the default constructor; its counterpart is
        // therefore std::string.
        TLabel label("");
        for (int i = 0; i < pieces; ++i) label.append("piece, ");
        benchmark::DoNotOptimize(label.data());
    }
}
BENCHMARK(labelAppendNarrow)->Arg(16)->Arg(256);

void stringAppendNarrow(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < pieces; ++i) text += "piece, ";
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(stringAppendNarrow)->Arg(16)->Arg(256);

void labelAppendFormat(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TLabel label("");
        // The format is interpreted again for each piece. With 16 pieces the text runs from 0 to
        // 15 and has 54 characters.
        for (int i = 0; i < pieces; ++i) label.appendFormat("%d, ", i);
        benchmark::DoNotOptimize(label.data());
    }
}
BENCHMARK(labelAppendFormat)->Arg(16)->Arg(256);

void stringAppendFormat(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < pieces; ++i) {
            // No format string is involved: the number becomes a temporary string, and the
            // separator is a second append.
            text += std::to_string(i);
            text += ", ";
        }
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(stringAppendFormat)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
