// The two process-wide hooks through which every block of the program is
// obtained and given back, and the new-expression form that records where
// a block was asked for.
#pragma once

#include <cstddef>
#include <cstdint>

using AllocateFunction = void* (*)(uint64_t size, const char* file, int32_t line);
using ReleaseFunction = void (*)(void* pointer, const char* file, int32_t line);

void* defaultAllocate(uint64_t size, const char* file, int32_t line);
void defaultRelease(void* pointer, const char* file, int32_t line);

// Plain variables, written only before the host creates its first plug-in
// object; every allocation afterwards comes from the thread calling in.
extern AllocateFunction allocateHook;
extern ReleaseFunction releaseHook;

// Replaces both hooks unconditionally; a null argument selects that hook's
// default. Whether a replacement is allowed at all is the plug-in object's
// decision, not this one's.
void setAllocationHooks(AllocateFunction allocate, ReleaseFunction release);

// The positional forms never throw: a failed allocation yields null and runs
// no constructor, and each caller decides what that means.
void* operator new(std::size_t size, const char* file, int line) noexcept;
void* operator new[](std::size_t size, const char* file, int line) noexcept;
// Run only when a constructor started by a positional new-expression throws.
void operator delete(void* pointer, const char* file, int line) noexcept;
void operator delete[](void* pointer, const char* file, int line) noexcept;

namespace TOVbase {

// The stem of a source path ("dir/TOVsctInternal.cpp" -> "TOVsctInternal"),
// kept in static storage by the macro below.
template <std::size_t N>
struct SourceName {
    char text[N] = {};
    constexpr SourceName(const char (&path)[N]) {
        std::size_t start = 0, end = N - 1;
        for (std::size_t i = 0; i + 1 < N; ++i)
            if (path[i] == '/' || path[i] == '\\') start = i + 1;
        for (std::size_t i = N - 1; i > start; --i)
            if (path[i - 1] == '.') {
                end = i - 1;
                break;
            }
        for (std::size_t i = start; i < end; ++i) text[i - start] = path[i];
    }
};

}  // namespace TOVbase

// Every new-expression in the program's own source files uses this form, so
// the allocate hook learns the file's name and the expression's line. Shared
// headers use the plain form, which passes "NO_FILE" and 0.
#define TOV_SOURCE_NAME                                                                   \
    ([]() -> const char* {                                                                \
        static constexpr ::TOVbase::SourceName<sizeof(__FILE__)> tovSourceName(__FILE__); \
        return tovSourceName.text;                                                        \
    }())
#define TOV_NEW new (TOV_SOURCE_NAME, __LINE__)
