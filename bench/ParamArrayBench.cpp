// Writing and reading a large parameter array of mixed primitive values,
// against a plain memcpy of the same number of bytes. Every figure is in
// bytes of the stored form per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ParamArray.h"
#include "PrimParam.h"

namespace {

constexpr int32_t entries = 10000;

// All nine primitive types in turn.
TOVbase::ParamArray mixedArray() {
    TOVbase::ParamArray array;
    array.resize(entries, 0, false);
    for (int32_t i = 0; i < entries; ++i) {
        TOVapi::Param* item = nullptr;
        switch (i % 9) {
            case 0:
                item = new PrimParam<bool>(i % 2 == 0);
                break;
            case 1:
                item = new PrimParam<char>(static_cast<char>(i));
                break;
            case 2:
                item = new PrimParam<unsigned char>(static_cast<unsigned char>(i));
                break;
            case 3:
                item = new PrimParam<short>(static_cast<short>(-i));
                break;
            case 4:
                item = new PrimParam<unsigned short>(static_cast<unsigned short>(i));
                break;
            case 5:
                item = new PrimParam<int>(-i * 1000);
                break;
            case 6:
                item = new PrimParam<unsigned int>(static_cast<unsigned>(i) * 7919u);
                break;
            case 7:
                item = new PrimParam<float>(static_cast<float>(i) * 0.25f);
                break;
            default:
                item = new PrimParam<double>(i / 3.0);
                break;
        }
        array.adopt(item, i);
    }
    return array;
}

std::string storedForm(const TOVbase::ParamArray& array) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    array.write(out, 0);
    return out.str();
}

void writeArray(benchmark::State& state) {
    TOVbase::ParamArray array = mixedArray();
    const int32_t size = array.size();
    for (auto _ : state) {
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        int32_t n = array.write(out, 0);
        if (n != size) state.SkipWithError("short write");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(writeArray);

void readArray(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    const int32_t size = static_cast<int32_t>(form.size());
    for (auto _ : state) {
        std::stringstream in(form, std::ios::in | std::ios::out | std::ios::binary);
        TOVbase::ParamArray array;
        int32_t n = array.read(in, 0, TOVbase::ParamArray::arrayTypeCode);
        if (n != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(readArray);

void memcpySameBytes(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    std::vector<char> target(form.size());
    for (auto _ : state) {
        std::memcpy(target.data(), form.data(), form.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(form.size()));
}
BENCHMARK(memcpySameBytes);

}  // namespace

BENCHMARK_MAIN();
