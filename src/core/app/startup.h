// The program's start sequence: command line, debug log, settings read at start-up, and
// the dispatch to a headless run (the window is not part of this build yet).
#pragma once

namespace quarvel {

int RunQuarvel(int argc, char** argv);

}  // namespace quarvel
