// The plug-in's module handle, kept as an opaque pointer so that portable
// code can carry it; only Windows code turns it back into an HINSTANCE.
#pragma once

namespace TOVscatterModule {
void set(void* handle);
// The DLL's handle once loaded; null in a program that links the plug-in
// statically, where the resources belong to the program itself.
void* get();
}  // namespace TOVscatterModule
