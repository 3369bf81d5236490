#include "core/app/shell_integration.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/platform/paths.h"

namespace quarvel {

namespace {

std::string DataHome() {
  const char* value = std::getenv("XDG_DATA_HOME");
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.local/share";
}

bool WriteFile(const std::string& path, const std::string& text, bool executable) {
  if (!CreateFolders(std::filesystem::path(path).parent_path().string())) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return false;
  return !executable || ::chmod(path.c_str(), 0755) == 0;
}

// Runs a desktop database tool when it is installed; its outcome does not matter.
void Refresh(const std::string& command) {
  std::string line = command + " >/dev/null 2>&1";
  [[maybe_unused]] int ignored = std::system(line.c_str());
}

}  // namespace

ShellIntegrationFiles ShellIntegrationPaths(const std::string& data_home) {
  return {data_home + "/applications/quarvel.desktop", data_home + "/mime/packages/quarvel-mft.xml",
          data_home + "/nautilus/scripts/Quarvel", data_home + "/kio/servicemenus/quarvel.desktop"};
}

bool UpdateShellIntegration(bool install) {
  const std::string data_home = DataHome();
  const ShellIntegrationFiles files = ShellIntegrationPaths(data_home);
  const std::string exe = ExecutablePath();
  if (!install) {
    for (const std::string& path : {files.desktop_entry, files.mime_package, files.nautilus_script,
                                    files.dolphin_service_menu}) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
      if (ec) return false;
    }
    Refresh("update-mime-database '" + data_home + "/mime'");
    return true;
  }
  const std::string quoted = "\"" + exe + "\"";
  bool ok =
      WriteFile(files.mime_package,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                "  <mime-type type=\"application/x-quarvel-mft\">\n"
                "    <comment>Quarvel MFT</comment>\n"
                "    <glob pattern=\"*.mft\"/>\n"
                "  </mime-type>\n"
                "</mime-info>\n",
                false) &&
      WriteFile(files.desktop_entry,
                "[Desktop Entry]\nType=Application\nName=Quarvel\n"
                "Comment=Show where the disk space goes\nExec=" +
                    quoted + " %f\nIcon=" + exe +
                    "\nMimeType=application/x-quarvel-mft;inode/directory;\n"
                    "Categories=System;Utility;\nTerminal=false\n",
                false) &&
      WriteFile(files.nautilus_script,
                "#!/bin/sh\n# Opens the selected folder (or the current one) in Quarvel.\n"
                "exec " +
                    quoted + " \"${1:-$PWD}\"\n",
                true) &&
      WriteFile(files.dolphin_service_menu,
                "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\n"
                "Actions=quarvel\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n"
                "[Desktop Action quarvel]\nName=Quarvel\nExec=" +
                    quoted + " %f\n",
                false);
  if (ok) {
    Refresh("update-mime-database '" + data_home + "/mime'");
    Refresh("update-desktop-database '" + data_home + "/applications'");
  }
  return ok;
}

}  // namespace quarvel
