// The texts of Quarvel's desktop entry and of its shared-mime-info package. The shell
// integration writes them for the current user; the build writes the same texts for the
// system-wide install (quarvel_desktop_files), so both always agree.
#pragma once

#include <string>

namespace quarvel {

// The MIME types of MFT dump files ("*.mft") and of JSON tree exports (a kind of
// application/json told apart by its first bytes).
inline constexpr char kMftMimeType[] = "application/x-quarvel-mft";
inline constexpr char kJsonTreeMimeType[] = "application/x-quarvel-json-tree";
inline constexpr char kSnapshotMimeType[] = "application/x-quarvel-snapshot";

// The shared-mime-info package that defines kMftMimeType, kJsonTreeMimeType and
// kSnapshotMimeType.
std::string MimePackageText();

// The application entry that opens dumps, CSV/TSV file lists and JSON tree exports. exec_program is the program
// of the Exec key exactly as it is written into the file (a quoted absolute path for a user's
// entry, the bare name for the system's); icon names an icon of the theme.
std::string DesktopEntryText(const std::string& exec_program, const std::string& icon);

}  // namespace quarvel
