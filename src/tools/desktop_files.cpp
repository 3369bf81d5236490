// Writes the system-wide desktop entry and shared-mime-info package at build time, from the
// same texts the program writes for a user (core/app/desktop_entries.h).
//
//   quarvel_desktop_files DESKTOP_ENTRY MIME_PACKAGE
#include <cstdio>
#include <fstream>
#include <string>

#include "core/app/desktop_entries.h"

namespace {

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "quarvel_desktop_files: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarvel_desktop_files DESKTOP_ENTRY MIME_PACKAGE\n");
    return 2;
  }
  // Installed in the search path, so the entry starts the program by name, with its own icon.
  const bool ok = WriteText(argv[1], quarvel::DesktopEntryText("quarvel", "quarvel")) &&
                  WriteText(argv[2], quarvel::MimePackageText());
  return ok ? 0 : 1;
}
