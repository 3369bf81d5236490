#include "core/model/record_leases.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <utility>

namespace quarvel {

struct RecordLease::State {
  struct Waiter {
    uint64_t id = 0;
    LeaseKind kind = LeaseKind::kRead;
    RecordLeases::Granted granted;
  };

  size_t readers = 0;
  bool writing = false;
  bool closed = false;
  // True while Pump hands out leases: a grant that asks or releases in turn leaves the rest
  // to the loop already running, so grants keep their order.
  bool pumping = false;
  uint64_t next_id = 1;
  std::deque<Waiter> waiting;

  bool Fits(LeaseKind kind) const {
    return kind == LeaseKind::kRead ? !writing : !writing && readers == 0;
  }

  static void Pump(const std::shared_ptr<State>& state) {
    if (state->pumping) return;
    state->pumping = true;
    while (!state->closed && !state->waiting.empty() && state->Fits(state->waiting.front().kind)) {
      Waiter next = std::move(state->waiting.front());
      state->waiting.pop_front();
      if (next.kind == LeaseKind::kRead) {
        ++state->readers;
      } else {
        state->writing = true;
      }
      next.granted(RecordLease(state, next.kind));
    }
    state->pumping = false;
  }
};

RecordLease::RecordLease(RecordLease&& other) noexcept
    : state_(std::move(other.state_)), kind_(other.kind_) {}

RecordLease& RecordLease::operator=(RecordLease&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
    kind_ = other.kind_;
  }
  return *this;
}

RecordLease::~RecordLease() {
  Release();
}

void RecordLease::Release() {
  if (state_ == nullptr) return;
  std::shared_ptr<State> state = std::move(state_);
  state_ = nullptr;
  if (kind_ == LeaseKind::kRead) {
    assert(state->readers > 0);
    --state->readers;
  } else {
    assert(state->writing);
    state->writing = false;
  }
  State::Pump(state);
}

namespace {
// Arbiters alive in the process: while there is one, passes over records take leases.
std::atomic<int> arbiters{0};
}  // namespace

RecordLeases::RecordLeases() : state_(std::make_shared<RecordLease::State>()) {
  arbiters.fetch_add(1);
}

RecordLeases::~RecordLeases() {
  Close();
  arbiters.fetch_sub(1);
}

uint64_t RecordLeases::Request(LeaseKind kind, Granted granted) {
  if (state_->closed) return 0;
  const uint64_t id = state_->next_id++;
  state_->waiting.push_back({id, kind, std::move(granted)});
  RecordLease::State::Pump(state_);
  return id;
}

bool RecordLeases::Cancel(uint64_t request) {
  auto& waiting = state_->waiting;
  auto it = std::find_if(waiting.begin(), waiting.end(),
                         [request](const auto& waiter) { return waiter.id == request; });
  if (it == waiting.end()) return false;
  waiting.erase(it);
  // A writer that was first in line may have held back readers behind it.
  RecordLease::State::Pump(state_);
  return true;
}

void RecordLeases::Close() {
  state_->closed = true;
  // Destroying a request's function may release leases it captured: take them out first.
  std::deque<RecordLease::State::Waiter> dropped = std::move(state_->waiting);
  state_->waiting.clear();
  dropped.clear();
}

size_t RecordLeases::Readers() const {
  return state_->readers;
}

bool RecordLeases::Writing() const {
  return state_->writing;
}

size_t RecordLeases::Waiting() const {
  return state_->waiting.size();
}

namespace {
// 0 no lease, 1 read, 2 write.
thread_local int thread_lease = 0;

int LeaseLevel(LeaseKind kind) {
  return kind == LeaseKind::kRead ? 1 : 2;
}
}  // namespace

RecordLeaseScope::RecordLeaseScope(LeaseKind kind) : previous_(thread_lease) {
  thread_lease = std::max(thread_lease, LeaseLevel(kind));
}

RecordLeaseScope::RecordLeaseScope(InheritedRecordLease lease) : previous_(thread_lease) {
  thread_lease = std::max(thread_lease, lease.level);
}

InheritedRecordLease CurrentRecordLease() {
  return {thread_lease};
}

RecordLeaseScope::~RecordLeaseScope() {
  thread_lease = previous_;
}

bool ThreadHoldsRecordLease(LeaseKind kind) {
  return thread_lease >= LeaseLevel(kind);
}

bool RecordAccessAllowed(LeaseKind kind) {
  return arbiters.load() == 0 || ThreadHoldsRecordLease(kind);
}

}  // namespace quarvel
