// The plug-in's factory and comparator for its storable type codes (20001 to
// 20006), registered with the type registry ahead of the host's own.
#pragma once

#include <cstdint>

#include "TOVapi.h"

namespace TOVscatterCodes {
constexpr int32_t proxy = 20001;
constexpr int32_t attractor = 20002;
constexpr int32_t repulsor = 20003;
constexpr int32_t focus = 20004;
constexpr int32_t ruleSet = 20005;
constexpr int32_t templateTovId = 20006;
// The rule-set editor: made only by the plug-in object, never stored.
constexpr int32_t ruleSetEditor = 20007;
}  // namespace TOVscatterCodes

// A new object of one of the plug-in's storable codes, owned by the caller, or null.
TOVapi::Param* createByTypeCode(int32_t typeCode);

// The plug-in's objects have no order among themselves: 0 for every pair.
int32_t compareByTypeCode(const TOVapi::Param* a, const TOVapi::Param* b);
