/*
 * Starts a program with fork twice and a new session, so it outlives this process and never needs
 * reaping. The whole environment, the program path and the argument and environment pointer arrays
 * are built before fork. The grandchild reports a failed chdir or exec through a close-on-exec
 * pipe, which the parent reads after reaping the middle child.
 */
#include "core/platform/detached_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace quarvel {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // A regular file with execute permission for this process; folders and missing paths do not
  // count.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The environment the program gets, as NAME=value strings.
std::vector<std::string> ProgramEnvironment(const DetachedCommand& command) {
  // With inheritance off, the command's entries are used as they stand, with no merging.
  if (!command.inherit_environment) return command.environment;
  std::map<std::string, std::string> by_name;
  std::vector<std::string> order;
  // A later entry with the same name replaces the value but keeps the first position. Environ
  // PATH=a, HOME=b with command PATH=c, LANG=d gives PATH=c, HOME=b, LANG=d. An entry without '='
  // uses its whole text as the name.
  auto set = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    if (by_name.emplace(name, entry).second) {
      order.push_back(name);
    } else {
      by_name[name] = entry;
    }
  };
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) set(*entry);
  for (const std::string& entry : command.environment) set(entry);
  std::vector<std::string> result;
  result.reserve(order.size());
  for (const std::string& name : order) result.push_back(by_name[name]);
  return result;
}

// The pointers point into strings, so strings must outlive them and must not change size; the
// array ends in the nullptr execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& path_list) {
  if (name.empty()) return {};
  // A name with a slash is never looked up on the path list.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  size_t start = 0;
  // Using <= also visits the last element. "/bin:" tries /bin, skips the empty element after the
  // colon, then stops at size + 1.
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    const std::string folder = path_list.substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

int StartDetached(const DetachedCommand& command, std::string* error) {
  auto fail = [&](int number, const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(number);
    return number;
  };
  if (command.argv.empty()) return fail(EINVAL, "no program");
  std::vector<std::string> env = ProgramEnvironment(command);
  std::string path_list = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : env) {
    // The last PATH entry of the program's own environment decides where the program is looked up;
    // the default applies when it has none.
    if (entry.rfind("PATH=", 0) == 0) path_list = entry.substr(5);
  }
  const std::string program = FindProgram(command.argv.front(), path_list);
  if (program.empty()) return fail(ENOENT, command.argv.front());

  // Everything the children need is made here: after fork only async-signal-safe calls run.
  std::vector<std::string> args = command.argv;
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const char* folder = command.working_folder.empty() ? nullptr : command.working_folder.c_str();

  // The grandchild writes its errno here when chdir or exec fails; a successful exec closes
  // it (close-on-exec), so an empty read means the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno, "pipe");
  // The middle child only calls setsid and forks again, then exits. The parent reaps it at once,
  // and the grandchild, now without a living parent, is not this process's to wait for.
  const pid_t child = ::fork();
  if (child < 0) {
    const int number = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(number, "fork");
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int number = 0;
      char in_folder = 0;  // a second byte tells a failed chdir from a failed exec
      // Only chdir, execve, write and _exit run after the second fork; they use memory built
      // before the first.
      if (folder != nullptr && ::chdir(folder) != 0) {
        number = errno;
        in_folder = 1;
      } else {
        ::execve(program.c_str(), argv.data(), envp.data());
        number = errno;
      }
      // The errno is sent as a single byte with a flag byte after it, so the parent can tell which
      // step failed.
      const char code[2] = {static_cast<char>(number), in_folder};
      [[maybe_unused]] const ssize_t n = ::write(report[1], code, sizeof code);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // This read returns only when every write end is closed: the parent's was closed above, the
  // middle child's at its exit, and the grandchild's by a successful exec or by _exit after it
  // wrote its code.
  char code[2] = {0, 0};
  ssize_t n;
  do {
    n = ::read(report[0], code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // A middle child that did not exit with 0 means the second fork failed, reported as EAGAIN from
  // fork.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(EAGAIN, "fork");
  if (n > 0) {
    const int number = static_cast<unsigned char>(code[0]);
    // The flag byte picks what the message names: the working folder for a failed chdir, the
    // program for a failed exec.
    return fail(number, code[1] != 0 ? command.working_folder : program);
  }
  return 0;
}

}  // namespace quarvel
