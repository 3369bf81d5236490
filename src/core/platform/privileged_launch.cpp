/*
 * Builds the argument vectors for running a command through pkexec: finding the program, gathering
 * display variables handed on through env, and a shell-quoted line for logs.
 */
#include "core/platform/privileged_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quarvel {

std::string PkexecPath() {
  // A non-empty QUARVEL_PKEXEC is returned without checking that it can be executed.
  if (const char* hook = std::getenv("QUARVEL_PKEXEC"); hook != nullptr && *hook != '\0') {
    return hook;
  }
  if (::access("/usr/bin/pkexec", X_OK) == 0) return "/usr/bin/pkexec";
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  // PATH is split at colons; empty entries are skipped, not read as the current folder, and the
  // first executable pkexec wins.
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate = folder + "/pkexec";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> DisplayEnvironmentAssignments() {
  std::vector<std::string> assignments;
  for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    // A variable set but empty is still passed, as "NAME=".
    if (const char* value = std::getenv(name))
      assignments.push_back(std::string(name) + "=" + value);
  }
  return assignments;
}

std::vector<std::string> PkexecCommand(const std::string& pkexec,
                                       const std::vector<std::string>& display,
                                       const std::vector<std::string>& command) {
  std::vector<std::string> argv = {pkexec};
  if (!display.empty()) {
    // For example {"/usr/bin/pkexec", "env", "DISPLAY=:0", "prog", "arg"}.
    argv.push_back("env");
    argv.insert(argv.end(), display.begin(), display.end());
  }
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::string ShellQuote(const std::string& word) {
  constexpr std::string_view kSafe =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_";
  // An empty word falls through and becomes '', so it stays one argument.
  if (!word.empty() && word.find_first_not_of(kSafe) == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Ends the quote, adds an escaped quote and reopens: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ShellCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) line += (line.empty() ? "" : " ") + ShellQuote(word);
  return line;
}

}  // namespace quarvel
