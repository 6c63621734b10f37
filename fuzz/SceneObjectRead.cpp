// The stored forms of guides, proxies and content templates on arbitrary
// bytes: a read stays within the stream, a refused read changes nothing, and
// whatever a read accepts stores back to a form that reads the same values.
// One plug-in object lives for the whole run, so that arrays build nested
// objects through the plug-in's factory too; templates are read inside a
// scene load, which they join and leave again when they end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "Attractor.h"
#include "Focus.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "TOVsctInternal.h"
#include "TemplateTovId.h"

namespace {

// A host that makes nothing: no meshes, no instances.
class NoHost : public TOVapi {
public:
    TOVapi::BaseObject* createObject(int32_t) override { return nullptr; }
    TOVapi::Param* createParam(int32_t) override { return nullptr; }
};

TOVscatter* keepPluginObject() {
    static NoHost host;
    static TOVscatter* plugin = TOVgetSCT(&host);
    if (!plugin) std::abort();
    return plugin;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double strengthOf(TOVscatter::Guide& g) { return g.getStrength(); }
double strengthOf(TOVscatter::Proxy&) { return 0.0; }
void setStrength(TOVscatter::Guide& g, double s) { g.setStrength(s); }
void setStrength(TOVscatter::Proxy&, double) {}

template <class T>
void readAs(const std::string& bytes) {
    std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
    T object;
    object.setId(5);
    setStrength(object, 12.0);
    const double before = strengthOf(object);
    const int32_t n = object.read(in, 0, 0);
    if (n < 0) {
        if (object.getId() != 5 || !sameBits(strengthOf(object), before)) std::abort();
        return;
    }
    if (static_cast<std::size_t>(n) > bytes.size()) std::abort();

    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    if (object.write(out, 0) != T::storedSize || out.str().size() != static_cast<std::size_t>(T::storedSize))
        std::abort();
    T again;
    std::stringstream back(out.str(), std::ios::in | std::ios::out | std::ios::binary);
    if (again.read(back, 0, 0) != T::storedSize) std::abort();
    if (again.getId() != object.getId() || !sameBits(strengthOf(again), strengthOf(object))) std::abort();
}

std::stringstream streamOf(const std::string& bytes) {
    return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

void readAsTemplate(const std::string& bytes) {
    TOVscatter* plugin = keepPluginObject();
    plugin->notify(1);
    {
        std::stringstream in = streamOf(bytes);
        TemplateTovId object;
        object.setContentName("old content");
        object.setNumericId(5);
        TemplateTovId before(object);
        const int32_t n = object.read(in, 0, 0);
        if (n < 0) {
            if (object.compare(&before) != 0 || object.getNumericId() != 5) std::abort();
        } else {
            if (static_cast<std::size_t>(n) > bytes.size()) std::abort();
            std::stringstream out = streamOf(std::string());
            const int32_t written = object.write(out, 0);
            if (written != object.size() || out.str().size() != static_cast<std::size_t>(written)) std::abort();
            TemplateTovId again;
            std::stringstream back = streamOf(out.str());
            if (again.read(back, 0, 0) != written) std::abort();
            if (again.compare(&object) != 0 || again.getNumericId() != object.getNumericId()) std::abort();
        }
    }
    plugin->notify(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    keepPluginObject();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readAs<Proxy>(bytes);
    readAs<Attractor>(bytes);
    readAs<Repulsor>(bytes);
    readAs<Focus>(bytes);
    readAsTemplate(bytes);
    return 0;
}
