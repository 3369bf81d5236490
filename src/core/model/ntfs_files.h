// TNTFS_FILES: one scan source (NTFS volume or image, MFT dump, folder, CSV file list) with
// its records, the lists and indexes that organise them, its volume parameters, error state
// and progress event.
//
// Ownership: the object owns every record reachable through FFileList (allocated from
// `arena`), each record's Children list and Extra data. FDirList, the dictionaries,
// FBaseFileList, Children lists and ParentMFTRec only reference those records. Pointers to
// records stay valid until the next ClearRecords (start of ProcessMFTRecords) or destruction.
//
// Threads: one thread at a time uses the object, except CancelProcess, which any thread may
// call, and the reader/decoder pair inside ProcessMFTRecords.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/hard_links.h"
#include "core/model/mft_stream_input.h"
#include "core/model/record.h"
#include "core/model/record_arena.h"
#include "core/model/scan_gaps.h"
#include "core/model/scan_marks.h"

namespace quarvel {

class PortableDeviceLayer;
class PreviewPort;

// The Windows NTFS_VOLUME_DATA_BUFFER, field for field (96 bytes). Dump files store it
// verbatim, so the layout is fixed.
#pragma pack(push, 1)
struct TNTFS_VOLUME_DATA_BUFFER {
  int64_t VolumeSerialNumber;
  int64_t NumberSectors;
  int64_t TotalClusters;
  int64_t FreeClusters;
  int64_t TotalReserved;
  uint32_t BytesPerSector;
  uint32_t BytesPerCluster;
  uint32_t BytesPerFileRecordSegment;
  uint32_t ClustersPerFileRecordSegment;
  int64_t MftValidDataLength;
  int64_t MftStartLcn;
  int64_t Mft2StartLcn;
  int64_t MftZoneStart;
  int64_t MftZoneEnd;
};
#pragma pack(pop)
static_assert(sizeof(TNTFS_VOLUME_DATA_BUFFER) == 96);

// The position lookups' answer for a record or cluster that is not on the volume (a real
// position is a multiple of the cluster size, so 1 never is one).
inline constexpr int64_t kNotLocated = 1;

// Progress: (source index, percent 0..100, files, folders). Called on the processing thread.
using TNFTS_OnProgress =
    std::function<void(int index, int percentcomplete, int64_t numfiles, int64_t numdirs)>;

// A test on one record, such as "matches the exclude filter"; an empty one means "never".
using TRecordPredicate = std::function<bool(const TMFT_RECORD* record)>;

// A deferred NTFS extension record: its number and raw bytes.
struct TDeferredRecord {
  uint64_t RecNo;
  std::vector<uint8_t> Bytes;
};

class TNTFS_FILES {
 public:
  TNTFS_FILES();
  virtual ~TNTFS_FILES();
  TNTFS_FILES(const TNTFS_FILES&) = delete;
  TNTFS_FILES& operator=(const TNTFS_FILES&) = delete;

  // ---- Construction of the source kinds (each throws std::runtime_error with the
  // documented texts when the source cannot be opened).
  // An NTFS block device or image file ("image.raw@N" picks partition N of a disk image).
  static std::unique_ptr<TNTFS_FILES> CreateVolume(const std::string& device_or_image);
  // An MFT dump file.
  static std::unique_ptr<TNTFS_FILES> CreateFromDump(const std::string& mft_filename);
  // An MFT dump stream (mft_stream.h) read from `stream` while it arrives. `source` names
  // the volume the stream comes from; the root is named like a live read of it. Nothing is
  // read here: the stream's header is read when processing starts, so waiting for the
  // producer (a password prompt) happens on the processing thread, where Cancel reaches it.
  static std::unique_ptr<TNTFS_FILES> CreateFromDumpStream(std::unique_ptr<TMftStreamInput> stream,
                                                           const std::string& source);
  // A folder, a non-NTFS file system, or a CSV/TSV file list.
  static std::unique_ptr<TNTFS_FILES> CreateSlow(const std::string& root_folder);

  // ---- Processing
  // Reads the source into records. The exclude filter (matched against full paths or names)
  // applies during a folder walk, so excluded folders are never entered; every other filter
  // applies afterwards (FilterResults).
  void ProcessMFTRecords(const std::u16string& FilterExclude = u"", bool FilterFullPath = true);
  void CalculateDirSizes(bool reset, bool wascsvfile, bool CSVHasFilesFlag, bool foldersonlyfilter,
                         bool ignorefilter);
  void SetNameSortIndex(PMFT_RECORD p, int32_t& index);

  // The three processing paths ProcessMFTRecords dispatches to (after InitializeDirList and
  // resetting the error fields; MFTRoot is set by ProcessMFTRecords afterwards):
  // the NTFS reader/decoder run over the MFT of a volume, image or dump,
  void ProcessNTFSRecords();
  // the directory walk of a folder or non-NTFS file system,
  // skipping every entry (and everything below a folder) for which exclude is true,
  void DoSlowMode(const TRecordPredicate& exclude);
  // and the import of a CSV/TSV file list
  void ImportCSVFile();
  // or of a JSON tree export (csvimport/ncdu_import.cpp)
  void ImportJsonFile();
  // or of source FSnapshotPart of a snapshot file (snapshot/snapshot_load.cpp).
  void ImportSnapshotFile();
  // A portable device source (FMTPDevMan set) walks its device path instead of a folder,
  // with the same exclude rule (sources/portable_device_scan.cpp).
  void DoDeviceMode(const TRecordPredicate& exclude);
  void CancelProcess() {
    FCancelled.store(true, std::memory_order_relaxed);
    if (FMFTStream) FMFTStream->Cancel();  // a read waiting for the stream returns
  }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

  // ---- Record containers and lookups
  // Appends to FFileList and indexes it by RecNo unless it is an extension-derived entry or
  // the number is already indexed. True when indexed.
  bool AddToFileList(PMFT_RECORD record);
  void AddToDirList(PMFT_RECORD record);
  // Room for about `records` records numbered from 0 in the lists and the record-number
  // indexes, so that they do not grow by copying while a list is imported. Address space
  // only: pages are taken as records arrive. Only advice: an estimate the system refuses
  // leaves them to grow as they go.
  void ExpectRecords(uint64_t records);
  // 0-based position in FDirList / FFileList of the entry registered for recno, or -1.
  int64_t SearchDirRec(uint64_t recno) const;
  int64_t FileListIndexOf(uint64_t recno) const;
  PMFT_RECORD FindDir(uint64_t recno) const {
    int64_t i = SearchDirRec(recno);
    return i < 0 ? nullptr : FDirList[static_cast<size_t>(i)];
  }
  static bool ValidMFTRecNo(uint64_t recno) { return recno > 23 || recno == kRootRecNo; }
  // The root of the processed tree (what MFTRoot is set to): the folder registered as record
  // 5, the number every kind of source gives its root; without one the first listed record.
  PMFT_RECORD FindRootRecord() const;
  // A new zero-filled record owned by this source (not yet listed anywhere).
  PMFT_RECORD NewRecord() { return arena.NewRecord(); }
  // Copies a name into this source's name storage, narrow when it fits.
  RecordName CopyName(std::u16string_view name) { return arena.CopyName(name); }
  // Gives the record a copy of name, narrow when it fits.
  void SetRecordName(TMFT_RECORD& record, std::u16string_view name) {
    record.SetName(arena.CopyName(name));
  }
  void SetRecordName(TMFT_RECORD& record, RecordName name) { record.SetName(arena.CopyName(name)); }
  // Frees every record and empties every container (start of a processing run).
  void ClearRecords();
  void InitializeDirList() { ClearRecords(); }
  TMFT_RECORD* GetMFTRecord() { return &FMFT; }

  // Records the failure of a processing run (text cut to 255 characters).
  void SetError(const std::string& message);

  // ---- Live volume access (ntfs_volume.cpp). Positions are byte offsets inside the NTFS
  // volume (FVolumeOffset is added when reading). The position 1 is never a real one: it
  // means "not located".
  // Position of MFT record recno through the data runs of runs_record (normally FMFT);
  // records_left = whole records from it to the end of its contiguous piece.
  int64_t GetMFTRecordPos(const TMFT_RECORD& runs_record, uint64_t recno,
                          int64_t& records_left) const;
  // Position of cluster vcn of a file through its runs; clusters_left = clusters from it to
  // the end of its run.
  int64_t GetClusterPos(const TMFT_RECORD& record, uint64_t vcn, int64_t& clusters_left) const;
  // Reads MFT record recno through the complete run list of $MFT and fixes it up. The buffer
  // receives a 12-byte header (8-byte record number, 4-byte record length) and the record.
  // False, with the buffer zeroed, when the record cannot be read, is torn or is not an
  // in-use record.
  bool ReadMFTRecord(uint64_t recno, uint8_t* buffer, size_t size);
  // Reads up to limit bytes (and at most FileSize) of a file whose runs are kept, straight
  // from the volume. Returns the bytes read.
  size_t LoadFileDirect(const TMFT_RECORD& record, uint8_t* buffer, size_t limit);
  // Reads from the volume until length bytes, its end or an error (errno in *error, 0 at the
  // end). Returns the bytes read.
  size_t ReadVolume(uint64_t position, uint8_t* buffer, size_t length, int* error = nullptr) const;
  // Closes the dump file or the volume (end of processing).
  void CloseSource();
  // Drops the shells of FFreemeList.
  void FreeReleasedRecords();

  // ---- MFT dump files (mft_dump.cpp)
  // Writes the raw $MFT data of this live volume and the "VOLDATA2" trailer to dest.
  // Throws std::runtime_error when the output cannot be written or the volume cannot be read.
  void SaveFileToStream(TMFT_RECORD& mft, std::ostream& dest);

  // ---- MFT dump streams (mft_stream.cpp), used by ProcessNTFSRecords.
  // Reads the stream's header into the volume data. False, with the error set, when the
  // stream ends or is not a dump stream.
  bool OpenDumpStream();
  // Reads what follows the records taken (the rest of the MFT data and the trailer), checks
  // that the stream ends there and waits for its producer. consumed = bytes of MFT data read
  // so far; complete = every record was read. Sets the error when the producer failed or
  // the stream was short or malformed; a cancelled or already failed run only stops it.
  void FinishDumpStream(uint64_t consumed, bool complete);

  // ---- Fields (names kept from the original design; see record.h for the record).
  uint32_t FBytesPerCluster = 4096;
  bool FSlowMode = false;
  // The folder walk enters mount points of other file systems (never pseudo file systems).
  bool FCrossFileSystems = false;
  int FVolumeHandle = -1;      // open device or image for a live NTFS scan, else -1
  uint64_t FVolumeOffset = 0;  // byte offset of the NTFS partition inside an image
  // Bytes of the device or image from FVolumeOffset on (0 = unknown): no MFT record lies
  // beyond them, whatever a damaged run list or volume data announces.
  uint64_t FVolumeBytes = 0;
  std::string FDevicePath;    // the device or image file being read
  int FMFTFile = -1;          // open dump file, else -1
  uint64_t FMFTFileSize = 0;  // bytes of raw MFT data in the dump (trailer excluded)
  // The dump stream being read instead of FMFTFile; it stays until destruction, so a
  // CancelProcess from another thread always finds it.
  std::unique_ptr<TMftStreamInput> FMFTStream;
  char FDriveLetter = 0;     // upper-case drive letter, 0 for Linux sources
  std::u16string FRootName;  // name given to the root record (mount point, path, "C:")
  TNTFS_VOLUME_DATA_BUFFER FVolData{};
  TMFT_RECORD FMFT{};
  TMFT_RECORD FMFT_UPCASE{};
  // One in-use bit per MFT record ($BITMAP of $MFT) of a live volume; empty when unknown.
  std::vector<uint8_t> FMftBitmap;
  bool FVOLDATAFLAG = false;
  // The cluster size is a guess (a dump without its volume data): CalculateDirSizes then
  // rescales allocations by what $UpCase shows. Never set for sources that know it.
  bool FClusterSizeAssumed = false;
  char FVOLDATADRIVELETTER = 0;
  PMFT_RECORD MFTRoot = nullptr;
  // A file list: the folder of its first row, the folder it was exported from (the folders
  // above it exist only to hang it on). nullptr for every other source.
  PMFT_RECORD FListRoot = nullptr;
  uint8_t DuplicatesLocatedMethod = 0;
  int index = 0;
  std::string FSource;  // the source as named by the caller (UTF-8 path)
  // A snapshot file source: which of its sources this one loads (0 for the first), and the
  // source as named by the scan that saved it (empty for every other kind of source).
  uint32_t FSnapshotPart = 0;
  std::string FOriginalSource;
  bool FSnapshotLoaded = false;  // the records came from a snapshot file
  // A portable device source: the device layer its walk reads through and the device path
  // it walks ("Phone\Internal storage\DCIM"); nullptr and empty for every other source.
  std::shared_ptr<PortableDeviceLayer> FMTPDevMan;
  std::string FMTPFriendlyName;
  TDateTime Fgmttimeoffset = 0;  // local time minus UTC, in days
  int64_t NumMFTRecords = 0;
  std::atomic<bool> FCancelled{false};
  TNFTS_OnProgress OnProgress;
  // Where a folder or device walk hands over previews of what it has read so far when they
  // are asked for (scan_preview.h); nullptr: the walk makes none.
  PreviewPort* FPreviewPort = nullptr;
  // Called by a folder or device walk after each folder it listed, on the thread that listed
  // it (tests slow a walk down with it).
  std::function<void()> OnFolderListed;
  bool WasError = false;
  std::string ErrorMEssage;  // at most 255 bytes
  // What this run could not read (cleared with the records at the start of a run).
  TScanGaps Gaps;
  // Where it is missing: the folders this run did not read (cleared with the records too).
  TScanMarks Marks;
  // The inodes of files with several names, where the source knows them (cleared too).
  THardLinks Links;
  bool WasCSVFile = false;
  bool CSVHasFilesFlag = false;
  bool FShowMaxModifiedDate = false;
  // Free space of the file system the source lives on, when known (statvfs or $Bitmap).
  uint64_t FTotalBytes = 0;
  uint64_t FFreeBytes = 0;
  uint64_t FReservedBytes = 0;  // free on the file system, but kept for root

  // ---- Record containers
  std::vector<PMFT_RECORD> FFileList;   // every record, root first; may hold nullptr slots
  std::vector<PMFT_RECORD> FDirList;    // every folder and placeholder; may hold nullptr slots
  std::vector<int32_t> FFileListIndex;  // recno -> 1-based FFileList position, 0 = none
  std::vector<int32_t> FDirListIndex;   // recno -> 1-based FDirList position, 0 = none
  std::unordered_map<uint64_t, PMFT_RECORD> FExFileList;
  // Keys ever added to FExFileList, by record number: registration tests this before the
  // hash lookup, which misses for almost every record.
  std::vector<bool> FExFileListKeys;
  std::unordered_map<uint64_t, PMFT_RECORD> FIndexFileList;
  std::multimap<uint64_t, PMFT_RECORD> FBaseFileList;  // zero-size entries by key record number
  std::vector<TDeferredRecord> FOOSFileList;
  std::vector<PMFT_RECORD> FFreemeList;

  RecordArena arena;

 private:
  static void GrowIndex(std::vector<int32_t>& index, uint64_t recno);
};

// The top of a record's tree: its last ancestor (the record itself when it has no parent).
// On a parent cycle, which the tree passes cut where they meet one, the climb ends at the
// record that closes the cycle. steps (when given) receives the number of links climbed.
const TMFT_RECORD* TopOf(const TMFT_RECORD* record, size_t* steps = nullptr);

// Full path of a record: ancestors' names joined with the separator of the source's path
// style ('/' below Linux paths, '\' below every other root: "C:", "\\server\share" or a
// portable device path such as "Phone\Internal storage"), then
// the record's own name unless omit_own_name, then a separator when trailing_separator and
// the record is a folder. A root named "C:" yields "C:\"; the Linux root "/" keeps one slash.
std::u16string GetRecordPath(const TMFT_RECORD* record, bool omit_own_name = false,
                             bool trailing_separator = false);

// The separator used below a root of that name.
char16_t PathSeparatorForRoot(std::u16string_view root_name);
char16_t PathSeparatorForRoot(RecordName root_name);

}  // namespace quarvel
