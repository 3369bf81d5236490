// The loaded scan results and every job that reaches them.
//
// The session owns the scan (its controller holds the driver, and the driver the records),
// the window's job runner and the leases on the records. Whatever runs on a worker and reads
// or changes records asks the session for a job of the matching kind:
//   Read   statistics, exports, the treemap's layout, listing the folders to watch: any number
//          at once;
//   Write  a filter, the File View's loads (they group duplicates and reorder the sources'
//          file lists), a scan: alone;
//   WriteHere  a change made on the window's thread (removals marked in the records): now
//          when no job holds the records, else at the turn of a writer.
// Jobs are started in the order they were asked for (see RecordLeases); nothing is dropped
// while the window lives. A job's work reaches the records only through the LeasedRecords it
// is given, which debug builds check against the lease its thread holds.
//
// The window's thread reads the records for its views whenever no Write job runs on a
// worker. A Write job that changes what the views show (a filter, a scan) makes them let go
// in its `start`, which runs on the window's thread when the job's turn has come.
//
// The views' tree: an export of the folder tree walks a copy of the built part of the tree
// (FolderTreeModel::Clone), taken when the export is asked for, never the model that the
// view keeps expanding, sorting and zooming.
//
// While a scan runs, the records belong to it alone. What the views show meanwhile is the
// scan's latest preview (scan_preview.h): a copy made by the scan that never changes, owned
// by whoever holds it. The session keeps the one the window shows; a job that reads a
// preview (ReadPreview) holds it for as long as it runs and needs no lease.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <vector>

#include "core/model/record_leases.h"
#include "core/model/scan_preview.h"
#include "gui/session/job_runner.h"

namespace quarvel {

class ScanController;
class TNTFS_FILES;

// The records a job works on, as its lease allows.
class LeasedRecords {
 public:
  LeasedRecords(LeaseKind kind, std::vector<TNTFS_FILES*> sources)
      : kind_(kind), sources_(std::move(sources)) {}
  // The loaded sources; asserted to be called under the job's lease.
  const std::vector<TNTFS_FILES*>& Sources() const;

 private:
  LeaseKind kind_;
  std::vector<TNTFS_FILES*> sources_;
};

class ScanSession {
 public:
  using Ticket = uint64_t;
  using RecordWork = std::function<void(const LeasedRecords& records, std::stop_token stop)>;
  using Work = JobRunner::Work;
  using Done = std::function<void()>;
  // Runs when a job's turn has come, before its work starts; false gives the job up (its
  // work and completion never run).
  using Start = std::function<bool()>;

  ScanSession();
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  ScanController& Scan() { return *scan_; }
  const ScanController& Scan() const { return *scan_; }

  // Jobs over the records: `start` (may be empty) runs here when the job's turn comes,
  // `work` on a worker, `done` (may be empty) here after it. The lease ends after `done`.
  Ticket Read(RecordWork work, Done done, Start start = {});
  Ticket Write(RecordWork work, Done done, Start start = {});
  // A change on this thread under a write lease: runs now when nothing holds or waits for
  // the records, else in its turn.
  void WriteHere(std::function<void()> change);
  // A job that touches no record (the device list, a dump, file operations on disk).
  Ticket Run(Work work, Done done);
  // A job that reads a preview of the running scan, which it holds until its completion has
  // run; it runs at once, beside the scan.
  using PreviewWork = std::function<void(const ScanPreview& preview, std::stop_token stop)>;
  Ticket ReadPreview(std::shared_ptr<const ScanPreview> preview, PreviewWork work, Done done);
  // Withdraws a waiting job or stops a running one (waiting for its thread); its completion
  // never runs. Nothing happens for a job that is over.
  void Stop(Ticket ticket);
  // Stops every job, waiting or running, and grants no lease any more (the window closes).
  void Close();

  // The job is waiting for its turn or running.
  bool Active(Ticket ticket) const;
  // Jobs waiting or running, of every kind.
  size_t Jobs() const { return waiting_.size() + running_.size(); }
  // Jobs over the records waiting or running (not counting WriteHere changes that wait).
  bool RecordsBusy() const { return !leases_.Idle(); }

  // Whether a scan result is loaded (and no scan replaces it); set by the window.
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  bool Loaded() const { return loaded_; }
  // The loaded sources for the window's thread (empty without a result); only while
  // WindowMayRead.
  std::vector<TNTFS_FILES*> Sources() const;
  // No Write job works on a worker: the window's thread may read the records.
  bool WindowMayRead() const { return !worker_writing_; }

  // The preview of the running scan the window shows (nullptr: none); set by the scan's
  // controller as previews arrive, dropped when the scan ends or another starts.
  const std::shared_ptr<const ScanPreview>& Preview() const { return preview_; }
  void SetPreview(std::shared_ptr<const ScanPreview> preview) { preview_ = std::move(preview); }

  // Runs on the worker at the start of every job (lets tests hold one).
  void SetWorkerHookForTesting(std::function<void()> hook) { worker_hook_ = std::move(hook); }

 private:
  struct JobEnd;
  Ticket Submit(LeaseKind kind, RecordWork work, Done done, Start start);
  void StartJob(Ticket ticket, LeaseKind kind, RecordLease lease, RecordWork work, Done done);
  std::vector<TNTFS_FILES*> LoadedSources() const;

  RecordLeases leases_;
  JobRunner runner_;
  std::unique_ptr<ScanController> scan_;
  bool loaded_ = false;
  bool worker_writing_ = false;  // a Write job's work runs on a worker
  bool closed_ = false;
  Ticket next_ticket_ = 1;
  std::map<Ticket, uint64_t> waiting_;  // ticket -> lease request
  std::map<Ticket, JobId> running_;
  std::function<void()> worker_hook_;
  std::shared_ptr<const ScanPreview> preview_;
};

}  // namespace quarvel
