/*
 * Makes test locales on demand. GeneratedLocale points LOCPATH at a folder of the test cache and
 * reuses a compiled locale there when the C++ library can open it. Otherwise it runs localedef
 * through RunProgram into a per-process temporary folder, which is then renamed into place. Opens
 * is the only check of success, both before and after building, so a folder that exists but cannot
 * be loaded is treated as missing.
 */
#include "support/test_locale.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <vector>

#include "support/test_cache.h"

// environ is passed to posix_spawnp so that localedef inherits this process's environment,
// including the LOCPATH set by GeneratedLocale before the spawn.
extern char** environ;

namespace quarvel::test {

namespace {

namespace fs = std::filesystem;

// Runs a program with arguments (no shell); its output goes to `log`. The exit status, or -1.
int RunProgram(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is opened on the log file first, and standard error is then duplicated onto
  // it, so both streams land in one file; swapping the two actions would send standard error
  // elsewhere.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A failed waitpid and a death by signal both return -1, the same value as a failed spawn, so
  // callers cannot tell these cases apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Opens(const std::string& locale_name) {
  try {
    std::locale locale(locale_name);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

std::string GeneratedLocalePath() {
  return TestCacheRoot() + "/locales";
}

std::string GeneratedLocale(const std::string& name, std::string& reason) {
  const std::string full_name = name + ".UTF-8";
  const std::string root = GeneratedLocalePath();
  std::error_code ec;
  fs::create_directories(root, ec);
  ::setenv("LOCPATH", root.c_str(), 1);
  if (fs::is_directory(root + "/" + full_name) && Opens(full_name)) return full_name;

  // Built beside its final place and renamed, so parallel tests never see half a locale.
  const std::string partial = root + "/" + full_name + ".part" + std::to_string(::getpid());
  const std::string log = partial + ".log";
  fs::remove_all(partial, ec);
  int status = RunProgram({"localedef", "-i", name, "-f", "UTF-8", partial}, log);
  if (status != 0 || !fs::is_directory(partial)) {
    std::ifstream in(log);
    reason = "localedef -i " + name + " -f UTF-8 failed (status " + std::to_string(status) +
             "; the locales package holds the definitions): " +
             std::string(std::istreambuf_iterator<char>(in), {});
    fs::remove_all(partial, ec);
    fs::remove(log, ec);
    return {};
  }
  fs::remove(log, ec);
  fs::rename(partial, root + "/" + full_name, ec);
  fs::remove_all(partial, ec);  // another process was first: its copy is as good
  if (!Opens(full_name)) {
    reason = full_name + " was generated into " + root + " but cannot be opened";
    return {};
  }
  return full_name;
}

}  // namespace quarvel::test
