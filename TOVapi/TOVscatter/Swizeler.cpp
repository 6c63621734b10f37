#include "Swizeler.h"

#include <new>

namespace {
// A registration that finds no memory is dropped: the object then stays
// unresolved, as an object read outside a load does.
template <class T>
void append(std::list<T*>& list, T* object) {
    try {
        list.push_back(object);
    } catch (const std::bad_alloc&) {
    }
}
}  // namespace

void Swizeler::addProxy(Proxy* proxy) { append(proxies, proxy); }
void Swizeler::addAttractor(Attractor* attractor) { append(attractors, attractor); }
void Swizeler::addRepulsor(Repulsor* repulsor) { append(repulsors, repulsor); }
void Swizeler::addFocus(Focus* focus) { append(foci, focus); }
void Swizeler::addTemplate(TOVscatter::Template* content) { append(templates, content); }
void Swizeler::addRuleSet(RuleSet* ruleSet) { append(ruleSets, ruleSet); }
void Swizeler::removeTemplate(TOVscatter::Template* content) { templates.remove(content); }

void Swizeler::resolveAll() {
    // Resolution comes with the rule sets' stored form.
}

std::size_t Swizeler::registrationCount() const {
    return ruleSets.size() + proxies.size() + attractors.size() + repulsors.size() + foci.size() + templates.size();
}
