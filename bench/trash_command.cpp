// Moves the items named on the command line to the trash, one by one, as the window's Move to
// Trash does (the same checks and the same confirmation that each arrived), so the cost per
// item can be set beside another trash command's (bench/trash_bench.sh). Prints how many
// moved; exits 1 when any did not.
//
//   trash_command <path>...
#include <cstdio>
#include <string>

#include "core/platform/trash.h"

int main(int argc, char** argv) {
  const quarvel::TrashEnvironment env = quarvel::TrashEnvironment::FromProcess();
  int moved = 0;
  for (int i = 1; i < argc; ++i) {
    const quarvel::TrashOutcome outcome = quarvel::MoveItemToTrash(argv[i], env);
    if (outcome.status == quarvel::TrashOutcome::Status::kMoved) {
      ++moved;
    } else {
      std::fprintf(stderr, "%s: %s\n", argv[i], outcome.reason.c_str());
    }
  }
  std::printf("%d of %d moved\n", moved, argc - 1);
  return moved == argc - 1 ? 0 : 1;
}
