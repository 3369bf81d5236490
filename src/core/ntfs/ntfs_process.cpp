// The NTFS processing run: the calling thread reads the MFT in chunks of up to 512 records
// into two alternating buffers while one decoder thread decodes and registers the chunk read
// before. Afterwards the calling thread decodes the deferred extension records, removes the
// orphans and closes the source.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/ntfs/mft_gaps.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/ntfs/ntfs_volume.h"
#include "core/platform/read_at.h"

namespace quarvel {

namespace {

constexpr uint32_t kChunkRecords = 512;

// What the decoder tells about one record, counted where a record is skipped as corrupt.
// An empty record (never written) is corrupt only where the MFT bitmap marks it in use.
void CountSkipped(const TNTFS_FILES& files, TDecodeResult result, uint64_t recno,
                  TMftGapCounter& gaps) {
  if (result.Corrupt()) {
    gaps.Corrupt(recno, CorruptRecordReason(result.state));
  } else if (result.state == TRecordState::kEmpty && recno / 8 < files.FMftBitmap.size() &&
             ((files.FMftBitmap[recno / 8] >> (recno % 8)) & 1) != 0) {
    gaps.Corrupt(recno, "empty, but the MFT bitmap marks it in use");
  }
}

// Decodes one raw record and registers it and its hard-link records. Shared by the decoder
// thread and the deferred pass. The work record is emptied afterwards: registration copies
// what it keeps into records of its own.
TDecodeResult DecodeAndRegister(TNTFS_FILES& files, uint8_t* raw, uint64_t recno, TMFT_RECORD& work,
                                TLinkList& links, bool deferred) {
  const TDecodeResult result = DecodeFileRecord(files, raw, work, recno, links, false, deferred);
  if (result) {
    bool release = false;
    try {
      RegisterRecord(files, &work, false, release);
    } catch (...) {
      FreeRecordContents(work);
      throw std::runtime_error("error processmftrecord " + std::to_string(work.RecNo) + " " +
                               std::to_string(recno));
    }
    for (const auto& item : links) {
      bool link_release = false;
      if (RegisterRecord(files, item.second, true, link_release)) {
        files.FFreemeList.push_back(item.second);
      } else {
        FreeRecordContents(*item.second);
      }
    }
  } else {
    for (const auto& item : links) FreeRecordContents(*item.second);
  }
  links.Clear();
  FreeRecordContents(work);
  return result;
}

// The decoder thread. Hand-over: the reader publishes a chunk with ProcessChunk, which waits
// until the previous chunk is done, so a buffer is never refilled while it is decoded. During
// the run only this thread touches the source's lists; the reader sees their sizes through
// the counters published after each chunk.
class TNTFS_ProcessThread {
 public:
  TNTFS_ProcessThread(TNTFS_FILES& files, uint64_t record_count, TMftGapCounter& gaps)
      : FNF(files), end_(record_count), gaps_(gaps), thread_([this] { Run(); }) {}
  ~TNTFS_ProcessThread() { Stop(); }
  TNTFS_ProcessThread(const TNTFS_ProcessThread&) = delete;
  TNTFS_ProcessThread& operator=(const TNTFS_ProcessThread&) = delete;

  // Waits for the worker to be idle and hands it the chunk. Throws the worker's error text
  // when it failed on an earlier chunk (the chunk is then not taken).
  void ProcessChunk(uint64_t first, uint32_t count, uint8_t* data) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !FBusy || WasError; });
    if (WasError) throw std::runtime_error(ErrorMessage);
    FFromMFTRecNo = first;
    FRecordsToProcess = count;
    FMFTData = data;
    FBusy = true;
    FSignalRestart.notify_one();
  }

  // Returns when the current chunk is done, at once when the worker has failed.
  void WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !FBusy || WasError; });
  }

  void Stop() {
    if (!thread_.joinable()) return;
    WaitUntilIdle();
    {
      std::lock_guard lock(mutex_);
      terminate_ = true;
    }
    FSignalRestart.notify_one();
    thread_.join();
  }

  // The worker's failure, read under the lock.
  bool Failed(std::string& message) {
    std::lock_guard lock(mutex_);
    message = ErrorMessage;
    return WasError;
  }

  std::atomic<int64_t> files{0};
  std::atomic<int64_t> dirs{0};
  std::atomic<int64_t> deferred{0};
  std::atomic<int64_t> decoded{0};  // records decoded and registered

 private:
  void Run() {
    TMFT_RECORD work{};
    TLinkList links;
    std::unique_lock lock(mutex_);
    for (;;) {
      FSignalRestart.wait(lock, [this] { return (FBusy && FMFTData != nullptr) || terminate_; });
      if (!FBusy) return;
      uint8_t* data = FMFTData;
      FMFTData = nullptr;
      lock.unlock();
      std::string error;
      bool failed = false;
      try {
        ProcessRecords(data, work, links);
      } catch (const std::exception& e) {
        failed = true;
        error = e.what();
      } catch (...) {
        failed = true;
        error = "unknown error while decoding MFT records";
      }
      files.store(static_cast<int64_t>(FNF.FFileList.size() - FNF.FDirList.size()));
      dirs.store(static_cast<int64_t>(FNF.FDirList.size()));
      deferred.store(static_cast<int64_t>(FNF.FOOSFileList.size()));
      lock.lock();
      FBusy = false;
      if (failed) {
        WasError = true;
        ErrorMessage = error;
      }
      idle_.notify_all();
      if (failed) return;
    }
  }

  void ProcessRecords(uint8_t* data, TMFT_RECORD& work, TLinkList& links) {
    const uint32_t record_size = FNF.FVolData.BytesPerFileRecordSegment;
    for (uint32_t i = 0; i < FRecordsToProcess; ++i) {
      const TDecodeResult result = DecodeAndRegister(
          FNF, data + static_cast<size_t>(i) * record_size, FFromMFTRecNo, work, links, false);
      if (result) {
        decoded.fetch_add(1, std::memory_order_relaxed);
      } else {
        CountSkipped(FNF, result, FFromMFTRecNo, gaps_);
      }
      if (++FFromMFTRecNo >= end_) break;
    }
  }

  TNTFS_FILES& FNF;
  const uint64_t end_;
  TMftGapCounter& gaps_;
  // Guarded by mutex_ (the two condition variables play the roles of the restart event and
  // of the reader's wait for idleness).
  std::mutex mutex_;
  std::condition_variable FSignalRestart;
  std::condition_variable idle_;
  uint64_t FFromMFTRecNo = 0;
  uint32_t FRecordsToProcess = 0;
  uint8_t* FMFTData = nullptr;
  bool FBusy = false;
  bool terminate_ = false;
  bool WasError = false;
  std::string ErrorMessage;
  std::thread thread_;  // last: starts after every other member is ready
};

// Records the runs of $MFT cover (the MFT cannot be longer than its run list).
uint64_t RecordsCoveredByRuns(const TNTFS_FILES& files) {
  if (files.FMFT.Extra == nullptr) return 0;
  uint64_t clusters = 0;
  for (const TDATA_RUN& run : files.FMFT.Extra->DataRuns) clusters += run.RunLength;
  uint64_t cluster_bytes = files.FVolData.BytesPerCluster;
  if (cluster_bytes != 0 && clusters > UINT64_MAX / cluster_bytes) return UINT64_MAX;
  return clusters * cluster_bytes / files.FVolData.BytesPerFileRecordSegment;
}

// Why records after a short read were not read.
std::string ShortReadReason(bool dump, int error) {
  if (error != 0) return std::strerror(error);
  return dump ? "beyond the end of the dump file" : "beyond the end of the image or device";
}

// The root folder exists from the start (so it is the first entry of FFileList, and the
// records naming it as parent find it); its own record completes it in place.
void AddRootEntry(TNTFS_FILES& files) {
  PMFT_RECORD root = files.NewRecord();
  root->RecNo = kRootRecNo;
  files.AddToDirList(root);
  files.AddToFileList(root);
}

// When the root record was missing or damaged, its entry stands in for it, named after the
// source, so the records below it keep their place and an export can be read back.
void CompleteMissingRoot(TNTFS_FILES& files) {
  PMFT_RECORD root = files.FindDir(kRootRecNo);
  if (root == nullptr || root->HasName()) return;
  const std::u16string name = VolumeRootName(files);
  files.SetRecordName(*root, name.empty() ? std::u16string(u"?") : name);
  root->FileRecFlags = kRecordInUse | kRecordIsDirectory;
  root->DOSAttrib |= FILE_ATTRIBUTE_DIRECTORY;
  files.Gaps.Add(TGapKind::kMissingRoot,
                 "MFT record 5 (the root folder) is missing or damaged; a stand-in root holds "
                 "the entries below it");
}

// A folder that other records name as their parent but whose own record never came: a
// placeholder entry is all that is left of it.
bool IsMissingFolder(const TMFT_RECORD* folder) {
  return folder != nullptr && !folder->HasName() && folder->RecNo != kRootRecNo;
}

// The missing folders of a complete run: their records are damaged, and their contents are
// lost with them. Each counts as a folder not read.
void CountMissingFolders(TNTFS_FILES& files, TMftGapCounter& gaps) {
  for (const PMFT_RECORD folder : files.FDirList) {
    if (!IsMissingFolder(folder)) continue;
    files.Marks.MarkUnread(*folder, N_("its MFT record could not be read"));
    if (gaps.Counted(folder->RecNo)) continue;
    gaps.Corrupt(folder->RecNo, "missing, but named as the folder of other records");
  }
}

// The missing folders of a cancelled run were not read yet: no damage, but not read either.
void CountUnreachedFolders(TNTFS_FILES& files) {
  for (const PMFT_RECORD folder : files.FDirList) {
    if (IsMissingFolder(folder)) files.Marks.MarkUnreached(*folder);
  }
}

// A record that was not read names its own folder, so where its loss lies is unknown (and a
// missing folder goes with everything below it): the root's totals are what is marked
// incomplete, with the reason.
void MarkIncompleteRoot(TNTFS_FILES& files) {
  const PMFT_RECORD root = files.FindDir(kRootRecNo);
  if (root == nullptr) return;
  const TScanGaps& gaps = files.Gaps;
  if (gaps.Count(TGapKind::kCorruptRecord) + gaps.Count(TGapKind::kUnreadRecord) +
          gaps.Count(TGapKind::kParentCycle) >
      0) {
    files.Marks.MarkIncomplete(*root, N_("MFT records could not be read"));
  }
  if (files.Cancelled()) files.Marks.MarkIncomplete(*root, N_("the scan was cancelled"));
}

}  // namespace

void TNTFS_FILES::ProcessNTFSRecords() {
  // A dump stream is a dump read front to back: its header gives what a dump file's
  // trailer gives, and its records arrive in the order a dump file holds them.
  const bool stream = FMFTStream != nullptr;
  if (stream) {
    if (OnProgress) OnProgress(index, 0, 0, 0);  // the helper may wait for a password first
    if (!OpenDumpStream()) return;
  }
  const bool dump = FMFTFile >= 0 || stream;
  const uint32_t record_size = FVolData.BytesPerFileRecordSegment;
  if (!dump && FVolumeHandle < 0) {
    SetError("The NTFS source is not open");
    return;
  }
  if (!ValidRecordSize(record_size)) {
    SetError("Invalid MFT record size " + std::to_string(record_size));
    if (stream) FinishDumpStream(0, false);
    CloseSource();
    return;
  }
  auto report = [this](int percent, int64_t files, int64_t dirs) {
    if (OnProgress) OnProgress(index, percent, files, dirs);
  };
  auto percent_of = [](uint64_t done, uint64_t total) {
    return total == 0
               ? 0
               : static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  };

  // The records the volume or the dump trailer announces, and those the source can hold:
  // a dump up to its last whole record, a volume up to the end of the run list of $MFT and
  // never more than the device or image can hold (a garbled run list must not size the
  // record indexes by billions).
  // Only records the source can hold exist; registration rejects references beyond them.
  const uint64_t valid_length =
      FVolData.MftValidDataLength > 0 ? static_cast<uint64_t>(FVolData.MftValidDataLength) : 0;
  const uint64_t announced =
      dump ? (valid_length + record_size - 1) / record_size : valid_length / record_size;
  uint64_t holdable = dump ? FMFTFileSize / record_size : RecordsCoveredByRuns(*this);
  if (!dump && FVolumeBytes != 0) holdable = std::min(holdable, FVolumeBytes / record_size);
  // Record numbers are kept in 32 bits; only a damaged size announces more.
  const bool beyond_numbers = std::min(announced, holdable) > kNoRecNo;
  holdable = std::min<uint64_t>(holdable, kNoRecNo);
  const uint64_t readable = std::min(announced, holdable);
  NumMFTRecords = static_cast<int64_t>(readable);
  TMftGapCounter gaps(Gaps);
  uint64_t next = 0;
  int64_t decoded = 0;
  bool stream_short = false;  // the stream ended before the records it announced

  try {
    FFileList.reserve(readable + 1);
    FFileListIndex.assign(readable, 0);
    FDirListIndex.assign(readable, 0);
    AddRootEntry(*this);
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(size_t{kChunkRecords} * record_size),
                                       std::vector<uint8_t>(size_t{kChunkRecords} * record_size)};
    int64_t deferred_seen = 0;
    {
      TNTFS_ProcessThread worker(*this, readable, gaps);
      report(0, 0, 0);
      int which = 0;
      uint64_t chunks = 0;
      try {
        while (next < readable) {
          uint8_t* buffer = buffers[which].data();
          // n records are taken from the MFT, the first `got` of them read into the buffer.
          uint64_t n = 0;
          uint64_t got = 0;
          int error = 0;
          bool located = true;
          if (stream) {
            n = std::min<uint64_t>(kChunkRecords, readable - next);
            got = FMFTStream->Read(buffer, n * record_size, &error) / record_size;
            stream_short = got < n;
          } else if (dump) {
            n = std::min<uint64_t>(kChunkRecords, readable - next);
            got =
                ReadAt(FMFTFile, next * record_size, buffer, n * record_size, &error) / record_size;
          } else {
            int64_t records_left = 0;
            const int64_t position = GetMFTRecordPos(FMFT, next, records_left);
            if (position == kNotLocated) {
              n = 1;
              located = false;
            } else if (records_left <= 0) {
              // The record spans two runs: read it piece by piece.
              n = 1;
              got = ReadRawMftRecord(*this, next, buffer, &error) ? 1 : 0;
            } else {
              n = std::min<uint64_t>(
                  {kChunkRecords, static_cast<uint64_t>(records_left), readable - next});
              got = ReadVolume(static_cast<uint64_t>(position), buffer, n * record_size, &error) /
                    record_size;
            }
          }
          // Records not read are counted and never handed to the decoder; a stream that
          // ends early fails as a whole (below) instead.
          if (got < n && !stream) {
            gaps.Unread(next + got, n - got,
                        located ? ShortReadReason(dump, error)
                                : std::string("not located by the run list of $MFT"));
          }
          if (got > 0) {
            worker.ProcessChunk(next, static_cast<uint32_t>(got), buffer);
            which ^= 1;
          }
          next += n;
          if (Cancelled() || stream_short) break;
          if (++chunks % 10 == 0) {
            int64_t deferred = worker.deferred.load();
            report(percent_of(next, readable + static_cast<uint64_t>(deferred)),
                   worker.files.load(), worker.dirs.load());
          }
        }
      } catch (const std::exception& e) {
        SetError(e.what());
      }
      worker.WaitUntilIdle();
      // A failure in the last chunk has no next hand-over to report it.
      std::string worker_error;
      if (worker.Failed(worker_error) && !WasError) SetError(worker_error);
      worker.Stop();
      decoded = worker.decoded.load();
      deferred_seen = static_cast<int64_t>(FOOSFileList.size());
    }
    if (stream) {
      FinishDumpStream(next * record_size, !stream_short);
      if (WasError) {
        CloseSource();
        FreeReleasedRecords();
        return;
      }
    }
    // Records the source announces but cannot hold.
    if (next >= readable) {
      gaps.Unread(readable, announced - readable,
                  beyond_numbers ? "beyond the record numbers a scan can hold"
                  : dump         ? "beyond the end of the dump file"
                                 : "not covered by the run list of $MFT");
    }
    gaps.Flush();
    report(percent_of(next, readable + static_cast<uint64_t>(deferred_seen)),
           static_cast<int64_t>(FFileList.size() - FDirList.size()),
           static_cast<int64_t>(FDirList.size()));

    // Extension records whose base record came later in the MFT.
    std::vector<TDeferredRecord> deferred = std::move(FOOSFileList);
    FOOSFileList.clear();
    TMFT_RECORD work{};
    TLinkList links;
    for (TDeferredRecord& item : deferred) {
      if (item.Bytes.size() < record_size) continue;
      const TDecodeResult result =
          DecodeAndRegister(*this, item.Bytes.data(), item.RecNo, work, links, true);
      if (result) {
        ++decoded;
      } else {
        CountSkipped(*this, result, item.RecNo, gaps);
      }
    }
    deferred.clear();
    // A cancelled run did not get to the end: its last share stands.
    report(Cancelled() ? std::min(99, percent_of(next, readable)) : 100,
           static_cast<int64_t>(FFileList.size() - FDirList.size()),
           static_cast<int64_t>(FDirList.size()));
    if (!Cancelled()) {
      if (decoded == 0 && !WasError) SetError("No MFT file records found");
      CountMissingFolders(*this, gaps);
    } else {
      // A cancelled run leaves folders unread on purpose; they are no damage.
      CountUnreachedFolders(*this);
    }
    CompleteMissingRoot(*this);
    RemoveOrphans(*this);
    MarkIncompleteRoot(*this);
  } catch (const std::exception& e) {
    if (!WasError) SetError(e.what());
  }
  CloseSource();
  FreeReleasedRecords();
}

}  // namespace quarvel
