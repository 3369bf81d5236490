/*
 * Locates the running executable through /proc/self/exe and the per-user XDG folders with their
 * home-based defaults, and reads the user name and the locale's language.
 */
#include "core/platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quarvel {

namespace {

std::string HomeDir() {
  // $HOME when non-empty, then the real uid's passwd entry, then /tmp, so the result is never
  // empty.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // Relative XDG values are invalid and must be ignored.
  return value && value[0] == '/' ? std::string(value) : fallback;
}

}  // namespace

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string ExecutableDir() {
  std::string exe = ExecutablePath();
  // Without a readable /proc/self/exe the current folder is returned instead.
  if (exe.empty()) return std::filesystem::current_path().string();
  return std::filesystem::path(exe).parent_path().string();
}

std::string XdgConfigHome() {
  return EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config");
}
std::string XdgDataHome() {
  return EnvOr("XDG_DATA_HOME", HomeDir() + "/.local/share");
}
std::string XdgStateHome() {
  return EnvOr("XDG_STATE_HOME", HomeDir() + "/.local/state");
}
std::string XdgRuntimeDir() {
  return EnvOr("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().string());
}

std::string GetCurrentUserName() {
  // Uses the effective uid, unlike HomeDir; $USER is read only when no passwd name is found.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "Unknown";
}

std::string GetUserLanguageCode() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == 0) continue;
    std::string locale(value);
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
    // The text before any territory, codeset or modifier: "pt_BR.UTF-8" gives "pt"; a shorter part
    // moves on to the next variable.
    std::string code = locale.substr(0, locale.find_first_of("_.@"));
    if (code.size() >= 2) return code.substr(0, 2);
  }
  return "en";
}

bool CreateFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Judged by what exists afterwards: an existing folder gives true, a file at path gives false.
  return std::filesystem::is_directory(path, ec);
}

std::string AbsolutePath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  // On failure the path comes back unchanged, possibly still relative.
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

}  // namespace quarvel
