#include "core/app/elevation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/platform/debug_log.h"
#include "core/platform/paths.h"

namespace quarvel {

bool IsElevated(const CommandLine& cl, const std::string& target) {
  if (cl.GetCommandLineParam("runningas") == "1") return true;
  if (::geteuid() == 0) return true;
  if (target.empty()) return false;
  std::string path =
      target.substr(0, target.rfind('@') == std::string::npos ? target.size() : target.rfind('@'));
  // Non-blocking, so a FIFO named as target cannot hang the start; it is refused later.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int RelaunchElevated(const CommandLine& cl) {
  const bool can_ask = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || ::isatty(0);
  if (!can_ask || ::access("/usr/bin/pkexec", X_OK) != 0) return -1;
  std::vector<std::string> args = {"/usr/bin/pkexec", "env"};
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(var)) args.push_back(std::string(var) + "=" + value);
  }
  args.push_back(ExecutablePath());
  for (const CommandLineSwitch& s : cl.switches()) args.push_back(s.received);
  args.push_back("/runningas=1");
  args.push_back("--");
  for (const std::string& target : cl.NonSwitchParams()) args.push_back(target);
  DebugLog("Relaunching elevated through pkexec");

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // pkexec answers 126 or 127 when the user refused or it could not ask: run unelevated.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quarvel
