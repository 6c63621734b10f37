/*
 * Routes the global new and delete operators through two swappable function pointers, which start
 * out as malloc and free. The plain forms turn a null from the allocate hook into bad_alloc, while
 * the nothrow and file-and-line forms hand it on. A block goes to whichever release hook is
 * installed when it is deleted, so that hook must be able to free blocks obtained before a swap.
 */
#include "Memory.h"

#include <cstdlib>
#include <new>

#include "TextUnits.h"

void* defaultAllocate(uint64_t size, const char*, int32_t) {
    // With a 32-bit size_t, the cast below would cut 0x100000001 to 1 and return a far too small
    // block.
    if (size > SIZE_MAX) return nullptr;
    // malloc(0) may give null; a new-expression must still get a distinct block.
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

void defaultRelease(void* pointer, const char*, int32_t) { std::free(pointer); }

// Constant-initialized, so static constructors in other files can already allocate.
AllocateFunction allocateHook = defaultAllocate;
ReleaseFunction releaseHook = defaultRelease;

void setAllocationHooks(AllocateFunction allocate, ReleaseFunction release) {
    allocateHook = allocate ? allocate : defaultAllocate;
    releaseHook = release ? release : defaultRelease;
}

namespace {
using TOVbase::TextUnits::noFile;

// The standard library's containers rely on the plain form throwing.
void* allocateOrThrow(std::size_t size) {
    // One null is final: no installed new-handler is run for a retry.
    void* block = allocateHook(size, noFile, 0);
    if (!block) throw std::bad_alloc();
    return block;
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateHook(size, noFile, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateHook(size, noFile, 0); }
void* operator new(std::size_t size, const char* file, int line) noexcept { return allocateHook(size, file, line); }
void* operator new[](std::size_t size, const char* file, int line) noexcept { return allocateHook(size, file, line); }

// Deleting null is legal, so it is filtered here and the hook need not expect it.
void operator delete(void* pointer) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
void operator delete[](void* pointer) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
// The size is dropped; a hook that needs it must record it itself.
void operator delete(void* pointer, std::size_t) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    if (pointer) releaseHook(pointer, noFile, 0);
}
// The position is that of the new-expression whose constructor threw; an ordinary delete reports
// noFile and 0.
void operator delete(void* pointer, const char* file, int line) noexcept {
    if (pointer) releaseHook(pointer, file, line);
}
void operator delete[](void* pointer, const char* file, int line) noexcept {
    if (pointer) releaseHook(pointer, file, line);
}
