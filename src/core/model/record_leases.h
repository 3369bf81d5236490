// Who may touch the records of a loaded result, and when.
//
// The records of a scan are shared by the jobs that run over them on worker threads: some only
// read them (statistics, exports, the treemap's layout), some change them (a filter, removals,
// a new scan). Each job holds a lease for as long as it runs: any number of read leases at
// once, or one write lease alone. Leases are asked for and given on one thread, the owner's
// (the window's); a job asks before it starts and its lease ends when its completion has run.
//
// Order: requests are granted in the order they were made. A reader asked for while a writer
// waits or works is queued behind that writer, so a stream of readers never starves a writer,
// and nothing is skipped: a request waits until its turn comes. Close drops what still waits
// (the owner is going away) and grants nothing more.
//
// Checks: while a job works under a lease its thread carries the lease's kind
// (RecordLeaseScope), and ThreadHoldsRecordLease tells whether the calling thread may read or
// write the records; debug builds assert it where the records are handed out.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace quarvel {

enum class LeaseKind : uint8_t { kRead, kWrite };

class RecordLeases;

// A granted lease; it ends when this object (moved wherever the job keeps it) is destroyed or
// Release is called, on the owner's thread.
class RecordLease {
 public:
  RecordLease() = default;
  RecordLease(RecordLease&& other) noexcept;
  RecordLease& operator=(RecordLease&& other) noexcept;
  RecordLease(const RecordLease&) = delete;
  RecordLease& operator=(const RecordLease&) = delete;
  ~RecordLease();

  bool Held() const { return state_ != nullptr; }
  LeaseKind Kind() const { return kind_; }
  void Release();

 private:
  friend class RecordLeases;
  struct State;
  RecordLease(std::shared_ptr<State> state, LeaseKind kind)
      : state_(std::move(state)), kind_(kind) {}

  std::shared_ptr<State> state_;
  LeaseKind kind_ = LeaseKind::kRead;
};

class RecordLeases {
 public:
  using Granted = std::function<void(RecordLease lease)>;

  RecordLeases();
  ~RecordLeases();
  RecordLeases(const RecordLeases&) = delete;
  RecordLeases& operator=(const RecordLeases&) = delete;

  // Asks for a lease. `granted` runs on this thread with the lease: within this call when
  // nothing is in the way, else from the release that makes room. Returns the request's
  // number (counting from 1), for Cancel.
  uint64_t Request(LeaseKind kind, Granted granted);
  // Withdraws a request that has not been granted yet; false when it was granted already
  // (or never made).
  bool Cancel(uint64_t request);
  // Drops every waiting request and grants nothing from now on; leases already out stay
  // valid until released.
  void Close();

  size_t Readers() const;
  bool Writing() const;
  size_t Waiting() const;
  // No lease is out and none is asked for.
  bool Idle() const { return Readers() == 0 && !Writing() && Waiting() == 0; }

 private:
  std::shared_ptr<RecordLease::State> state_;
};

// The lease the calling thread works under, to hand to the threads it starts for the same
// work (a scan's threads per source).
struct InheritedRecordLease {
  int level = 0;
};
InheritedRecordLease CurrentRecordLease();

// Marks the calling thread as working under a lease of `kind` (or the one inherited) until
// the scope ends.
class RecordLeaseScope {
 public:
  explicit RecordLeaseScope(LeaseKind kind);
  explicit RecordLeaseScope(InheritedRecordLease lease);
  ~RecordLeaseScope();
  RecordLeaseScope(const RecordLeaseScope&) = delete;
  RecordLeaseScope& operator=(const RecordLeaseScope&) = delete;

 private:
  int previous_;
};

// True when the calling thread works under a lease that allows `kind` (a write lease allows
// reading too).
bool ThreadHoldsRecordLease(LeaseKind kind);

// Where a pass over shared records begins: true when the calling thread may do it. In a
// process where an arbiter hands out leases (the window) that takes a lease of `kind`; where
// none exists (the command line, a test of one pass) one thread owns the records anyway.
bool RecordAccessAllowed(LeaseKind kind);

}  // namespace quarvel

// Debug builds stop a pass that reaches shared records without the lease it needs.
#define QUARVEL_EXPECT_RECORD_LEASE(kind) assert(::quarvel::RecordAccessAllowed(kind))

namespace quarvel {}  // namespace quarvel
