// The kind of a source-list entry: tells the scan driver how the entry is scanned and the
// information panel how it is described. The numbers are stored with the entries and shared
// by the source list, the scan driver and the window, so they never change; 5 and 6 have no
// source on Linux but keep their numbers.
#pragma once

namespace quarvel {

inline constexpr int kSourceKindDrive = 0;           // mounted file system, walked
inline constexpr int kSourceKindNtfsDrive = 1;       // readable NTFS volume, read through its MFT
inline constexpr int kSourceKindSelectFolder = 2;    // opens the folder dialog
inline constexpr int kSourceKindMftFile = 3;         // opens the MFT dump dialog
inline constexpr int kSourceKindCsvFile = 4;         // opens the CSV/TSV file list dialog
inline constexpr int kSourceKindSubst = 5;           // substituted drive (unused on Linux)
inline constexpr int kSourceKindNetwork = 6;         // network drive (unused on Linux)
inline constexpr int kSourceKindSelectMultiple = 7;  // opens the select-multiple dialog
inline constexpr int kSourceKindUserFolder = 8;      // a folder the user keeps in the list
inline constexpr int kSourceKindDevice = 9;          // portable media device (MTP/PTP)

}  // namespace quarvel
