// Pictures of windows under test, for a person to look at: the X display's
// root window cut to the window's rectangle, saved as PNG under the build
// tree's test directory (screens/<name>.png) by ImageMagick's import, which
// the test programs start through wine as a Unix program.
#pragma once

#include <windows.h>

#include <string>

namespace testhost {

// Whether the build found the import program.
bool canTakeScreenshots();
// Draws the window, runs import and waits (bounded) for the complete file,
// dispatching this thread's messages meanwhile. The file's path, or "" with
// the reason in *error.
std::string saveScreenshot(HWND window, const std::string& name, std::string* error);

}  // namespace testhost
