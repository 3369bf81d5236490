// Starting a command with administrator rights through pkexec, and the pieces of the
// argument vectors built for it. Every command is an argument vector handed to the program
// as it is (no shell), so a path with blanks is one element and needs no quoting; the
// shell-quoted form exists only for logs and messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarvel {

// pkexec's own exit codes: the user dismissed the authentication dialog (126), or the caller
// is not authorised or no authentication could be had (127).
inline constexpr int kPkexecDismissed = 126;
inline constexpr int kPkexecNotAuthorised = 127;

// The pkexec program: /usr/bin/pkexec, else the first "pkexec" on PATH. Test hook: the
// environment variable QUARVEL_PKEXEC, when set, names the program used instead (tests run a
// stand-in there, since pkexec cannot be driven without a person at the prompt). Empty when
// there is none.
std::string PkexecPath();

// The display variables a window needs (pkexec clears the environment), in the order
// DISPLAY, XAUTHORITY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, each "NAME=value"; variables that
// are not set are left out.
std::vector<std::string> DisplayEnvironmentAssignments();

// pkexec followed by `command`. With `display` non-empty the command runs through
// "env NAME=value ...", which hands those variables to the elevated program.
std::vector<std::string> PkexecCommand(const std::string& pkexec,
                                       const std::vector<std::string>& display,
                                       const std::vector<std::string>& command);

// One word for a POSIX shell: unchanged when it holds only safe characters, else in single
// quotes (an inner single quote written as '\'').
std::string ShellQuote(const std::string& word);
// The argument vector as one shell command line, for logs.
std::string ShellCommandLine(const std::vector<std::string>& argv);

}  // namespace quarvel
