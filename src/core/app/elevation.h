// Elevation on Linux: a process counts as elevated when it runs as root or can read the
// raw device it is asked to scan; otherwise it can relaunch itself through pkexec.
//
// The commands are built as argument vectors (the program first): the window starts them
// with QProcess, a headless start with RelaunchElevated. Switches are carried as received,
// and the targets follow "--" as elements of their own, so blanks and quotes in them need
// no quoting and a target beginning with "/" is never taken for a switch.
#pragma once

#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "core/app/settings.h"

namespace quarvel {

// True with "/runningas=1" (started by RelaunchElevated), as root, or when target (a block
// device, image or file) can be opened for reading. An empty target counts as elevated only
// for root.
bool IsElevated(const CommandLine& cl, const std::string& target);

// The setting "Always Run with Administrator Rights" (actRunAsAdmin_Checked exactly "TRUE").
// Off unless the user turned it on: asking for a password at every start is no default on
// Linux, where the program is useful without the rights.
bool ElevateAtStartSetting(const SettingsFile& ini);

// The relaunch with administrator rights: `pkexec env DISPLAY=... XAUTHORITY=...
// WAYLAND_DISPLAY=... XDG_RUNTIME_DIR=... <executable> <switches> /runningas=1 -- <targets>`.
// display: the "NAME=value" assignments to carry (DisplayEnvironmentAssignments()); pkexec
// clears the environment, and a window without them cannot open. A "/runningas" among the
// switches is replaced, so it appears once. Empty targets are left out.
std::vector<std::string> RelaunchElevatedCommand(const CommandLine& cl, const std::string& pkexec,
                                                 const std::vector<std::string>& display,
                                                 const std::string& executable,
                                                 const std::vector<std::string>& targets);

// The plain restart (after a settings reset): `<executable> <switches> -- <target>`, the
// switches as received.
std::vector<std::string> RestartProgramCommand(const CommandLine& cl, const std::string& executable,
                                               const std::string& target);

// New Instance: the executable without parameters.
std::vector<std::string> NewInstanceCommand(const std::string& executable);

// The message id for how a relaunch through pkexec ended: pkexec's exit codes 126
// (authentication dismissed) and 127 (not authorised); nullptr for any other exit code.
const char* RelaunchFailureMessage(int exit_code);
// The message id for a pkexec that is not installed.
const char* PkexecMissingMessage();

// Starts this executable again through pkexec with the targets, the switches and
// "/runningas=1", carrying the display environment, and waits for it (the headless start).
// Returns its exit code, or -1 when it did not run: pkexec is not installed, there is no
// way to ask for a password (no display and no terminal), or the user refused.
int RelaunchElevated(const CommandLine& cl);

}  // namespace quarvel
