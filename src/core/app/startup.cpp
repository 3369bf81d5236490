#include "core/app/startup.h"

#include <cstdio>

namespace quarvel {

int RunQuarvel(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "quarvel: the window is not available in this build\n");
  return 2;
}

}  // namespace quarvel
