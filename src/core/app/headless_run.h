// The headless run: scan the command-line targets (one root each), then write the requested
// outputs (file list, file types, treemap image) or print the summary, or dump the MFT of
// one target instead of scanning; then exit.
#pragma once

#include <chrono>
#include <string>

#include "core/app/command_line.h"
#include "core/app/startup.h"

namespace quarvel {

// A headless command line that asks for what cannot be done in one run (a dump together
// with a scan's outputs or --summary, a dump of several targets): one line saying so, or
// empty. Checked before anything else happens (elevation included); RunHeadless checks too.
std::string HeadlessUsageError(const CommandLine& cl, const CommandLineOptions& options);

// Returns the process exit code: 0 on success; 2 for a usage error; 1 with one line on
// stderr when a target does not exist or cannot be scanned, or an output is refused (not a
// regular file, a scan input) or cannot be written (outputs are checked before the scan);
// 3 when the run completed but parts of a source could not be read (one summary line per
// such source on stderr; the outputs hold what was read).
int RunHeadless(const CommandLine& cl, const CommandLineOptions& options,
                std::chrono::system_clock::time_point start_time,
                const PresentationServices& services);

}  // namespace quarvel
