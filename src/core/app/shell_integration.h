// Desktop integration: a .desktop entry that opens folders and ".mft" dump files in
// Quarvel, a MIME type for "*.mft", and file-manager actions (a Nautilus script and a
// Dolphin service menu), all for the current user only.
#pragma once

#include <string>

namespace quarvel {

// Writes (install) or removes every integration file. True when no step failed; a failed
// step stops the sequence and leaves what was done before.
bool UpdateShellIntegration(bool install);

// The files the integration consists of, below the given XDG data home.
struct ShellIntegrationFiles {
  std::string desktop_entry;
  std::string mime_package;
  std::string nautilus_script;
  std::string dolphin_service_menu;
};
ShellIntegrationFiles ShellIntegrationPaths(const std::string& data_home);

}  // namespace quarvel
