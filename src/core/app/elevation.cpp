/*
 * Decides whether the process can already read its scan target and, when it cannot, builds
 * argument vectors that start the executable again, either through pkexec, as a plain restart, or
 * as a bare new instance. CarriedSwitches and AppendTargets build the shared tail of the first two
 * commands: the switches as received, then "--" and the non-empty targets. RelaunchElevated spawns
 * the pkexec command itself and waits for it. It turns a missing pkexec, a failed spawn or wait, a
 * signal death or a pkexec refusal code into -1, so the caller can go on unelevated.
 */
#include "core/app/elevation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/platform/debug_log.h"
#include "core/platform/paths.h"
#include "core/platform/privileged_launch.h"
#include "core/sources/elevated_helper.h"

extern char** environ;

namespace quarvel {

namespace {

// The switches as received, without any "/runningas" (the relaunch adds its own).
std::vector<std::string> CarriedSwitches(const CommandLine& cl, bool drop_runningas) {
  std::vector<std::string> carried;
  for (const CommandLineSwitch& s : cl.switches()) {
    if (drop_runningas && s.name == "runningas") continue;
    carried.push_back(s.received);
  }
  return carried;
}

void AppendTargets(std::vector<std::string>& command, const std::vector<std::string>& targets) {
  std::vector<std::string> given;
  for (const std::string& target : targets) {
    if (!target.empty()) given.push_back(target);
  }
  // With no non-empty target, "--" is left out as well; targets {""} leave just the executable and
  // its switches.
  if (given.empty()) return;
  command.push_back("--");
  command.insert(command.end(), given.begin(), given.end());
}

}  // namespace

bool IsElevated(const CommandLine& cl, const std::string& target) {
  if (cl.GetCommandLineParam("runningas") == "1") return true;
  if (::geteuid() == 0) return true;
  if (target.empty()) return false;
  // The text before the last "@" is tried first ("/dev/sdb1@x" opens "/dev/sdb1"); if that fails,
  // the whole target is tried, so a file name containing "@" still counts.
  std::string path =
      target.substr(0, target.rfind('@') == std::string::npos ? target.size() : target.rfind('@'));
  // Non-blocking, so a FIFO named as target cannot hang the start; it is refused later.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The descriptor is only a probe of read access and is closed at once.
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool ElevateAtStartSetting(const SettingsFile& ini) {
  return ini.ReadString(kMainSection, "actRunAsAdmin_Checked", "FALSE") == "TRUE";
}

std::vector<std::string> RelaunchElevatedCommand(const CommandLine& cl, const std::string& pkexec,
                                                 const std::vector<std::string>& display,
                                                 const std::string& executable,
                                                 const std::vector<std::string>& targets) {
  std::vector<std::string> command = {executable};
  for (std::string& s : CarriedSwitches(cl, true)) command.push_back(std::move(s));
  command.push_back("/runningas=1");
  AppendTargets(command, targets);
  return PkexecCommand(pkexec, display, command);
}

std::vector<std::string> RestartProgramCommand(const CommandLine& cl, const std::string& executable,
                                               const std::string& target) {
  std::vector<std::string> command = {executable};
  for (std::string& s : CarriedSwitches(cl, false)) command.push_back(std::move(s));
  AppendTargets(command, {target});
  return command;
}

std::vector<std::string> NewInstanceCommand(const std::string& executable) {
  return {executable};
}

const char* RelaunchFailureMessage(int exit_code) {
  return PkexecFailureMessage(exit_code);
}

const char* PkexecMissingMessage() {
  return kPkexecMissingMessage;
}

int RelaunchElevated(const CommandLine& cl) {
  // A password prompt needs a display server or a terminal on standard input; without either no
  // relaunch is attempted.
  const bool can_ask = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || ::isatty(0);
  const std::string pkexec = PkexecPath();
  if (!can_ask || pkexec.empty()) return -1;
  std::vector<std::string> args = RelaunchElevatedCommand(
      cl, pkexec, DisplayEnvironmentAssignments(), ExecutablePath(), cl.NonSwitchParams());
  DebugLog("Relaunching elevated: " + ShellCommandLine(args));

  std::vector<char*> argv;
  // argv points into the strings of args, so args must outlive posix_spawn; the trailing nullptr
  // ends the list as exec requires.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is the pkexec path from PkexecPath, since posix_spawn does not search PATH.
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure leaves the child's result
  // unknown.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // pkexec answers 126 or 127 when the user refused or it could not ask: run unelevated.
  if (!WIFEXITED(status)) return -1;
  // A refusal code is logged and treated like no relaunch at all.
  if (const char* refusal = RelaunchFailureMessage(WEXITSTATUS(status))) {
    DebugLog(refusal);
    return -1;
  }
  // Any other exit code is the elevated run's own, handed back to the caller.
  return WEXITSTATUS(status);
}

}  // namespace quarvel
