// Proxies near an attractor are more likely to receive content.
#pragma once

#include "GuideObject.h"
#include "TypesSCT.h"

class Attractor;

// Must precede the class below, because deriving from GuideObject<Attractor> instantiates that
// template, whose base class is the Interface named here.
template <>
struct GuideKind<Attractor> {
    using Interface = TOVscatter::Attractor;
    static constexpr int32_t typeCode = TOVscatterCodes::attractor;
    static constexpr const char* typeName = "Attractor";
    static constexpr uint8_t red = 0, green = 220, blue = 10;
    static const MeshShape& shape() { return attractorShape; }
    static constexpr auto dropFrom = &TOVscatter::RuleSet::removeAttractor;
    static constexpr auto registration = &TOVsctInternal::registerAttractor;
};

class Attractor final : public GuideObject<Attractor> {
public:
    Attractor() { joinList(this); }
    // CopyOf selects the protected constructor that takes over the strength alone; GuideObject's
    // own copy constructor is deleted.
    Attractor(const Attractor& other) : GuideObject(CopyOf{other}) { joinList(this); }
    ~Attractor() override { leave(this); }
};
