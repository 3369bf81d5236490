// The NTFS processing run: the calling thread reads the MFT in chunks of up to 512 records
// into two alternating buffers while one decoder thread decodes and registers the chunk read
// before. Afterwards the calling thread decodes the deferred extension records, removes the
// orphans and closes the source.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/ntfs/ntfs_volume.h"

namespace quarvel {

namespace {

constexpr uint32_t kChunkRecords = 512;

// Decodes one raw record and registers it and its hard-link records. Shared by the decoder
// thread and the deferred pass. The work record is emptied afterwards: registration copies
// what it keeps into records of its own.
void DecodeAndRegister(TNTFS_FILES& files, uint8_t* raw, uint64_t recno, TMFT_RECORD& work,
                       TLinkList& links, bool deferred) {
  if (DecodeFileRecord(files, raw, work, recno, links, false, deferred)) {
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
}

// The decoder thread. Hand-over: the reader publishes a chunk with ProcessChunk, which waits
// until the previous chunk is done, so a buffer is never refilled while it is decoded. During
// the run only this thread touches the source's lists; the reader sees their sizes through
// the counters published after each chunk.
class TNTFS_ProcessThread {
 public:
  TNTFS_ProcessThread(TNTFS_FILES& files, uint64_t record_count)
      : FNF(files), end_(record_count), thread_([this] { Run(); }) {}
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
      DecodeAndRegister(FNF, data + static_cast<size_t>(i) * record_size, FFromMFTRecNo, work,
                        links, false);
      if (++FFromMFTRecNo >= end_) break;
    }
  }

  TNTFS_FILES& FNF;
  const uint64_t end_;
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

// pread until length bytes, end of file or an error. Returns the bytes read.
size_t ReadFileAt(int fd, uint64_t position, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, buffer + done, length - done, static_cast<off_t>(position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Records the runs of $MFT cover (the MFT cannot be longer than its run list).
uint64_t RecordsCoveredByRuns(const TNTFS_FILES& files) {
  if (files.FMFT.Extra == nullptr) return 0;
  uint64_t clusters = 0;
  for (const TDATA_RUN& run : files.FMFT.Extra->DataRuns) clusters += run.RunLength;
  uint64_t cluster_bytes = files.FVolData.BytesPerCluster;
  if (cluster_bytes != 0 && clusters > UINT64_MAX / cluster_bytes) return UINT64_MAX;
  return clusters * cluster_bytes / files.FVolData.BytesPerFileRecordSegment;
}

}  // namespace

void TNTFS_FILES::ProcessNTFSRecords() {
  const bool dump = FMFTFile >= 0;
  const uint32_t record_size = FVolData.BytesPerFileRecordSegment;
  if (!dump && FVolumeHandle < 0) {
    SetError("The NTFS source is not open");
    return;
  }
  if (!ValidRecordSize(record_size)) {
    SetError("Invalid MFT record size " + std::to_string(record_size));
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

  // The record count announced by the volume or the dump trailer. Dumps are read up to their
  // last whole record; volumes up to the end of the run list of $MFT.
  uint64_t count = FVolData.MftValidDataLength > 0
                       ? static_cast<uint64_t>(FVolData.MftValidDataLength) / record_size
                       : 0;
  const uint64_t whole_in_file = dump ? FMFTFileSize / record_size : 0;
  if (!dump) count = std::min(count, RecordsCoveredByRuns(*this));
  // Only records the source can hold exist; registration rejects references beyond them (a
  // trailer may announce any number).
  const uint64_t expected = dump ? std::min(count, whole_in_file) : count;
  NumMFTRecords = static_cast<int64_t>(expected);
  uint64_t next = 0;

  try {
    FFileList.reserve(expected);
    FFileListIndex.assign(expected, 0);
    FDirListIndex.assign(expected, 0);
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(size_t{kChunkRecords} * record_size),
                                       std::vector<uint8_t>(size_t{kChunkRecords} * record_size)};
    std::vector<uint8_t> single(record_size + 12);
    int64_t deferred_seen = 0;
    {
      TNTFS_ProcessThread worker(*this, count);
      report(0, 0, 0);
      int which = 0;
      uint64_t chunks = 0;
      try {
        while (next < count) {
          uint8_t* buffer = buffers[which].data();
          uint64_t n = 0;
          bool short_read = false;
          if (dump) {
            // Whole records left in the file: a dump shorter than its trailer announces is
            // read to its last whole record and then reported as truncated.
            uint64_t left_in_file = whole_in_file > next ? whole_in_file - next : 0;
            n = std::min<uint64_t>({kChunkRecords, count - next, left_in_file});
            if (n == 0) throw std::runtime_error("Did not read correct number of bytes");
            size_t want = n * record_size;
            size_t got = ReadFileAt(FMFTFile, next * record_size, buffer, want);
            if (got != want) {
              short_read = true;
              n = got / record_size;
            }
          } else {
            int64_t records_left = 0;
            int64_t position = 0;
            if (!FUseReadMFTFunction) {
              position = FMFTExtentsAvailable ? GetMFTRecordPos2(next, records_left)
                                              : GetMFTRecordPos(FMFT, next, records_left);
              if (position == kNotLocated) {
                // The decoder reads this flag: change it only while it is idle.
                worker.WaitUntilIdle();
                FUseReadMFTFunction = true;
              }
            }
            if (FUseReadMFTFunction || records_left <= 0) {
              n = 1;
              if (ReadMFTRecord(next, single.data(), single.size())) {
                std::memcpy(buffer, single.data() + 12, record_size);
              } else {
                std::memset(buffer, 0, record_size);
              }
            } else {
              n = std::min<uint64_t>(
                  {kChunkRecords, static_cast<uint64_t>(records_left), count - next});
              size_t want = n * record_size;
              size_t got = ReadVolume(static_cast<uint64_t>(position), buffer, want);
              // What could not be read is zeroed, so no stale record of the previous chunk is
              // decoded under these numbers (zeroed records lack the FILE signature).
              size_t whole = got / record_size * record_size;
              std::memset(buffer + whole, 0, want - whole);
            }
          }
          if (n > 0) {
            worker.ProcessChunk(next, static_cast<uint32_t>(n), buffer);
            which ^= 1;
            next += n;
          }
          if (short_read) throw std::runtime_error("Did not read correct number of bytes");
          if (Cancelled()) break;
          if (++chunks % 10 == 0) {
            int64_t deferred = worker.deferred.load();
            report(percent_of(next, count + static_cast<uint64_t>(deferred)), worker.files.load(),
                   worker.dirs.load());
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
      deferred_seen = static_cast<int64_t>(FOOSFileList.size());
    }
    report(percent_of(next, count + static_cast<uint64_t>(deferred_seen)),
           static_cast<int64_t>(FFileList.size() - FDirList.size()),
           static_cast<int64_t>(FDirList.size()));

    // Extension records whose base record came later in the MFT.
    std::vector<TDeferredRecord> deferred = std::move(FOOSFileList);
    FOOSFileList.clear();
    TMFT_RECORD work{};
    TLinkList links;
    for (TDeferredRecord& item : deferred) {
      if (item.Bytes.size() < record_size) continue;
      DecodeAndRegister(*this, item.Bytes.data(), item.RecNo, work, links, true);
    }
    deferred.clear();
    report(100, static_cast<int64_t>(FFileList.size() - FDirList.size()),
           static_cast<int64_t>(FDirList.size()));
    RemoveOrphans(*this);
  } catch (const std::exception& e) {
    if (!WasError) SetError(e.what());
  }
  CloseSource();
  FreeReleasedRecords();
}

}  // namespace quarvel
