// The kind of a source-list entry: tells the scan driver how the entry is scanned and the
// information panel how it is described. The numbers are stored with the entries and shared
// by the source list, the scan driver and the window, so they never change; 5 and 6 have no
// source on Linux but keep their numbers. SourceKind (core/sources/scan_driver.h) is the
// other question, how a source is read once chosen: several entry kinds lead to one reading.
#pragma once

namespace quarvel {

enum SourceEntryKind : int {
  kSourceKindDrive = 0,           // mounted file system, walked
  kSourceKindNtfsDrive = 1,       // readable NTFS volume, read through its MFT
  kSourceKindSelectFolder = 2,    // opens the folder dialog
  kSourceKindMftFile = 3,         // opens the MFT dump dialog
  kSourceKindCsvFile = 4,         // opens the CSV/TSV file list dialog
  kSourceKindSubst = 5,           // substituted drive (unused on Linux)
  kSourceKindNetwork = 6,         // network drive (unused on Linux)
  kSourceKindSelectMultiple = 7,  // opens the select-multiple dialog
  kSourceKindUserFolder = 8,      // a folder the user keeps in the list
  kSourceKindDevice = 9,          // portable media device (MTP/PTP)
};

}  // namespace quarvel
