/*
 * Runs ElevatedRelaunch against shell scripts that exit with a chosen code, or against a path with
 * no program, and checks which signals arrive. Exit codes 0 and 3 end in started then
 * finished(code); 126, 127 and a missing program end in failed with the translated message for
 * that case, and a missing program never emits started.
 */
#include "gui/system/elevated_relaunch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/app/elevation.h"
#include "gui/system/qt_text.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// pkexec's answers, played by a stand-in (a shell script) since pkexec needs a person.
TEST(ElevatedRelaunchTest, ReportsHowTheElevatedInstanceEnded) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string script;  // empty: the program does not exist
    bool started;
    QString failure;  // empty: finished(exit_code) instead
    int exit_code;
  };
  const Case cases[] = {
      {"ran and ended", "exit 0", true, {}, 0},
      {"ran and failed", "exit 3", true, {}, 3},
      {"dismissed", "exit 126", true, Tr(RelaunchFailureMessage(126)), 0},
      {"not authorised", "exit 127", true, Tr(RelaunchFailureMessage(127)), 0},
      {"pkexec missing", "", false, Tr(PkexecMissingMessage()), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With an empty script nothing is written, so this path does not exist and Start cannot launch
    // it.
    const std::string program = dir / (std::string(c.name) + ".sh");
    if (!c.script.empty()) {
      std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
      // owner_all includes the execute bit; without it the script could not be run as a program.
      fs::permissions(program, fs::perms::owner_all);
    }
    ElevatedRelaunch relaunch;
    QSignalSpy started(&relaunch, &ElevatedRelaunch::started);
    QSignalSpy failed(&relaunch, &ElevatedRelaunch::failed);
    QSignalSpy finished(&relaunch, &ElevatedRelaunch::finished);
    // The first element is the program Start launches; the remaining elements follow it as its
    // arguments.
    relaunch.Start({program, "env", "DISPLAY=:0", "/usr/bin/quarvel", "/runningas=1"});
    // Waits up to 10 seconds for either ending signal. The exit_code field matters only when
    // finished is expected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() + finished.count() > 0; }, 10000));
    EXPECT_EQ(started.count(), c.started ? 1 : 0);
    if (c.failure.isEmpty()) {
      ASSERT_EQ(finished.count(), 1);
      EXPECT_EQ(finished.at(0).at(0).toInt(), c.exit_code);
      EXPECT_EQ(failed.count(), 0);
    } else {
      ASSERT_EQ(failed.count(), 1);
      EXPECT_EQ(failed.at(0).at(0).toString(), c.failure);
      EXPECT_EQ(finished.count(), 0);
    }
  }
}

}  // namespace
}  // namespace quarvel
