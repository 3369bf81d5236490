#include "core/app/shell_integration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/app/launcher_quoting.h"
#include "core/app/thunar_actions.h"
#include "core/i18n/translate.h"
#include "core/platform/paths.h"

extern char** environ;

namespace quarvel {

namespace {

namespace fs = std::filesystem;

// A theme icon for the per-user files: the program's own icon comes with the package only.
constexpr char kIcon[] = "drive-harddisk";

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes text to path through a temporary file and a rename, unless the file already holds
// exactly that text with that mode. A symbolic link (a dotfile manager's, say) is written
// through to its target. `mode` empty keeps the mode of an existing file (0644 for a new one).
bool PutFile(const fs::path& path, const std::string& text, std::optional<fs::perms> mode,
             bool& changed) {
  std::error_code ec;
  fs::path target = path;
  if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
    target = fs::canonical(path, ec);
    if (ec) return false;
  }
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  const fs::perms old_mode = status.permissions() & fs::perms::all;
  const fs::perms new_mode = mode ? *mode : exists ? old_mode : fs::perms(0644);
  if (exists && old_mode == new_mode && ReadWholeFile(target) == text) return true;
  if (!CreateFolders(target.parent_path().string())) return false;
  fs::path temporary = target;
  temporary += ".quarvel-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::permissions(temporary, new_mode, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  changed = true;
  return true;
}

bool RemoveFile(const fs::path& path, bool& changed) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  if (!fs::remove(path, ec) || ec) return false;
  changed = true;
  return true;
}

// Runs a desktop database tool when it is installed, silently; its outcome does not matter.
void RunQuietly(const std::string& program, const std::string& argument) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program_copy = program, argument_copy = argument;
  char* argv[] = {program_copy.data(), argument_copy.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

// The absolute folders of a colon-separated XDG search path, or of its default when unset.
std::vector<std::string> XdgDirs(const char* variable, const char* fallback) {
  std::vector<std::string> dirs;
  const char* value = std::getenv(variable);
  std::istringstream list(value && *value ? value : fallback);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
  }
  return dirs;
}

// Nautilus passes the selected items as arguments and runs the script in the open folder.
std::string NautilusScript(const std::string& exe) {
  return "#!/bin/sh\n"
         "# Scans the selected folders in Quarvel, or the open folder when nothing is selected.\n"
         "[ \"$#\" -gt 0 ] || set -- \"$PWD\"\n"
         "exec " +
         ShellWord(exe) + " -- \"$@\"\n";
}

std::string DolphinServiceMenu(const std::string& exe) {
  return std::string(
             "[Desktop Entry]\n"
             "Type=Service\n"
             "MimeType=inode/directory;\n"
             "Actions=quarvel\n"
             "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
             "\n"
             "[Desktop Action quarvel]\n"
             "Name=Quarvel\n"
             "Icon=") +
         kIcon + "\nExec=" + DesktopExecArgument(exe) + " -- %F\n";
}

// Thunar expands %-codes anywhere in its command before splitting it like a shell, so a
// percent sign of the path is doubled inside the shell word.
std::string ThunarAction(const std::string& exe) {
  std::string escaped;
  for (char c : exe) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return std::string(
             "<action>\n"
             "\t<icon>") +
         kIcon +
         "</icon>\n"
         "\t<name>Quarvel</name>\n"
         "\t<submenu></submenu>\n"
         "\t<unique-id>" +
         kThunarActionId +
         "</unique-id>\n"
         "\t<command>" +
         XmlText(ShellWord(escaped) + " -- %F") +
         "</command>\n"
         "\t<description>Show where the disk space goes</description>\n"
         "\t<range></range>\n"
         "\t<patterns>*</patterns>\n"
         "\t<directories/>\n"
         "</action>";
}

// Thunar reads the user's uca.xml instead of the system's default actions, so a new file
// starts as a copy of those defaults.
std::string ThunarActionsText(const ShellIntegrationFiles& files,
                              const ShellIntegrationPlace& place) {
  if (auto own = ReadWholeFile(files.thunar_actions)) return *own;
  for (const std::string& dir : place.config_dirs) {
    if (auto defaults = ReadWholeFile(dir + "/Thunar/uca.xml")) return *defaults;
  }
  return kEmptyThunarActions;
}

bool InstallThunarAction(const ShellIntegrationFiles& files, const ShellIntegrationPlace& place) {
  std::error_code ec;
  if (!fs::is_directory(place.config_home + "/Thunar", ec)) return true;
  std::optional<std::string> text =
      WithThunarAction(ThunarActionsText(files, place), kThunarActionId, ThunarAction(place.exe));
  bool changed = false;
  return text && PutFile(files.thunar_actions, *text, std::nullopt, changed);
}

bool RemoveThunarAction(const ShellIntegrationFiles& files) {
  std::optional<std::string> text = ReadWholeFile(files.thunar_actions);
  if (!text) return true;
  std::string without = WithoutThunarAction(*text, kThunarActionId);
  bool changed = false;
  return without == *text || PutFile(files.thunar_actions, without, std::nullopt, changed);
}

}  // namespace

ShellIntegrationPlace CurrentShellIntegrationPlace() {
  return {ExecutablePath(),
          XdgDataHome(),
          XdgConfigHome(),
          XdgDirs("XDG_CONFIG_DIRS", "/etc/xdg"),
          XdgDirs("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"),
          DefaultLocaleFolder()};
}

bool SystemDesktopEntryInstalled(const ShellIntegrationPlace& place) {
  // Compared in one form, with a trailing slash: "/usr/share/" and "/usr/share" are one folder.
  auto folder_form = [](const std::string& dir) { return fs::path(dir).lexically_normal() / ""; };
  const fs::path own = folder_form(place.data_home);
  std::error_code ec;
  for (const std::string& dir : place.data_dirs) {
    const fs::path folder = folder_form(dir);
    // The user's own entry found through the search path must not switch itself off.
    if (folder == own) continue;
    if (fs::is_regular_file(folder / "applications" / "quarvel.desktop", ec)) return true;
  }
  return false;
}

ShellIntegrationFiles ShellIntegrationPaths(const ShellIntegrationPlace& place) {
  const std::string& data = place.data_home;
  return {data + "/applications/quarvel.desktop", data + "/mime/packages/quarvel-mft.xml",
          data + "/nautilus/scripts/Quarvel", data + "/kio/servicemenus/quarvel.desktop",
          place.config_home + "/Thunar/uca.xml"};
}

bool UpdateShellIntegration(bool install, const ShellIntegrationPlace& place) {
  const ShellIntegrationFiles files = ShellIntegrationPaths(place);
  bool mime_changed = false, entry_changed = false, other_changed = false;
  bool ok = true;
  // The desktop entry and the MIME type: the user's own, unless the system has them.
  const bool own_entry = install && !SystemDesktopEntryInstalled(place);
  if (own_entry) {
    const fs::perms plain = fs::perms(0644);
    // In every language the program has a catalogue for; one that lacks a text leaves out
    // that text's key, and the desktop shows the English one.
    const Translations texts(place.locale_folder);
    ok =
        PutFile(files.mime_package, MimePackageText(texts), plain, mime_changed) &&
        PutFile(files.desktop_entry, DesktopEntryText(DesktopExecArgument(place.exe), kIcon, texts),
                plain, entry_changed);
  } else {
    ok = RemoveFile(files.mime_package, mime_changed) &&
         RemoveFile(files.desktop_entry, entry_changed);
  }
  // The file-manager actions, which have no system-wide counterpart.
  if (install) {
    const fs::perms executable = fs::perms(0755);
    ok = ok &&
         PutFile(files.nautilus_script, NautilusScript(place.exe), executable, other_changed) &&
         // Dolphin runs service menus of the user's own folders only when they are executable.
         PutFile(files.dolphin_service_menu, DolphinServiceMenu(place.exe), executable,
                 other_changed) &&
         InstallThunarAction(files, place);
  } else {
    ok = ok && RemoveFile(files.nautilus_script, other_changed) &&
         RemoveFile(files.dolphin_service_menu, other_changed) && RemoveThunarAction(files);
  }
  // A package written while the tool was missing is registered at a later start.
  std::error_code ec;
  if (own_entry && !fs::exists(place.data_home + "/mime/mime.cache", ec)) {
    mime_changed = true;
  }
  if (mime_changed) RunQuietly("update-mime-database", place.data_home + "/mime");
  if (entry_changed) RunQuietly("update-desktop-database", place.data_home + "/applications");
  return ok;
}

bool UpdateShellIntegration(bool install) {
  return UpdateShellIntegration(install, CurrentShellIntegrationPlace());
}

}  // namespace quarvel
