// The headless run: scan the command-line target, then write the requested outputs
// (file list, file types, treemap image, MFT dump) or print the summary, and exit.
#pragma once

#include <chrono>

#include "core/app/command_line.h"
#include "core/app/startup.h"

namespace quarvel {

// Returns the process exit code: 0 on success; 1 with one line on stderr when the target
// does not exist, cannot be scanned, or an output cannot be written; 3 when the run
// completed but parts of a source could not be read (one summary line per such source on
// stderr; the outputs hold what was read).
int RunHeadless(const CommandLine& cl, const CommandLineOptions& options,
                std::chrono::system_clock::time_point start_time,
                const PresentationServices& services);

}  // namespace quarvel
