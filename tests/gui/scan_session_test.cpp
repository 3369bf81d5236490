// The scan session's jobs: readers together, a writer alone and in its turn, changes on the
// window's thread queued behind running jobs, and jobs withdrawn or dropped when it closes.
#include "gui/session/scan_session.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <string>
#include <thread>

#include "support/thread_count.h"

namespace quarvel {
namespace {

// A job that runs until released, and says whether it has started.
struct HeldJob {
  // Written on the job's thread and polled on the test thread, which is why both flags are atomic.
  std::atomic<bool> started = false;
  std::atomic<bool> release = false;
  // The job spins until the test sets release or the session requests a stop through the token.
  // Without the token check, Stop and Close could not end a held job.
  ScanSession::RecordWork Work() {
    return [this](const LeasedRecords&, std::stop_token stop) {
      started = true;
      while (!release && !stop.stop_requested()) std::this_thread::yield();
    };
  }
};

TEST(ScanSessionTest, ReadersRunTogetherAndAWriterWaitsForThemThenRunsAlone) {
  ScanSession session;
  HeldJob first, second, writer;
  std::string order;
  session.Read(first.Work(), [&] { order += "r1 "; });
  session.Read(second.Work(), [&] { order += "r2 "; });
  session.Write(writer.Work(), [&] { order += "w "; });
  // Both readers must have started before either is released, which proves they overlap.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.started && second.started; }, 5000));
  QTest::qWait(50);
  EXPECT_FALSE(writer.started);
  EXPECT_TRUE(session.WindowMayRead());  // readers only: the window may read too
  first.release = second.release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return writer.started.load(); }, 5000));
  EXPECT_FALSE(session.WindowMayRead());
  writer.release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.Jobs() == 0; }, 5000));
  // The readers finish in either order, but "r1 " and "r2 " are three characters each, so the
  // first six characters cover both and the writer must come last.
  EXPECT_EQ(order.substr(6), "w ");
  EXPECT_TRUE(session.WindowMayRead());
}

TEST(ScanSessionTest, AChangeOnTheWindowsThreadRunsNowOrInItsTurn) {
  ScanSession session;
  bool changed = false;
  // With no job holding the records, the change runs before WriteHere returns.
  session.WriteHere([&] { changed = true; });
  EXPECT_TRUE(changed) << "nothing held the records";

  HeldJob reader;
  changed = false;
  session.Read(reader.Work(), {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader.started.load(); }, 5000));
  session.WriteHere([&] { changed = true; });
  EXPECT_FALSE(changed) << "a reader works on the records";
  EXPECT_TRUE(session.RecordsBusy());
  reader.release = true;
  // While a reader holds the records, the change waits in a queue. qWaitFor processes events,
  // which lets it run once the reader ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return changed; }, 5000));
  EXPECT_FALSE(session.RecordsBusy());
}

TEST(ScanSessionTest, AStoppedJobNeverCompletesWhetherItWaitedOrRan) {
  ScanSession session;
  HeldJob writer, waiting;
  bool completed = false;
  const auto running = session.Write(writer.Work(), [&] { completed = true; });
  const auto queued = session.Read(waiting.Work(), [&] { completed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return writer.started.load(); }, 5000));
  // A queued job is active until stopped, and stopping it means it never starts.
  EXPECT_TRUE(session.Active(queued));
  session.Stop(queued);
  EXPECT_FALSE(session.Active(queued));
  session.Stop(running);  // asks the held job to stop and waits for it
  EXPECT_FALSE(session.Active(running));
  QTest::qWait(50);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(waiting.started);
  EXPECT_FALSE(session.RecordsBusy());
}

TEST(ScanSessionTest, GivingUpAtTheStartReleasesTheRecords) {
  ScanSession session;
  bool worked = false;
  // The third function returns false, so the job gives up before starting. It takes no lease, is
  // not counted and never runs.
  session.Read([&](const LeasedRecords&, std::stop_token) { worked = true; }, {},
               [] { return false; });
  EXPECT_FALSE(session.RecordsBusy());
  EXPECT_EQ(session.Jobs(), 0u);
  QTest::qWait(20);
  EXPECT_FALSE(worked);
}

TEST(ScanSessionTest, ClosingStopsRunningJobsAndStartsNoneOfTheWaiting) {
  // Taken before the session exists and compared after it is destroyed, so any worker thread left
  // behind shows up as a difference.
  const long idle = test::IdleThreadCount();
  HeldJob writer, reader;
  bool completed = false;
  {
    ScanSession session;
    session.Write(writer.Work(), [&] { completed = true; });
    session.Read(reader.Work(), [&] { completed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.started.load(); }, 5000));
    session.Close();
    EXPECT_EQ(session.Jobs(), 0u);
    session.Read(reader.Work(), [&] { completed = true; });  // refused once closed
    EXPECT_EQ(session.Jobs(), 0u);
  }
  QTest::qWait(20);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(reader.started);
  EXPECT_EQ(test::ThreadCount(), idle);
}

}  // namespace
}  // namespace quarvel
