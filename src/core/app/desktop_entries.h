// The texts of Quarvel's desktop entry and of its shared-mime-info package. The shell
// integration writes them for the current user; the build writes the same texts for the
// system-wide install (quarvel_desktop_files), so both always agree. Their visible texts come
// from the program's catalogues, in English and in every language that has one.
#pragma once

#include <string>

#include "core/i18n/translations.h"

namespace quarvel {

// The MIME types of MFT dump files ("*.mft") and of JSON tree exports (a kind of
// application/json told apart by its first bytes).
inline constexpr char kMftMimeType[] = "application/x-quarvel-mft";
inline constexpr char kJsonTreeMimeType[] = "application/x-quarvel-json-tree";
inline constexpr char kSnapshotMimeType[] = "application/x-quarvel-snapshot";

// The message identifiers of the texts the desktop shows for the program: its name, its
// generic name, the one-line description and the search keywords (a ";"-separated list).
// The AppStream description shows the name and the one-line description too.
inline constexpr const char* kProgramNameMessage = N_("Quarvel (program name)");
inline constexpr const char* kGenericNameMessage = N_("Disk Space Analyser");
inline constexpr const char* kSummaryMessage = N_("Show where the disk space goes");
inline constexpr const char* kKeywordsMessage = N_("disk;space;usage;treemap;NTFS;MFT;");

// The shared-mime-info package that defines kMftMimeType, kJsonTreeMimeType and
// kSnapshotMimeType, each with its description in every language of `texts`.
std::string MimePackageText(const Translations& texts);

// The application entry that opens dumps, CSV/TSV file lists and JSON tree exports, with its
// name, generic name, comment and keywords in every language of `texts`. exec_program is the
// program of the Exec key exactly as it is written into the file (a quoted absolute path for
// a user's entry, the bare name for the system's); icon names an icon of the theme.
std::string DesktopEntryText(const std::string& exec_program, const std::string& icon,
                             const Translations& texts);

}  // namespace quarvel
