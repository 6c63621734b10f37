/*
 * Keeps one pointer for all callers, null until set stores another.
 */
#include "ModuleHandle.h"

namespace TOVscatterModule {
namespace {
void* handle = nullptr;
}
void set(void* h) { handle = h; }
void* get() { return handle; }
}  // namespace TOVscatterModule
