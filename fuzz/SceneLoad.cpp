// A whole scene load played from arbitrary bytes, as a host plays one: the
// load begins, then objects of the plug-in's six stored kinds are made and
// read from the input, read again, deleted, and other providers' templates
// (and the host's own plug-in templates) announced, a load begun afresh now
// and then; then the load ends and everything is destroyed. No crash, no
// leak, no sanitizer report; what a rule set holds afterwards stores in
// exactly the bytes its size says.
//
// Input: a sequence of steps, each one byte and what it needs:
//   0..5  read a new object of code 20001 + step: a 16-bit length, then the
//         bytes of its stored form
//   6     delete an object: one byte that picks it
//   7     read an object again (never a template): one byte that picks it,
//         a 16-bit length and the bytes
//   8     announce: one byte; below 128 a new template of another provider
//         whose numeric id is the next 4 bytes, else a plug-in template the
//         host holds, picked by that byte
//   9     begin the load afresh
// A step byte above 9 stands for its value modulo 10.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Attractor.h"
#include "Focus.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "RuleSet.h"
#include "TOVsctInternal.h"
#include "TemplateTovId.h"
#include "TypesSCT.h"

namespace {

class NoHost : public TOVapi {
public:
    TOVapi::BaseObject* createObject(int32_t) override { return nullptr; }
    TOVapi::Param* createParam(int32_t) override { return nullptr; }
};

// Another provider's template: ordered by numeric id, keeping its owners.
class HostTemplate : public TOVscatter::Template {
public:
    explicit HostTemplate(uint32_t numericId) : id(numericId) {}
    ~HostTemplate() override {
        if (!owners.empty()) std::abort();  // the host keeps it past its rule sets
    }
    int32_t compare(const TOVscatter::Template* other) const override {
        auto* o = dynamic_cast<const HostTemplate*>(other);
        if (!o) return 1;
        return id < o->id ? -1 : id > o->id ? 1 : 0;
    }
    uint32_t getNumericId() override { return id; }
    void setNumericId(uint32_t newId) override { id = newId; }
    StringRef contentName() const override { return StringRef("content"); }
    StringRef categoryName() const override { return StringRef("category"); }
    StringRef typePrefix() const override { return StringRef("HOST"); }
    void addOwner(TOVscatter::RuleSet* owner) override { owners.push_back(owner); }
    void removeOwner(TOVscatter::RuleSet* owner) override {
        auto at = std::find(owners.begin(), owners.end(), owner);
        if (at == owners.end()) std::abort();  // let go by a rule set that never took it
        owners.erase(at);
    }
    void clearOwners() override {
        std::vector<TOVscatter::RuleSet*> left = owners;
        for (TOVscatter::RuleSet* owner : left) owner->removeTemplate(this);
    }
    bool isUsable() const override { return true; }

    uint32_t id;
    std::vector<TOVscatter::RuleSet*> owners;
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    std::string form() {
        size_t n = std::min<size_t>(word(2), size - std::min(at, size));
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return bytes;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

int32_t readFrom(TOVapi::Param& object, const std::string& bytes) {
    std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
    const int32_t n = object.read(in, 0, object.typeCode());
    if (n > static_cast<int32_t>(bytes.size())) std::abort();
    return n;
}

bool isTemplate(const TOVapi::Param* object) { return object->typeCode() == TOVscatterCodes::templateTovId; }

struct Scene {
    explicit Scene(TOVscatter* plugin) : plugin(plugin) {}

    TOVscatter* plugin;
    // The host's own: made and not handed over.
    std::vector<TOVapi::Param*> objects;
    // Plug-in templates that registered with the running load, which
    // deletes them at its end when no rule set takes them.
    std::vector<TOVapi::Param*> loadTemplates;
    std::vector<std::unique_ptr<HostTemplate>> others;

    std::vector<TOVapi::Param*>* listOf(uint8_t pick, size_t* index) {
        const size_t total = objects.size() + loadTemplates.size();
        if (total == 0) return nullptr;
        *index = pick % total;
        if (*index < objects.size()) return &objects;
        *index -= objects.size();
        return &loadTemplates;
    }

    void read(int32_t code, const std::string& bytes) {
        TOVapi::Param* made = dynamic_cast<TOVapi::Param*>(plugin->create(code));
        if (!made) return;
        // A plug-in template read inside the load is the load's.
        if (readFrom(*made, bytes) >= 0 && isTemplate(made))
            loadTemplates.push_back(made);
        else
            objects.push_back(made);
    }

    void remove(uint8_t pick) {
        size_t index = 0;
        std::vector<TOVapi::Param*>* list = listOf(pick, &index);
        if (!list) return;
        TOVapi::Param* object = (*list)[index];
        list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
        delete object;
    }

    void readAgain(uint8_t pick, const std::string& bytes) {
        if (objects.empty()) return;
        TOVapi::Param* object = objects[pick % objects.size()];
        if (!isTemplate(object)) readFrom(*object, bytes);
    }

    void announce(uint8_t pick, uint32_t id) {
        if (pick < 128) {
            others.push_back(std::make_unique<HostTemplate>(id));
            plugin->notify(3, static_cast<TOVscatter::Template*>(others.back().get()));
            return;
        }
        // An announced template is the host's again: no load deletes it.
        size_t index = 0;
        std::vector<TOVapi::Param*>* list = listOf(pick, &index);
        if (!list || !isTemplate((*list)[index])) return;
        TOVapi::Param* object = (*list)[index];
        plugin->notify(3, static_cast<TOVscatter::Template*>(dynamic_cast<TemplateTovId*>(object)));
        if (list == &loadTemplates) {
            loadTemplates.erase(loadTemplates.begin() + static_cast<std::ptrdiff_t>(index));
            objects.push_back(object);
        }
    }

    // The load's templates go with it, as far as the host knows.
    void loadEnded() { loadTemplates.clear(); }

    void destroy() {
        // The host's templates first: each leaves the rule sets that hold it,
        // where a rule set that ended first would have deleted it.
        for (TOVapi::Param*& object : objects)
            if (isTemplate(object)) {
                delete object;
                object = nullptr;
            }
        for (TOVapi::Param* object : objects)
            if (auto* rs = dynamic_cast<RuleSet*>(object)) {
                std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
                const int32_t size = rs->size();
                if (rs->write(out, 0) != size || static_cast<int32_t>(out.str().size()) != size) std::abort();
            }
        for (TOVapi::Param* object : objects) delete object;
        objects.clear();
        others.clear();
    }
};

NoHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::unique_ptr<TOVscatter> plugin(TOVgetSCT(&host));
    if (!plugin) std::abort();
    Scene scene(plugin.get());
    Input input(data, size);
    plugin->notify(1);
    for (int steps = 0; !input.empty() && steps < 256; ++steps) {
        const uint8_t step = input.byte() % 10;
        if (step <= 5) {
            scene.read(TOVscatterCodes::proxy + step, input.form());
        } else if (step == 6) {
            scene.remove(input.byte());
        } else if (step == 7) {
            const uint8_t pick = input.byte();
            scene.readAgain(pick, input.form());
        } else if (step == 8) {
            const uint8_t pick = input.byte();
            scene.announce(pick, input.word(4));
        } else {
            plugin->notify(1);
            scene.loadEnded();
        }
    }
    scene.announce(0, 1);
    plugin->notify(2);
    scene.loadEnded();
    scene.destroy();
    return 0;
}
