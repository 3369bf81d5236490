#include "core/model/record_leases.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace quarvel {
namespace {

// Drives an arbiter with a script of steps and records the order of the grants. A step is
// "r<name>" or "w<name>" (ask for a read or write lease named name), "-<name>" (release it),
// "x<name>" (withdraw its request) or "close".
class Script {
 public:
  // The leases still held go before the requests still waiting could be granted into a
  // half-destroyed script.
  ~Script() { leases_.Close(); }

  std::string Run(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      const std::string name = step.substr(1);
      if (step == "close") {
        leases_.Close();
      } else if (step[0] == 'r' || step[0] == 'w') {
        const LeaseKind kind = step[0] == 'r' ? LeaseKind::kRead : LeaseKind::kWrite;
        requests_[name] = leases_.Request(kind, [this, name](RecordLease lease) {
          granted_ += granted_.empty() ? name : " " + name;
          held_[name] = std::move(lease);
        });
      } else if (step[0] == '-') {
        held_.at(name).Release();
      } else if (step[0] == 'x') {
        leases_.Cancel(requests_.at(name));
      }
    }
    return granted_;
  }
  RecordLeases& leases() { return leases_; }

 private:
  RecordLeases leases_;
  std::map<std::string, uint64_t> requests_;
  std::map<std::string, RecordLease> held_;
  std::string granted_;
};

TEST(RecordLeasesTest, GrantsInOrderReadersTogetherWritersAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    const char* granted;
  };
  const Case cases[] = {
      {"readers share", {"ra", "rb", "rc"}, "a b c"},
      {"a writer waits for every reader", {"ra", "rb", "wc", "-a"}, "a b"},
      {"and starts when the last reader is done", {"ra", "rb", "wc", "-a", "-b"}, "a b c"},
      {"readers queue behind a waiting writer", {"ra", "wb", "rc", "-a"}, "a b"},
      {"and follow it together", {"ra", "wb", "rc", "rd", "-a", "-b"}, "a b c d"},
      {"writers take turns", {"wa", "wb", "-a"}, "a b"},
      {"a reader waits for a writer", {"wa", "rb"}, "a"},
      {"a withdrawn writer lets readers behind it pass", {"ra", "wb", "rc", "xb"}, "a c"},
      {"close drops the waiting", {"ra", "wb", "close", "-a", "rc"}, "a"},
  };
  for (const Case& c : cases) {
    Script script;
    EXPECT_EQ(script.Run(c.steps), c.granted) << c.what;
  }
}

TEST(RecordLeasesTest, AGrantThatReleasesAtOnceKeepsTheOrder) {
  RecordLeases leases;
  std::string order;
  RecordLease reader;
  leases.Request(LeaseKind::kRead, [&](RecordLease lease) { reader = std::move(lease); });
  // Two writers wait; the first releases within its grant, which must not let the readers
  // asked for later jump ahead of the second.
  leases.Request(LeaseKind::kWrite, [&](RecordLease lease) {
    order += "w1 ";
    lease.Release();
  });
  RecordLease second;
  leases.Request(LeaseKind::kWrite, [&](RecordLease lease) {
    order += "w2 ";
    second = std::move(lease);
  });
  leases.Request(LeaseKind::kRead, [&](RecordLease) { order += "r "; });
  reader.Release();
  EXPECT_EQ(order, "w1 w2 ");
  EXPECT_TRUE(leases.Writing());
  second.Release();
  EXPECT_EQ(order, "w1 w2 r ");
  EXPECT_TRUE(leases.Idle());
}

TEST(RecordLeasesTest, ALeaseOutlivingItsArbiterReleasesSafely) {
  RecordLease kept;
  {
    RecordLeases leases;
    leases.Request(LeaseKind::kWrite, [&](RecordLease lease) { kept = std::move(lease); });
    EXPECT_TRUE(kept.Held());
  }
  kept.Release();
  EXPECT_FALSE(kept.Held());
}

TEST(RecordLeasesTest, PassesNeedALeaseOnlyWhileAnArbiterHandsThemOut) {
  EXPECT_TRUE(RecordAccessAllowed(LeaseKind::kWrite));  // one owner: the command line
  RecordLeases leases;
  EXPECT_FALSE(RecordAccessAllowed(LeaseKind::kRead));
  RecordLeaseScope scope(LeaseKind::kRead);
  EXPECT_TRUE(RecordAccessAllowed(LeaseKind::kRead));
  EXPECT_FALSE(RecordAccessAllowed(LeaseKind::kWrite));
}

TEST(RecordLeasesTest, AScopeMarksOnlyItsOwnThread) {
  EXPECT_FALSE(ThreadHoldsRecordLease(LeaseKind::kRead));
  {
    RecordLeaseScope scope(LeaseKind::kRead);
    EXPECT_TRUE(ThreadHoldsRecordLease(LeaseKind::kRead));
    EXPECT_FALSE(ThreadHoldsRecordLease(LeaseKind::kWrite));
    bool other_thread = true;
    std::thread([&] { other_thread = ThreadHoldsRecordLease(LeaseKind::kRead); }).join();
    EXPECT_FALSE(other_thread);
    // A thread started for the same work takes the lease along.
    std::thread([&, lease = CurrentRecordLease()] {
      RecordLeaseScope inherited(lease);
      other_thread = ThreadHoldsRecordLease(LeaseKind::kRead);
    }).join();
    EXPECT_TRUE(other_thread);
    {
      RecordLeaseScope inner(LeaseKind::kWrite);
      EXPECT_TRUE(ThreadHoldsRecordLease(LeaseKind::kWrite));
    }
    EXPECT_FALSE(ThreadHoldsRecordLease(LeaseKind::kWrite));
  }
  EXPECT_FALSE(ThreadHoldsRecordLease(LeaseKind::kRead));
}

}  // namespace
}  // namespace quarvel
