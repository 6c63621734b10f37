// A focus turns the content placed on a proxy towards itself, or away from itself for a negative strength.
#pragma once

#include "GuideObject.h"
#include "TypesSCT.h"

class Focus;

template <>
struct GuideKind<Focus> {
    using Interface = TOVscatter::Focus;
    static constexpr int32_t typeCode = TOVscatterCodes::focus;
    static constexpr const char* typeName = "Focus";
    static constexpr uint8_t red = 110, green = 0, blue = 110;
    static const MeshShape& shape() { return focusShape; }
    static constexpr auto dropFrom = &TOVscatter::RuleSet::removeFocus;
    static constexpr auto registration = &TOVsctInternal::registerFocus;
};

class Focus final : public GuideObject<Focus> {
public:
    Focus() { joinList(this); }
    Focus(const Focus& other) : GuideObject(CopyOf{other}) { joinList(this); }
    ~Focus() override { leave(this); }
};
