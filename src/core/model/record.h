// The file record model: one TMFT_RECORD per file and per folder of a scan source.
//
// Records live in a RecordArena owned by their TNTFS_FILES (see ntfs_files.h); pointers to
// them stay valid until the source's next ClearRecords or its destruction. Names are UTF-16
// code units, stored narrow or wide (record_name.h), also arena-allocated, and may be shared
// between records (CopyRecordFields); nothing frees a name individually.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/record_name.h"
#include "core/platform/date_time.h"

namespace quarvel {

// FileRecFlags bits.
inline constexpr uint16_t kRecordInUse = 0x0001;
inline constexpr uint16_t kRecordIsDirectory = 0x0002;
// The record's size below (SubFoldersTotSize and ...Alloc) is its own FileSize and AllocSize,
// as a counted file's is; without the bit and without folder data it is 0. Set only through
// SetSubFoldersTotals; readers of stored or on-disk flags clear it.
inline constexpr uint16_t kRecordOwnSizeBelow = 0x0800;
// Marks of a scan that could not read everything (see scan_marks.h). They are set by the scan
// only: NTFS decoding clears them from the on-disk flags it copies.
inline constexpr uint16_t kRecordUnread = 0x1000;      // a folder that could not be read
inline constexpr uint16_t kRecordUnreached = 0x2000;   // a folder a cancelled scan never read
inline constexpr uint16_t kRecordIncomplete = 0x4000;  // totals miss something below: lower bounds
inline constexpr uint16_t kRecordScanMarks = kRecordUnread | kRecordUnreached | kRecordIncomplete;
// The bits this program sets for itself, never taken from on-disk or stored flags as they are.
inline constexpr uint16_t kRecordProgramBits = kRecordScanMarks | kRecordOwnSizeBelow;

// Windows FILE_ATTRIBUTE_* bits kept in DOSAttrib.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr uint32_t FILE_ATTRIBUTE_SPARSE_FILE = 0x00000200;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x00000800;
inline constexpr uint32_t FILE_ATTRIBUTE_OFFLINE = 0x00001000;
inline constexpr uint32_t FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x00002000;
inline constexpr uint32_t FILE_ATTRIBUTE_ENCRYPTED = 0x00004000;

inline constexpr uint64_t kFileRefMask = 0x0000FFFFFFFFFFFFull;  // low 48 bits: record number
inline constexpr uint64_t kRootRecNo = 5;

// Record numbers are stored in 32 bits: no source holds more records than that (the file list
// indexes them with 32-bit positions). A larger number, which only a damaged reference can
// carry, is stored as kNoRecNo, a number no record has, so it never names a real record.
using TRecNo = uint32_t;
inline constexpr TRecNo kNoRecNo = UINT32_MAX;
inline constexpr TRecNo RecNoFrom(uint64_t number) {
  return number < kNoRecNo ? static_cast<TRecNo>(number) : kNoRecNo;
}

struct TDATA_RUN {
  uint64_t RunLength;  // clusters
  int64_t Offset;      // cluster number
  bool IsOffset;       // true: relative to the previous run's start; false: absolute
};

struct TATTRIB_RECORD {
  uint32_t AttribType;
  uint64_t FileRef;  // file reference of the record that holds the attribute
};

struct TMFT_RECORD;
using PMFT_RECORD = TMFT_RECORD*;

// A duplicate group shared by its members. dupcount counts the members still holding it
// minus one: the member that finds it at 0 when releasing frees it.
struct TDUPFILES {
  int32_t dupcount = 0;
  std::vector<PMFT_RECORD> dupfiles;
};
using PDUPFILES = TDUPFILES*;

// What only a handful of records need lives out of line, to keep every other record small:
// data runs and attribute list entries ($MFT, $UpCase, records with an attribute list), the
// base reference of NTFS extension records, and the group of files found to be duplicates.
struct TRecordExtra {
  std::vector<TDATA_RUN> DataRuns;
  std::vector<TATTRIB_RECORD> AttribList;
  uint64_t BaseFileRec = 0;
  PDUPFILES DupFiles = nullptr;
};

// Totals only folders carry: those of the folder's own entries and the counts of everything
// below it. Nine records in ten are files, so these live beside the folder's entries
// (TFolderData) instead of in every record.
struct TFolderTotals {
  uint64_t ThisFolderTotSize = 0;
  uint64_t ThisFolderTotSizeAlloc = 0;
  int32_t ThisFolderNumFiles = 0;
  int32_t ThisFolderNumDirs = 0;
  int32_t SubFoldersNumFiles = 0;
  int32_t SubFoldersNumDirs = 0;

  bool operator==(const TFolderTotals&) const = default;
};

// A folder's entries (the vector itself), its folder totals and its size below.
struct TFolderData : std::vector<PMFT_RECORD> {
  TFolderTotals Totals;
  uint64_t SubFoldersTotSize = 0;  // read through TMFT_RECORD::SubFoldersTotSize()
  uint64_t SubFoldersTotSizeAlloc = 0;
};

// One file or folder. The record is zero-initialisable (all-zero bytes are a valid empty
// record) and costs 96 bytes plus its name; a folder also owns a TFolderData. Fields are
// ordered by use, not in the historic declaration order: whole-tree passes sweep millions of
// records and are limited by the memory they pull in, so what they read comes first and
// together (the links and flags, then sizes and totals), what only decoding, exports and
// views use after it.
struct TMFT_RECORD {
  // Read by every tree pass.
  PMFT_RECORD ParentMFTRec;  // parent folder; nullptr for roots and unlinked records
  uint16_t FileRecFlags;     // bit 0 in use, bit 1 directory (the only folder test), scan marks
  // Length of the name in UTF-16 units. Wider than a byte so that the root of a folder scan,
  // which carries the whole folder path, never wraps around.
  uint16_t FilenameLen;
  bool DoNotCountFlag;  // allocation not added to the folders (further hard links)
  bool Deleted;
  bool IndexMe;
  bool Filtered;
  // Read and written by the size aggregation.
  uint64_t FileSize;   // logical size of the unnamed data stream
  uint64_t AllocSize;  // bytes allocated on disk
  TDateTime ModifiedDate;
  // Owned: the entries (rebuilt by CalculateDirSizes), the folder totals and the size below.
  // Every record that has entries has one; others may have none.
  TFolderData* Children;
  // The rest.
  TRecNo RecNo;      // MFT record number, or the number assigned by the scan (root = 5)
  TRecNo ParentRec;  // parent folder's record number; 0 = none known
  // The name's units (FilenameLen of them), with bit 0 set when they are stored narrow; 0 when
  // the name was never read. Read and written through Name() and SetName().
  uintptr_t NameStorage;
  TDateTime LastAccessDate;
  TDateTime CreatedDate;
  TRecordExtra* Extra;  // owned; what few records need (see TRecordExtra), or nullptr
  uint32_t DOSAttrib;
  int32_t SortNameIndex;

  bool IsDirectory() const { return (FileRecFlags & kRecordIsDirectory) != 0; }
  // The folder itself could not be read, or a cancelled scan never read it.
  bool NotRead() const { return (FileRecFlags & (kRecordUnread | kRecordUnreached)) != 0; }
  // Any scan mark: the record's totals are lower bounds.
  bool TotalsIncomplete() const { return (FileRecFlags & kRecordScanMarks) != 0; }
  bool HasName() const { return NameStorage != 0; }
  RecordName Name() const {
    const uintptr_t address = NameStorage & ~uintptr_t{1};
    if ((NameStorage & 1) != 0) return {reinterpret_cast<const char8_t*>(address), FilenameLen};
    return {reinterpret_cast<const char16_t*>(address), FilenameLen};
  }
  // Refers to the units, which must outlive the record (a source's names do), without copying
  // them; a null name clears it. Narrow units must start at an even address (the arena's do).
  void SetName(RecordName name) {
    NameStorage = reinterpret_cast<uintptr_t>(name.Data()) | (name.IsNarrow() ? 1 : 0);
    FilenameLen = static_cast<uint16_t>(name.size());
  }
  TRecordExtra& EnsureExtra();
  // NTFS extension records: the raw base file reference; else 0.
  uint64_t BaseFileRec() const { return Extra ? Extra->BaseFileRec : 0; }
  void SetBaseFileRec(uint64_t reference);
  // The shared duplicate group, or nullptr. Setting one does not change its member count.
  PDUPFILES DupFiles() const { return Extra ? Extra->DupFiles : nullptr; }
  void SetDupFiles(PDUPFILES group);

  // The size of everything below and of the record itself that counts: what the size views,
  // sorting and the treemap show. A file's is its own size once the totals are computed
  // (and 0 before, or when a filter leaves it out); a folder's is the sum below it. Files
  // keep no copy: the value lives in the folder data, or is FileSize and AllocSize by a flag.
  uint64_t SubFoldersTotSize() const {
    if (Children != nullptr) return Children->SubFoldersTotSize;
    return (FileRecFlags & kRecordOwnSizeBelow) != 0 ? FileSize : 0;
  }
  uint64_t SubFoldersTotSizeAlloc() const {
    if (Children != nullptr) return Children->SubFoldersTotSizeAlloc;
    return (FileRecFlags & kRecordOwnSizeBelow) != 0 ? AllocSize : 0;
  }
  // Stores both, making the folder data only for values other than 0 or the record's own
  // sizes.
  void SetSubFoldersTotals(uint64_t size, uint64_t alloc);
  // Adds to both: a sum into a folder, which keeps it in its folder data (made when missing).
  void AddSubFoldersTotals(uint64_t size, uint64_t alloc) {
    TFolderData& data = EnsureChildren();
    data.SubFoldersTotSize += size;
    data.SubFoldersTotSizeAlloc += alloc;
  }

  // The folder totals: the stored ones, else those of a record without them (a file's own
  // totals are its size; anything else has none).
  TFolderTotals FolderTotals() const {
    if (Children != nullptr) return Children->Totals;
    if (IsDirectory()) return {};
    return {SubFoldersTotSize(), SubFoldersTotSizeAlloc(), 0, 0, 0, 0};
  }
  // Stores totals, making the folder data only when they differ from what the record has
  // without it.
  void SetFolderTotals(const TFolderTotals& totals);
  // The stored totals for changing, made first when missing (from FolderTotals()).
  TFolderTotals& EditFolderTotals();
  // The folder's entries for changing, made first when missing (with the totals and the size
  // below the record reads without them).
  TFolderData& EnsureChildren();
  uint64_t ThisFolderTotSize() const { return FolderTotals().ThisFolderTotSize; }
  uint64_t ThisFolderTotSizeAlloc() const { return FolderTotals().ThisFolderTotSizeAlloc; }
  int32_t ThisFolderNumFiles() const { return FolderTotals().ThisFolderNumFiles; }
  int32_t ThisFolderNumDirs() const { return FolderTotals().ThisFolderNumDirs; }
  int32_t SubFoldersNumFiles() const { return Children ? Children->Totals.SubFoldersNumFiles : 0; }
  int32_t SubFoldersNumDirs() const { return Children ? Children->Totals.SubFoldersNumDirs : 0; }
};

// Every byte here is paid once per file and folder: the size is a budget, not an accident.
static_assert(sizeof(TMFT_RECORD) <= 96, "a field added to every record");

// Asks for the first `bytes` bytes (1 to 128) of a record to be loaded into the cache ahead
// of a sweep reaching it (a sweep otherwise waits on every record). Only what the sweep
// reads: the memory pulled in is what limits it.
inline void PrefetchRecord(const TMFT_RECORD* record, size_t bytes) {
  const auto* start = reinterpret_cast<const char*>(record);
  __builtin_prefetch(start);
  if (bytes > 64) __builtin_prefetch(start + 64);
  __builtin_prefetch(start + bytes - 1);
}
// What the tree passes read: the links and flags, and the sizes and totals after them.
inline constexpr size_t kRecordLinkBytes = offsetof(TMFT_RECORD, FileSize);
inline constexpr size_t kRecordTreeBytes = offsetof(TMFT_RECORD, RecNo);

// Clears DataRuns and AttribList, drops the name, frees Children, then ReleaseDupGroup.
// Does not dispose the record itself.
void FreeRecordContents(TMFT_RECORD& record);

// Leaves the record's duplicate group: the last member frees the group.
void ReleaseDupGroup(TMFT_RECORD& record);

// Copies every field except DataRuns/AttribList (which become empty in dest); dest shares
// source's name buffer and duplicate group, and gets its own Children list with the same
// items.
void CopyRecordFields(const TMFT_RECORD& source, TMFT_RECORD& dest);

}  // namespace quarvel
