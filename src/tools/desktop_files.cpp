// Writes the system-wide desktop entry, shared-mime-info package and AppStream description
// at build time, from the same texts the program writes for a user (core/app/desktop_entries.h)
// and with the translations of the build's catalogues.
//
//   quarvel_desktop_files LOCALE_FOLDER DESKTOP_ENTRY MIME_PACKAGE METAINFO
#include <cstdio>
#include <fstream>
#include <string>

#include "core/app/desktop_entries.h"
#include "core/app/metainfo_text.h"
#include "core/i18n/translations.h"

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
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: quarvel_desktop_files LOCALE_FOLDER DESKTOP_ENTRY MIME_PACKAGE "
                 "METAINFO\n");
    return 2;
  }
  const quarvel::Translations texts(argv[1]);
  // A wrong folder would install files in English only; the build stops instead.
  if (texts.Codes().empty()) {
    std::fprintf(stderr, "quarvel_desktop_files: no catalogue in %s\n", argv[1]);
    return 1;
  }
  // Installed in the search path, so the entry starts the program by name, with its own icon.
  const std::string entry = quarvel::DesktopEntryText("quarvel", "quarvel", texts);
  const std::string mime = quarvel::MimePackageText(texts);
  const std::string metainfo = quarvel::MetainfoText(texts);
  // Every catalogue translates every message (the catalogue check), so a text missing here
  // is one the catalogues do not know: the installed files would lack that language.
  if (!texts.Missing().empty()) {
    for (const std::string& missing : texts.Missing()) {
      std::fprintf(stderr, "quarvel_desktop_files: no translation for %s\n", missing.c_str());
    }
    return 1;
  }
  const bool ok =
      WriteText(argv[2], entry) && WriteText(argv[3], mime) && WriteText(argv[4], metainfo);
  return ok ? 0 : 1;
}
