// Starting a desktop program that outlives this process and is never waited for by it (a
// file opener, a terminal, a new window), with its arguments and working folder passed as
// exact bytes: a file name that is not valid UTF-8 reaches the program as it is on disk.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct DetachedCommand {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
  std::string working_folder;     // empty: this process's own
  // "NAME=value" entries; with inherit_environment false they are the whole environment,
  // otherwise they are set over this process's environment.
  std::vector<std::string> environment;
  bool inherit_environment = true;
};

// The executable file `name` is found at: name itself when it holds a slash, else the first
// match in the ':'-separated folders of path_list. Empty when there is none.
std::string FindProgram(const std::string& name, const std::string& path_list);

// Starts the command in a new session, detached (a grandchild of this process, so nothing
// is left to reap). Returns 0, or the errno of what failed: the program not found
// (ENOENT), the working folder not entered, or exec refused. `error` gets a sentence.
int StartDetached(const DetachedCommand& command, std::string* error = nullptr);

}  // namespace quarvel
