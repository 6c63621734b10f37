// Paths of the build tree as a Windows test program under wine must name
// them (Windows builds only).
#pragma once

#include <string>

namespace testhost {

// A Unix path on drive Z:, where wine shows the root file system, with every
// "/" a backslash; any other path with its "/" turned the same way.
std::wstring wineWidePath(const std::string& path);

}  // namespace testhost
