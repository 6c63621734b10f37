// Proxies near a repulsor are less likely to receive content.
#pragma once

#include "GuideObject.h"
#include "TypesSCT.h"

// Declared ahead because the specialization names the class before its definition.
class Repulsor;

template <>
struct GuideKind<Repulsor> {
    using Interface = TOVscatter::Repulsor;
    static constexpr int32_t typeCode = TOVscatterCodes::repulsor;
    static constexpr const char* typeName = "Repulsor";
    static constexpr uint8_t red = 255, green = 0, blue = 0;
    static const MeshShape& shape() { return repulsorShape; }
    static constexpr auto dropFrom = &TOVscatter::RuleSet::removeRepulsor;
    static constexpr auto registration = &TOVsctInternal::registerRepulsor;
};

class Repulsor final : public GuideObject<Repulsor> {
public:
    Repulsor() { joinList(this); }
    // The default constructor does not run for a copy, so the copy joins the list itself.
    Repulsor(const Repulsor& other) : GuideObject(CopyOf{other}) { joinList(this); }
    // Must run here: once the base destructor runs, the object is no longer a Repulsor, and a
    // dynamic_cast to it, as in RuleSet::removeMember, gives null.
    ~Repulsor() override { leave(this); }
};
