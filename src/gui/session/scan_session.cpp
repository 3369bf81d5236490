#include "gui/session/scan_session.h"

#include <cassert>
#include <utility>

#include "core/model/ntfs_files.h"
#include "gui/session/scan_controller.h"

namespace quarvel {

const std::vector<TNTFS_FILES*>& LeasedRecords::Sources() const {
  assert(ThreadHoldsRecordLease(kind_));
  return sources_;
}

// Ends a started job, whether its completion ran or it was stopped: owned by the completion,
// so it goes (on the window's thread) right after the completion or with it.
struct ScanSession::JobEnd {
  JobEnd(ScanSession* session, Ticket ticket, LeaseKind kind, RecordLease lease)
      : session(session), ticket(ticket), kind(kind), lease(std::move(lease)) {}
  JobEnd(const JobEnd&) = delete;
  JobEnd& operator=(const JobEnd&) = delete;

  ScanSession* session;
  Ticket ticket;
  LeaseKind kind;
  RecordLease lease;
  // The work is over: the window's thread may read the records again.
  void WorkOver() {
    if (kind == LeaseKind::kWrite && lease.Held()) session->worker_writing_ = false;
  }
  ~JobEnd() {
    session->running_.erase(ticket);
    WorkOver();
    lease.Release();  // may start the jobs that waited for it
  }
};

ScanSession::ScanSession() : scan_(std::make_unique<ScanController>(*this)) {}

ScanSession::~ScanSession() {
  Close();
}

void ScanSession::Close() {
  closed_ = true;
  leases_.Close();
  waiting_.clear();
  runner_.StopAll();
}

ScanSession::Ticket ScanSession::Read(RecordWork work, Done done, Start start) {
  return Submit(LeaseKind::kRead, std::move(work), std::move(done), std::move(start));
}

ScanSession::Ticket ScanSession::Write(RecordWork work, Done done, Start start) {
  return Submit(LeaseKind::kWrite, std::move(work), std::move(done), std::move(start));
}

ScanSession::Ticket ScanSession::Submit(LeaseKind kind, RecordWork work, Done done, Start start) {
  if (closed_) return 0;
  const Ticket ticket = next_ticket_++;
  waiting_[ticket] = 0;
  const uint64_t request =
      leases_.Request(kind, [this, ticket, kind, work = std::move(work), done = std::move(done),
                             start = std::move(start)](RecordLease lease) mutable {
        waiting_.erase(ticket);
        if (start && !start()) return;  // given up: the lease ends here
        StartJob(ticket, kind, std::move(lease), std::move(work), std::move(done));
      });
  // Granted within Request, the job has left the waiting list already.
  auto it = waiting_.find(ticket);
  if (it != waiting_.end()) it->second = request;
  return ticket;
}

void ScanSession::StartJob(Ticket ticket, LeaseKind kind, RecordLease lease, RecordWork work,
                           Done done) {
  LeasedRecords records(kind, LoadedSources());
  if (kind == LeaseKind::kWrite) worker_writing_ = true;
  auto end = std::make_shared<JobEnd>(this, ticket, kind, std::move(lease));
  running_[ticket] = kNoJob;
  const JobId id = runner_.Run(
      [records = std::move(records), work = std::move(work), kind,
       hook = worker_hook_](std::stop_token stop) {
        RecordLeaseScope scope(kind);
        if (hook) hook();
        work(records, stop);
      },
      [end, done = std::move(done)] {
        end->WorkOver();
        if (done) done();
      });
  // The job ended already when its ticket is gone (it cannot have: completions wait for
  // this thread's event loop), so the ticket is still listed here.
  running_[ticket] = id;
}

void ScanSession::WriteHere(std::function<void()> change) {
  if (closed_) return;
  leases_.Request(LeaseKind::kWrite, [change = std::move(change)](RecordLease) {
    RecordLeaseScope scope(LeaseKind::kWrite);
    change();
  });
}

ScanSession::Ticket ScanSession::Run(Work work, Done done) {
  if (closed_) return 0;
  const Ticket ticket = next_ticket_++;
  running_[ticket] = kNoJob;
  // Owned by the completion, as JobEnd is.
  auto end = std::shared_ptr<void>(nullptr, [this, ticket](void*) { running_.erase(ticket); });
  running_[ticket] = runner_.Run(
      [work = std::move(work), hook = worker_hook_](std::stop_token stop) {
        if (hook) hook();
        work(stop);
      },
      [end, done = std::move(done)] {
        if (done) done();
      });
  return ticket;
}

ScanSession::Ticket ScanSession::ReadPreview(std::shared_ptr<const ScanPreview> preview,
                                             PreviewWork work, Done done) {
  if (preview == nullptr) return 0;
  return Run(
      [preview, work = std::move(work)](std::stop_token stop) {
        // The preview's records are the job's to read: nobody changes them, and the job
        // holds them until its completion has run.
        RecordLeaseScope scope(LeaseKind::kRead);
        work(*preview, stop);
      },
      [preview, done = std::move(done)] {
        if (done) done();
      });
}

void ScanSession::Stop(Ticket ticket) {
  if (auto it = waiting_.find(ticket); it != waiting_.end()) {
    const uint64_t request = it->second;
    waiting_.erase(it);
    leases_.Cancel(request);
    return;
  }
  if (auto it = running_.find(ticket); it != running_.end()) runner_.Stop(it->second);
}

bool ScanSession::Active(Ticket ticket) const {
  return waiting_.count(ticket) != 0 || running_.count(ticket) != 0;
}

std::vector<TNTFS_FILES*> ScanSession::Sources() const {
  assert(!worker_writing_);
  return LoadedSources();
}

std::vector<TNTFS_FILES*> ScanSession::LoadedSources() const {
  std::vector<TNTFS_FILES*> result;
  if (!loaded_ || scan_->Running()) return result;
  for (const auto& m : scan_->driver().sources()) {
    if (m != nullptr) result.push_back(m.get());
  }
  return result;
}

}  // namespace quarvel
