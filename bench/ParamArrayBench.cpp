// Writing and reading a large parameter array of mixed primitive values, on
// a new string stream, on one string stream used again and on a file
// stream, against the same bytes moved in one piece (into a new string
// stream, to and from the file, by memcpy) and against making and deleting
// the items alone. Every figure is in bytes of the stored form per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ParamArray.h"
#include "PrimParam.h"
#include "Types.h"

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

// The same into one string stream, written over each time: the stream's own
// growth is left out.
void writeArrayReused(benchmark::State& state) {
    TOVbase::ParamArray array = mixedArray();
    const int32_t size = array.size();
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    for (auto _ : state) {
        int32_t n = array.write(out, 0);
        if (n != size) state.SkipWithError("short write");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(writeArrayReused);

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

// The same from one string stream, read again each time.
void readArrayReused(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    const int32_t size = static_cast<int32_t>(form.size());
    std::stringstream in(form, std::ios::in | std::ios::out | std::ios::binary);
    for (auto _ : state) {
        TOVbase::ParamArray array;
        int32_t n = array.read(in, 0, TOVbase::ParamArray::arrayTypeCode);
        if (n != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(readArrayReused);

// A file of the benchmark's own in the temporary directory.
std::string benchFile() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/ParamArrayBench.tmp";
}

void writeArrayToFile(benchmark::State& state) {
    TOVbase::ParamArray array = mixedArray();
    const int32_t size = array.size();
    const std::string path = benchFile();
    for (auto _ : state) {
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        int32_t n = array.write(out, 0);
        if (n != size) state.SkipWithError("short write");
        benchmark::DoNotOptimize(n);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(writeArrayToFile);

void readArrayFromFile(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    const int32_t size = static_cast<int32_t>(form.size());
    const std::string path = benchFile();
    std::ofstream(path, std::ios::binary).write(form.data(), size);
    for (auto _ : state) {
        std::fstream in(path, std::ios::in | std::ios::out | std::ios::binary);
        TOVbase::ParamArray array;
        int32_t n = array.read(in, 0, TOVbase::ParamArray::arrayTypeCode);
        if (n != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(n);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(readArrayFromFile);

// The straightforward equivalents: the same bytes in one transfer into a
// new string stream, to and from the same file, and a memcpy.
void streamSameBytes(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    for (auto _ : state) {
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        out.write(form.data(), static_cast<std::streamsize>(form.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(form.size()));
}
BENCHMARK(streamSameBytes);

void fileSameBytes(benchmark::State& state) {
    const std::string form = storedForm(mixedArray());
    std::vector<char> back(form.size());
    const std::string path = benchFile();
    for (auto _ : state) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        file.write(form.data(), static_cast<std::streamsize>(form.size()));
        file.flush();
        file.seekg(0);
        file.read(back.data(), static_cast<std::streamsize>(back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(form.size()));
}
BENCHMARK(fileSameBytes);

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

// What a read cannot do without: making each item and, when the array goes,
// deleting it, through the hooks.
void createAndDeleteItems(benchmark::State& state) {
    std::vector<TOVapi::Param*> items(entries);
    for (auto _ : state) {
        for (int32_t i = 0; i < entries; ++i) items[i] = TOVbase::Types::createParam(1 + i % 9);
        for (int32_t i = 0; i < entries; ++i) delete items[i];
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(createAndDeleteItems);

}  // namespace

BENCHMARK_MAIN();
