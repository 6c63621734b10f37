#include "TOVsctInternal.h"

#include <cstdarg>
#include <iterator>
#include <new>

#include "Attractor.h"
#include "Focus.h"
#include "Interpreter.h"
#include "Memory.h"
#include "Proxy.h"
#include "Repulsor.h"
#include "Swizeler.h"
#include "Types.h"
#include "TypesSCT.h"

TOVsctInternal* TOVsctInternal::singleton = nullptr;
int32_t TOVsctInternal::instanceCount = 0;
uint32_t TOVsctInternal::idCounter = 0;
TOVsctInternal* TOVsctInternal::firstLive = nullptr;
uint64_t TOVsctInternal::lastGeneration = 0;
TOVsctInternal::EditorMaker TOVsctInternal::editorMaker = nullptr;

namespace {

// The identifier literal of the plug-in's 20 bytes; the host keys the
// plug-in's message tables by it.
const char pluginId[] = "20-7K3Q-M8VD-2HXR-C5NP-TJ4W-9BGE-F6LU-1AS0";
static_assert(sizeof pluginId == 43, "the identifier literal of 20 bytes has 42 characters");

// The shared display meshes, in this order, when the last plug-in object ends.
void freeDisplayMeshes() {
    Attractor::freeMesh(false);
    Focus::freeMesh(false);
    Proxy::freeMesh(false);
    Repulsor::freeMesh(false);
}

// What the plug-in object that raised the count to 1 registered, removed as
// it stands by the one that brings the count back to 0: that object's host
// API may be another one, with other functions, or none that gives any.
struct Registrations {
    TOVapiEx::ParamFactory hostFactory = nullptr;
    TOVapiEx::ParamComparator hostComparator = nullptr;
    bool ownFactory = false;
    bool ownComparator = false;
};
Registrations registered;

// The host's functions, asked for in this order; none from a host API that
// is not the extended one.
Registrations hostFunctionsOf(TOVapi* api) {
    Registrations host;
    if (TOVapiEx* hostEx = dynamic_cast<TOVapiEx*>(api)) {
        host.hostFactory = hostEx->getParamFactory();
        host.hostComparator = hostEx->getParamComparator();
    }
    return host;
}

// The plug-in's own functions ahead of the host's, so that the registry
// builds the plug-in's codes itself. Only what was registered is kept: a
// function that memory ran out for, or a null one, is removed by nobody.
void registerFunctions(const Registrations& host) {
    using namespace TOVbase::Types;
    registered = Registrations();
    registered.ownFactory = registerFactory(createByTypeCode, true);
    registered.ownComparator = registerComparator(compareByTypeCode, true);
    if (registerFactory(host.hostFactory, true)) registered.hostFactory = host.hostFactory;
    if (registerComparator(host.hostComparator, true)) registered.hostComparator = host.hostComparator;
}

void unregisterFunctions() {
    using namespace TOVbase::Types;
    if (registered.hostFactory) registerFactory(registered.hostFactory, false);
    if (registered.hostComparator) registerComparator(registered.hostComparator, false);
    if (registered.ownFactory) registerFactory(createByTypeCode, false);
    if (registered.ownComparator) registerComparator(compareByTypeCode, false);
    registered = Registrations();
}

template <class T>
ListPosition<T> append(std::list<T*>& list, T* object, uint64_t owner) {
    try {
        list.push_back(object);
    } catch (const std::bad_alloc&) {
        return ListPosition<T>();
    }
    return ListPosition<T>{owner, std::prev(list.end())};
}

template <class T>
void erase(std::list<T*>& list, const ListPosition<T>& position, uint64_t owner) {
    if (position.owner == owner) list.erase(position.entry);
}

}  // namespace

// No exception leaves the exports: a host that throws while the new object
// asks it for its functions gets no object, and nothing else has changed.
extern "C" TOVscatter* TOVgetSCT(TOVapi* api) {
    try {
        return TOV_NEW TOVsctInternal(api);
    } catch (...) {
        return nullptr;
    }
}

extern "C" void TOVsetMemoryAllocation(TOVallocateFunction allocate, TOVreleaseFunction release) {
    if (!TOVsctInternal::singleton) setAllocationHooks(allocate, release);
}

TOVsctInternal::TOVsctInternal(TOVapi* hostApi) : api(hostApi), ownGeneration(++lastGeneration) {
    // The host is asked first: when it throws, the process-wide state is as
    // it was. Nothing after this can fail or throw.
    const Registrations host = instanceCount == 0 ? hostFunctionsOf(api) : Registrations();

    nextLive = firstLive;
    if (firstLive) firstLive->previousLive = this;
    firstLive = this;

    if (++instanceCount == 1) registerFunctions(host);
    if (!singleton) singleton = this;
}

TOVsctInternal::~TOVsctInternal() {
    discardResolver();
    if (instanceCount == 1) {
        freeDisplayMeshes();
        unregisterFunctions();
    }
    if (singleton == this) singleton = nullptr;
    --instanceCount;

    if (previousLive)
        previousLive->nextLive = nextLive;
    else
        firstLive = nextLive;
    if (nextLive) nextLive->previousLive = previousLive;
    // The lists free their entries, never the objects; an object that still
    // lives finds its entry's owner gone and leaves nothing.
}

TOVsctInternal* TOVsctInternal::findLive(uint64_t generation) {
    for (TOVsctInternal* object = firstLive; object; object = object->nextLive)
        if (object->ownGeneration == generation) return object;
    return nullptr;
}

StringRef TOVsctInternal::getId() { return StringRef(pluginId); }

void TOVsctInternal::getInfo(TOVapi::TString* product, TOVapi::TString* version, TOVapi::TString* notice,
                             TOVapi::TString* extra) {
    // The host's message tables may replace each text; the host string copies
    // it. The strings and the tables are the host's: one that throws ends the
    // filling there.
    auto fill = [](TOVapi::TString* target, int32_t row) {
        const TLabel text(Interpreter::getInfo(row));
        target->assignRef(StringRef(text.data(), static_cast<uint8_t>(text.encoding())));
    };
    try {
        if (product) fill(product, Interpreter::productRow);
        if (version) fill(version, Interpreter::versionRow);
        if (notice) fill(notice, Interpreter::noticeRow);
        if (extra) extra->assignNarrow(nullptr);
    } catch (...) {
    }
}

HostListener* TOVsctInternal::getHostListener() { return hostListener; }

void TOVsctInternal::setHostListener(HostListener* listener) { hostListener = listener; }

void TOVsctInternal::depopulate(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) {
    if (!proxies || count < 1) return;
    // Every call here reaches the host. When one throws the clearing stops,
    // but a batch that began is still ended.
    bool beginFailed = false;
    try {
        if (hostListener) {
            beginFailed = true;
            hostListener->depopulateBegin(proxies, count, flag);
            beginFailed = false;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (!proxies[i]) continue;
            ProxyHostObject* host = proxies[i]->getHostObject();
            if (host && host->isValid()) host->clearContent(flag);
        }
    } catch (...) {
    }
    try {
        // Read again: a host object may have changed the listener meanwhile.
        if (hostListener && !beginFailed) hostListener->depopulateEnd();
    } catch (...) {
    }
}

TOVapi::BaseObject* TOVsctInternal::create(int32_t typeCode) {
    if (typeCode == TOVscatterCodes::ruleSetEditor) return editorMaker ? editorMaker() : nullptr;
    // The registry asks the host's factory too, which may throw: no object then.
    try {
        return TOVbase::Types::createParam(typeCode);
    } catch (...) {
        return nullptr;
    }
}

int32_t TOVsctInternal::notify(int32_t event, ...) {
    switch (event) {
        case 1:
            discardResolver();
            loading = true;
            break;
        case 2: {
            // The load is over before the rule sets resolve: a host that
            // starts the next load from inside their notifications starts
            // afresh, and nothing read meanwhile joins the ending load.
            Swizeler* ending = resolver;
            resolver = nullptr;
            loading = false;
            // Resolving reaches the host's templates: when something throws,
            // the load still ends, with what was resolved by then.
            try {
                if (ending) ending->resolveAll();
            } catch (...) {
            }
            delete ending;
            break;
        }
        case 3: {
            va_list args;
            va_start(args, event);
            TOVscatter::Template* content = va_arg(args, TOVscatter::Template*);
            va_end(args);
            // Out of memory in the resolver skips this template, as a failed
            // resolver allocation does.
            try {
                if (content) announceTemplate(content);
            } catch (...) {
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

void TOVsctInternal::discardResolver() {
    // Cleared before the resolver goes: the templates it deletes must not
    // find it in a registration of theirs.
    Swizeler* discarded = resolver;
    resolver = nullptr;
    delete discarded;
}

Swizeler* TOVsctInternal::loadResolverForRegistration() {
    // A failed allocation skips this registration; the next one tries again.
    if (!resolver && loading) resolver = TOV_NEW Swizeler();
    return resolver;
}

void TOVsctInternal::registerAttractor(::Attractor* attractor) {
    if (Swizeler* s = loadResolverForRegistration()) s->addAttractor(attractor);
}
void TOVsctInternal::registerFocus(::Focus* focus) {
    if (Swizeler* s = loadResolverForRegistration()) s->addFocus(focus);
}
void TOVsctInternal::registerProxy(::Proxy* proxy) {
    if (Swizeler* s = loadResolverForRegistration()) s->addProxy(proxy);
}
void TOVsctInternal::registerRepulsor(::Repulsor* repulsor) {
    if (Swizeler* s = loadResolverForRegistration()) s->addRepulsor(repulsor);
}
void TOVsctInternal::registerRuleSet(::RuleSet* ruleSet) {
    if (Swizeler* s = loadResolverForRegistration()) s->addRuleSet(ruleSet);
}
void TOVsctInternal::registerTemplate(TOVscatter::Template* content) {
    if (Swizeler* s = loadResolverForRegistration()) s->addTemplate(content);
}
void TOVsctInternal::announceTemplate(TOVscatter::Template* content) {
    if (Swizeler* s = loadResolverForRegistration()) s->announceTemplate(content);
}

ListPosition<Attractor> TOVsctInternal::addAttractor(::Attractor* a) { return append(attractorList, a, ownGeneration); }
ListPosition<Proxy> TOVsctInternal::addProxy(::Proxy* p) { return append(proxyList, p, ownGeneration); }
ListPosition<Focus> TOVsctInternal::addFocus(::Focus* f) { return append(focusList, f, ownGeneration); }
ListPosition<Repulsor> TOVsctInternal::addRepulsor(::Repulsor* r) { return append(repulsorList, r, ownGeneration); }
ListPosition<RuleSet> TOVsctInternal::addRuleSet(::RuleSet* r) { return append(ruleSetList, r, ownGeneration); }

void TOVsctInternal::removeAttractor(const ListPosition<::Attractor>& p) { erase(attractorList, p, ownGeneration); }
void TOVsctInternal::removeProxy(const ListPosition<::Proxy>& p) { erase(proxyList, p, ownGeneration); }
void TOVsctInternal::removeFocus(const ListPosition<::Focus>& p) { erase(focusList, p, ownGeneration); }
void TOVsctInternal::removeRepulsor(const ListPosition<::Repulsor>& p) { erase(repulsorList, p, ownGeneration); }
void TOVsctInternal::removeRuleSet(const ListPosition<::RuleSet>& p) { erase(ruleSetList, p, ownGeneration); }

void TOVsctInternal::assignId(TOVscatter::Guide* guide) { guide->setId(nextId()); }
void TOVsctInternal::assignId(TOVscatter::Proxy* proxy) { proxy->setId(nextId()); }
void TOVsctInternal::assignId(TOVscatter::Template* content) { content->setNumericId(nextId()); }

uint32_t TOVsctInternal::nextId() {
    if (++idCounter == 0) idCounter = 1;
    return idCounter;
}

void TOVsctInternal::reserveLoadedId(uint32_t id) {
    if (id > idCounter) idCounter = id;
}
