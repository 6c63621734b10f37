// The host's scene objects behind the plug-in's guides, proxies and rule sets,
// and the host's listener on the plug-in object. The host implements them;
// the plug-in only holds borrowed pointers, calls them, and never deletes
// them. Virtual operations stand in the order both sides were compiled with,
// destructor first: never reorder or insert.
#pragma once

#include <cstdint>

#include "StringRef.h"
#include "TOVapi.h"
#include "TOVscatter.h"

// A transform as it crosses to the host: four row pointers, each to the four
// doubles of one row (row-major, column vectors, translation in the last
// column). Valid only during the call that passes it.
using TransformRows = const double* const*;

// The scene object of an attractor, repulsor or focus.
class GuideHostObject {
public:
    virtual ~GuideHostObject() {}
    virtual StringRef getName() = 0;
    // Told when it becomes the guide's host object.
    virtual void attach(TOVscatter::Guide* guide) = 0;
    virtual void getPosition(double* x, double* y, double* z) = 0;
    // Told after every store of the strength, also when it is unchanged.
    virtual void strengthChanged(double oldStrength, double newStrength) = 0;
    // True while the scene object exists.
    virtual bool isValid() = 0;
};

// The scene object of a proxy.
class ProxyHostObject {
public:
    virtual ~ProxyHostObject() {}
    // Empty when the proxy holds no content.
    virtual StringRef populatedContentName() = 0;
    virtual StringRef getName() = 0;
    // Places an instance of the template (null empties the proxy) with the
    // transform and a uniform scale, replacing any earlier content.
    virtual void setContent(TOVscatter::Template* content, TransformRows transform, double scale) = 0;
    virtual void clearContent(bool flag) = 0;
    virtual bool isPopulated() = 0;
    // Told when it becomes the proxy's host object.
    virtual void attach(TOVscatter::Proxy* proxy) = 0;
    virtual void getPosition(double* x, double* y, double* z) = 0;
    // The proxy's own rotation about the z axis, in degrees.
    virtual double getRotation() = 0;
    virtual bool isSelected() = 0;
    // True while the scene object exists.
    virtual bool isValid() = 0;
};

// The scene object and observer of a rule set: told of every change, and the
// source of its name and of the host's content types. Shares are fractions of 1.
class RuleSetHostObject {
public:
    virtual ~RuleSetHostObject() {}
    virtual void attractorAdded(TOVscatter::Attractor* attractor) = 0;
    virtual void attractorRemoved(TOVscatter::Attractor* attractor) = 0;
    virtual void focusAdded(TOVscatter::Focus* focus) = 0;
    virtual void focusRemoved(TOVscatter::Focus* focus) = 0;
    virtual StringRef getName() = 0;
    // Renames the scene object; the string stays the caller's.
    virtual void setName(TOVapi::TString* name) = 0;
    virtual void populateBegin() = 0;
    virtual void populateEnd() = 0;
    virtual void depopulateBegin() = 0;
    virtual void depopulateEnd() = 0;
    virtual void proxyAdded(TOVscatter::Proxy* proxy) = 0;
    virtual void proxyRemoved(TOVscatter::Proxy* proxy) = 0;
    virtual void repulsorAdded(TOVscatter::Repulsor* repulsor) = 0;
    virtual void repulsorRemoved(TOVscatter::Repulsor* repulsor) = 0;
    // Told when it becomes the rule set's host object.
    virtual void attach(TOVscatter::RuleSet* ruleSet) = 0;
    virtual void seedChanged(uint32_t oldSeed, uint32_t newSeed) = 0;
    virtual void templateAdded(TOVscatter::Template* content, double share) = 0;
    virtual void templateRemoved(TOVscatter::Template* content, double share) = 0;
    virtual void templatePercentChanged(TOVscatter::Template* content, double oldShare, double newShare) = 0;
    // The templates of a content type that the user picked, or null; writes
    // the count. The array comes from the allocate hook and the caller
    // releases it through the release hook; the templates stay the host's.
    virtual TOVscatter::Template** templatesOfType(TOVapi::TString* typeName, int32_t* count) = 0;
    // The names of the host's further content types; the array stays the host's.
    virtual const StringRef* templateTypes(int32_t* count) = 0;
    virtual void transformInserted(int32_t index, int32_t type, double value1, double value2, double value3) = 0;
    virtual void transformsSwapped(int32_t i, int32_t j) = 0;
    virtual void transformRemoved(int32_t index, int32_t type, double value1, double value2, double value3) = 0;
    virtual void transformChanged(int32_t index, int32_t oldType, double oldValue1, double oldValue2, double oldValue3,
                                  int32_t newType, double newValue1, double newValue2, double newValue3) = 0;
    // True while the scene object exists.
    virtual bool isValid() = 0;
};

// The host's listener on the plug-in object.
class HostListener {
public:
    virtual ~HostListener() {}
    // Told before the proxies' content is cleared; the array is valid only
    // during the call.
    virtual void depopulateBegin(TOVscatter::Proxy* const* proxies, int32_t count, bool flag) = 0;
    virtual void depopulateEnd() = 0;
    // The editor hands a new rule set to the host, which owns it from then on.
    virtual void ruleSetCreated(TOVscatter::RuleSet* ruleSet) = 0;
    // The editor hands a rule set over for disposal; the host deletes it.
    virtual void deleteRuleSet(TOVscatter::RuleSet* ruleSet) = 0;
};
