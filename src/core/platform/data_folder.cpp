#include "core/platform/data_folder.h"

#include <filesystem>
#include <system_error>

#include "core/platform/paths.h"

namespace quarvel {

std::string ProgramDataFolder(const std::string& exe_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A folder, not just a name: /usr/bin/locale is the C library's locale program.
  if (fs::is_directory(fs::path(exe_dir) / "locale", ec)) return exe_dir;
  const fs::path installed = (fs::path(exe_dir) / ".." / "share" / "quarvel").lexically_normal();
  if (fs::is_directory(installed, ec)) return installed.string();
  return exe_dir;
}

std::string ProgramDataFolder() {
  return ProgramDataFolder(ExecutableDir());
}

}  // namespace quarvel
