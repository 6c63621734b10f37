// The scene-load resolver: for the duration of one scene load it collects
// every rule set read and every proxy, guide and template read or announced,
// and at the end asks each rule set to turn its stored ids into references.
#pragma once

#include <cstddef>
#include <list>

#include "TOVscatter.h"

class Proxy;
class Attractor;
class Repulsor;
class Focus;
class RuleSet;

class Swizeler {
public:
    Swizeler() = default;
    ~Swizeler() = default;
    Swizeler(const Swizeler&) = delete;
    Swizeler& operator=(const Swizeler&) = delete;

    // Each registers the object for the running load; there is no duplicate check.
    void addProxy(Proxy* proxy);
    void addAttractor(Attractor* attractor);
    void addRepulsor(Repulsor* repulsor);
    void addFocus(Focus* focus);
    void addTemplate(TOVscatter::Template* content);
    void addRuleSet(RuleSet* ruleSet);
    // A template that ends during the load leaves it: every registration of it goes.
    void removeTemplate(TOVscatter::Template* content);

    // Every rule set of the load resolves its stored ids, in order of registration.
    void resolveAll();

    // How many registrations the load holds, of every kind.
    std::size_t registrationCount() const;

private:
    std::list<RuleSet*> ruleSets;
    std::list<Proxy*> proxies;
    std::list<Attractor*> attractors;
    std::list<Repulsor*> repulsors;
    std::list<Focus*> foci;
    std::list<TOVscatter::Template*> templates;
};
