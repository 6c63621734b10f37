// The object reader's create on arbitrary text: the first byte chooses the
// type name (every name of the registry, then names it does not know), the
// second the input's encoding and stream version, and the rest is the text.
// Whatever is made is printed and deleted; afterwards the reader must hold
// no names and an empty path, and a date read must leave it usable.
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

#include "Creator.h"
#include "TLabel.h"
#include "Time.h"
#include "Types.h"

namespace {

const char* const typeNames[] = {
    "bool",
    "char",
    "uchar",
    "short",
    "ushort",
    "int",
    "uint",
    "float",
    "double",
    "vector",
    "string",
    "id",
    "parray",
    "time",
    "null",
    "list",
    "mlist",
    "checksum",
    "watermark",
    "license",
    "bitmap",
    "button",
    "checkbox",
    "combobox",
    "constantcontrol",
    "intedit",
    "listbox",
    "realedit",
    "rollout",
    "fileChooser",
    "slider",
    "static",
    "textedit",
    "imageControl",
    "filter",
    "tvertList",
    "textureMeshList",
    "mesh",
    "textureMesh",
    "textureList",
    "texture",
    "transformMatrix",
    "symlink",
    "licenseTable",
    "project",
    "downloadQueue",
    "bulletin",
    "currDateStr",
    "permgroup",
    "ReportConnections",
    "ReportInstall",
    "ReportLicenses",
    "ReportSelection",
    // Names the registry does not know.
    "",
    "nosuch",
    "Int",
    "wstring",
    "TransformMatrix",
};
constexpr size_t typeCount = sizeof typeNames / sizeof typeNames[0];
const int32_t versions[] = {1, 2, 1000, 2000, 3000};

// Times are the host's to make: this factory stands in for it.
TOVapi::Param* timeFactory(int32_t code) { return code == TOVbase::Time::storedTypeCode ? new TOVbase::Time : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = TOVbase::Types::registerFactory(timeFactory, true);
    (void)registered;
    if (size < 2 || size > 8192) return 0;
    const char* type = typeNames[data[0] % typeCount];
    const int32_t encoding = 1 + data[1] % 5;
    const int32_t version = versions[(data[1] / 5) % 5];
    // Reports go nowhere: a stream without a buffer takes every write.
    static std::ostream sink(nullptr);

    TOVbase::Creator reader;
    reader.setErrorLog(&sink);
    reader.setPathInReports((data[1] & 0x80) != 0);
    reader.setInput(new std::istringstream(std::string(reinterpret_cast<const char*>(data + 2), size - 2),
                                           std::ios::in | std::ios::binary),
                    true, 1, encoding);
    reader.setVersion(version);
    TOVapi::Param* made = reader.create("fuzz/value", type);
    if (made) {
        std::ostringstream out;
        out.precision(17);
        made->print(out, 0, 0);
        delete made;
    }
    if (reader.depth() != 0 || reader.getPath().length() != 0) std::abort();
    int64_t seconds = 0;
    TOVbase::Time::parseDateToken(&reader, seconds, true);
    return 0;
}
