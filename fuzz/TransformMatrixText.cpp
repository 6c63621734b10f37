// A transform's text form with its component file: the first byte splits
// the rest into the text the reader reads and the contents of "fuzz.trn",
// which is written into a scratch directory beside the text, so that a
// quoted "fuzz.trn" in the text opens it. A read may fail anywhere, and
// whatever way it ends the component stream it opened is gone (the leak
// check sees one left behind).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Creator.h"
#include "TLabel.h"
#include "TransformMatrix.h"

namespace {

const std::string& scratchDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz-transform-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    const size_t textSize = std::min<size_t>(size - 1, data[0]);
    const uint8_t* text = data + 1;
    const uint8_t* file = text + textSize;
    const size_t fileSize = size - 1 - textSize;
    const std::string& dir = scratchDir();
    writeFile(dir + "/main.txt", text, textSize);
    writeFile(dir + "/fuzz.trn", file, fileSize);

    static std::ostream sink(nullptr);
    TOVbase::Creator reader;
    reader.setErrorLog(&sink);
    if (!reader.openSource("main.txt", dir.c_str())) std::abort();
    TOVbase::TransformMatrix m;
    m.readText(&reader);
    return 0;
}
