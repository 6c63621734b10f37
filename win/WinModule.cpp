/*
 * Shares one settable module handle between threads without a lock.
 */
#include "WinModule.h"

#include <atomic>

namespace TOVwin {

namespace {
std::atomic<HINSTANCE> module{nullptr};
}

void setModule(HINSTANCE m) { module.store(m); }

HINSTANCE getModule() {
    // Loaded once, so test and result agree.
    HINSTANCE m = module.load();
    return m ? m : GetModuleHandleW(nullptr);
}

}  // namespace TOVwin
