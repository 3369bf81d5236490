// Elevation on Linux: a process counts as elevated when it runs as root or can read the
// raw device it is asked to scan; otherwise it can relaunch itself through pkexec.
#pragma once

#include <string>

#include "core/app/command_line.h"

namespace quarvel {

// True with "/runningas=1" (started by RelaunchElevated), as root, or when target (a block
// device, image or file) can be opened for reading. An empty target counts as elevated only
// for root.
bool IsElevated(const CommandLine& cl, const std::string& target);

// Starts this executable again through pkexec with the targets, the switches and
// "/runningas", carrying the display environment, and waits for it. Returns its exit code,
// or -1 when it did not run: pkexec is not installed, there is no way to ask for a password
// (no display and no terminal), or the user refused.
int RelaunchElevated(const CommandLine& cl);

}  // namespace quarvel
