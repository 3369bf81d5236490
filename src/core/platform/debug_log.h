// The debug log: with /debug every start-up and scan step appends one line
// "yyyymmdd hhnnss L0 message" (CR LF) to one file per run. Without /debug a call costs one
// flag test. Callable from any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quarvel {

// Turns logging on or off and fixes the file of this run: the log folder + "/quarvellog" +
// start time as yyyymmddhhnnss + ".log".
void InitDebugLog(bool enabled, const std::string& folder,
                  std::chrono::system_clock::time_point start_time);
bool DebugLogEnabled();
// The file this run writes to (empty before InitDebugLog).
std::string DebugLogFile();
// The default log folder: $XDG_STATE_HOME/Quarvel3/DebugLogs.
std::string DefaultDebugLogFolder();

// Appends one line under a lock, opening and closing the file so a crash loses nothing.
// A folder or file that cannot be written drops the line: logging never stops the program.
void DebugLog(std::string_view message, int level = 0);

}  // namespace quarvel
