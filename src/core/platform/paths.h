// Where the program and its per-user files live.
#pragma once

#include <string>

namespace quarvel {

// The folder of the running executable (no trailing slash).
std::string ExecutableDir();
// The full path of the running executable.
std::string ExecutablePath();
// $XDG_CONFIG_HOME, or ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share.
std::string XdgDataHome();
// $XDG_STATE_HOME, or ~/.local/state.
std::string XdgStateHome();
// $XDG_RUNTIME_DIR, or the temporary folder when it is not set.
std::string XdgRuntimeDir();
// The process's user name, "Unknown" when it cannot be read.
std::string GetCurrentUserName();
// The two-letter ISO 639 code of the user's locale (LC_ALL, LC_MESSAGES, LANG), "en" when
// none is set or it is "C"/"POSIX".
std::string GetUserLanguageCode();
// Creates a folder and its missing parents; false when that fails.
bool CreateFolders(const std::string& path);
// The canonical absolute form of path (links resolved); path itself when it cannot be
// resolved (it does not exist).
std::string AbsolutePath(const std::string& path);

}  // namespace quarvel
