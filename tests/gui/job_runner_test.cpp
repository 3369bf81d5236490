// The window's job runner: completions on the owner's thread, finished threads joined at
// once, and a runner that goes away stops its jobs and drops their completions.
#include "gui/session/job_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/thread_count.h"

namespace quarvel {
namespace {

TEST(JobRunnerTest, CompletionsRunOnTheOwnerThreadAndTheThreadsAreJoined) {
  const long idle = test::IdleThreadCount();
  const std::thread::id owner = std::this_thread::get_id();
  JobRunner runner;
  constexpr size_t kJobs = 20;
  std::vector<std::thread::id> workers(kJobs);
  std::vector<std::thread::id> completions;
  for (size_t i = 0; i < kJobs; ++i) {
    runner.Run([&workers, i](std::stop_token) { workers[i] = std::this_thread::get_id(); },
               [&workers, &completions, i] {
                 // The work's result is visible to its completion.
                 EXPECT_NE(workers[i], std::thread::id());
                 completions.push_back(std::this_thread::get_id());
               });
  }
  EXPECT_EQ(runner.Pending(), kJobs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return completions.size() == kJobs; }, 10000));
  EXPECT_EQ(runner.Pending(), 0u);
  for (const std::thread::id& id : completions) EXPECT_EQ(id, owner);
  for (const std::thread::id& id : workers) EXPECT_NE(id, owner);
  // Every thread was joined when its completion ran: none waits for a later job.
  EXPECT_EQ(test::ThreadCount(), idle);
}

TEST(JobRunnerTest, DestructionStopsRunningJobsAndDropsTheirCompletions) {
  const long idle = test::IdleThreadCount();
  std::atomic<bool> started = false;
  std::atomic<bool> saw_stop = false;
  bool completed = false;
  {
    JobRunner runner;
    runner.Run(
        [&](std::stop_token stop) {
          started = true;
          while (!stop.stop_requested()) std::this_thread::yield();
          saw_stop = true;
        },
        [&] { completed = true; });
    while (!started) std::this_thread::yield();
  }
  EXPECT_TRUE(saw_stop);
  EXPECT_EQ(test::ThreadCount(), idle);
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
}

TEST(JobRunnerTest, StopAllDropsCompletionsAlreadyQueued) {
  JobRunner runner;
  std::atomic<bool> worked = false;
  bool completed = false;
  runner.Run([&](std::stop_token) { worked = true; }, [&] { completed = true; });
  // The work is over and its completion waits in the queue, undelivered.
  while (!worked) std::this_thread::yield();
  runner.StopAll();
  EXPECT_EQ(runner.Pending(), 0u);
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
  // The runner takes new jobs afterwards.
  runner.Run([](std::stop_token) {}, [&] { completed = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return completed; }, 10000));
}

TEST(JobRunnerTest, StoppingOneJobLeavesTheOthersAndFreesItsCompletionAtOnce) {
  JobRunner runner;
  auto held = std::make_shared<int>(0);  // owned by the stopped job's completion
  std::weak_ptr<int> watch = held;
  bool stopped_completed = false;
  bool other_completed = false;
  const JobId stopped = runner.Run(
      [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::yield();
      },
      [&stopped_completed, held = std::move(held)] { stopped_completed = true; });
  runner.Run([](std::stop_token) {}, [&] { other_completed = true; });
  runner.Stop(stopped);
  EXPECT_FALSE(runner.Running(stopped));
  EXPECT_TRUE(watch.expired()) << "the dropped completion still holds what it captured";
  EXPECT_TRUE(QTest::qWaitFor([&] { return other_completed; }, 10000));
  EXPECT_FALSE(stopped_completed);
  runner.Stop(stopped);  // a job that is over: nothing happens
}

}  // namespace
}  // namespace quarvel
