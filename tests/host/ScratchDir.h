// Scratch directories for tests that write files (the exit log lands in the
// current directory): one directory per name under the build tree's test
// directory (environment TOV_TEST_TMP, set by ctest), or under the system's
// temporary directory when it is not set.
#pragma once

#include <string>

namespace testhost {

// <root>/<name>, made when missing; emptied first when fresh is true.
std::string scratchDir(const std::string& name, bool fresh);
// scratchDir(name, true).
std::string freshScratchDir(const std::string& name);

// True in the process that a death test starts to run its statement. Under
// the re-running death-test style (the only one on Windows) that process runs
// the test body from its start, so a body that prepares files for the parent
// asks this before it removes anything.
bool inDeathTestChild();

// The whole content of a file as bytes; "" when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace testhost
