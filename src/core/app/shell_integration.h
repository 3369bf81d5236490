// Desktop integration for the current user: a .desktop entry that opens ".mft" dumps and
// CSV/TSV file lists in Quarvel, a shared-mime-info type for "*.mft", and file-manager
// actions that scan a folder (a Nautilus script, a Dolphin service menu and, when Thunar is
// configured, a Thunar custom action). Every one of them starts the current executable and
// is rewritten when the executable has moved. When the program is installed system-wide, the
// system's desktop entry and MIME type serve, and only the file-manager actions are per user.
#pragma once

#include <string>
#include <vector>

#include "core/app/desktop_entries.h"

namespace quarvel {

// Where the integration lives and what it starts.
struct ShellIntegrationPlace {
  std::string exe;                       // the executable every entry starts
  std::string data_home;                 // $XDG_DATA_HOME
  std::string config_home;               // $XDG_CONFIG_HOME
  std::vector<std::string> config_dirs;  // $XDG_CONFIG_DIRS, for Thunar's default actions
  std::vector<std::string> data_dirs;    // $XDG_DATA_DIRS, where a package puts its entry
  std::string locale_folder;  // the catalogues of the desktop entry's and MIME type's texts
};

// The running executable, its catalogues and the XDG folders of the environment.
ShellIntegrationPlace CurrentShellIntegrationPlace();

// True when a folder of place.data_dirs other than the user's own data_home holds
// applications/quarvel.desktop: a package installed the program with its desktop entry and
// MIME type, which a user's copies would only repeat (or, pointing elsewhere, shadow).
bool SystemDesktopEntryInstalled(const ShellIntegrationPlace& place);

// Writes (install) or removes every integration file. True when no step failed; a failed
// step stops the sequence and leaves what was done before. Files already holding the right
// text are not touched, and the desktop databases are refreshed only after a change, so
// calling this at every start costs little. With a system entry installed
// (SystemDesktopEntryInstalled), install writes the file-manager actions only and removes
// the user's own desktop entry and MIME package.
bool UpdateShellIntegration(bool install, const ShellIntegrationPlace& place);
bool UpdateShellIntegration(bool install);

// The files the integration consists of. Thunar's file is shared with the user's other
// actions: only Quarvel's own action in it belongs to the integration.
struct ShellIntegrationFiles {
  std::string desktop_entry;
  std::string mime_package;
  std::string nautilus_script;
  std::string dolphin_service_menu;
  std::string thunar_actions;
};
ShellIntegrationFiles ShellIntegrationPaths(const ShellIntegrationPlace& place);

// The unique id of Quarvel's Thunar action.
inline constexpr char kThunarActionId[] = "quarvel-scan-folder";

}  // namespace quarvel
