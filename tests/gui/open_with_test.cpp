#include "gui/fileops/open_with.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace quarvel {
namespace {

void WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// Desktop folders of their own: two applications for a made-up type, the editor chosen as
// its default although listed last, a third one hidden from menus, and a viewer that records the
// files it is started with.
QString MakeDesktop(const QTemporaryDir& root) {
  const QString apps = root.filePath(QStringLiteral("data/applications/"));
  const QByteArray recorder = root.filePath(QStringLiteral("record.sh")).toUtf8();
  WriteFile(QString::fromUtf8(recorder), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" +
                                             root.filePath("launched.tmp").toUtf8() + "\"\nmv \"" +
                                             root.filePath("launched.tmp").toUtf8() + "\" \"" +
                                             root.filePath("launched").toUtf8() + "\"\n");
  QFile::setPermissions(QString::fromUtf8(recorder),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  WriteFile(apps + QStringLiteral("quarvel-test-viewer.desktop"),
            "[Desktop Entry]\nType=Application\nName=Test Viewer\nIcon=test-viewer-icon\n"
            "Exec=" +
                recorder + " %F\nMimeType=application/x-quarvel-test;\n");
  WriteFile(apps + QStringLiteral("quarvel-test-editor.desktop"),
            "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=/bin/true %F\n"
            "MimeType=application/x-quarvel-test;\n");
  WriteFile(apps + QStringLiteral("quarvel-test-hidden.desktop"),
            "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=/bin/true %F\n"
            "MimeType=application/x-quarvel-test;\n");
  // The type-to-application index that update-desktop-database writes; GIO reads the
  // associations from it rather than from the desktop files.
  WriteFile(apps + QStringLiteral("mimeinfo.cache"),
            "[MIME Cache]\napplication/x-quarvel-test=quarvel-test-viewer.desktop;"
            "quarvel-test-editor.desktop;quarvel-test-hidden.desktop;\n");
  WriteFile(root.filePath(QStringLiteral("config/mimeapps.list")),
            "[Default Applications]\napplication/x-quarvel-test=quarvel-test-editor.desktop\n");
  return root.filePath(QStringLiteral("launched"));
}

// Runs in a fresh process: lists the applications, fills a menu and starts the viewer from
// it. Returns what went wrong, empty when everything did as expected.
QString CheckOpenWith() {
  QTemporaryDir root;
  if (!root.isValid()) return QStringLiteral("no temporary folder");
  const QString launched = MakeDesktop(root);
  setenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8().constData(), 1);
  setenv("XDG_DATA_DIRS", root.filePath(QStringLiteral("none")).toUtf8().constData(), 1);
  setenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8().constData(), 1);
  setenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("none")).toUtf8().constData(), 1);

  QString problems;
  const std::vector<DesktopApp> apps =
      AppsForMimeType(QStringLiteral("application/x-quarvel-test"));
  QStringList listed;
  for (const DesktopApp& app : apps) {
    listed << app.id + QLatin1Char('|') + app.name + QLatin1Char('|') + app.icon_name +
                  (app.is_default ? QStringLiteral("|default") : QString());
  }
  const QStringList expected = {
      QStringLiteral("quarvel-test-editor.desktop|Test Editor||default"),
      QStringLiteral("quarvel-test-viewer.desktop|Test Viewer|test-viewer-icon")};
  if (listed != expected)
    problems += QStringLiteral("listed: ") + listed.join(QStringLiteral(", ")) + '\n';

  QMenu none;
  FillOpenWithMenu(&none, {QByteArrayLiteral("/x")}, QStringLiteral("application/x-unknown-type"),
                   {});
  if (none.actions().size() != 1 || none.actions()[0]->isEnabled()) {
    problems += QStringLiteral("a type without applications needs one disabled entry\n");
  }
  if (!LaunchDesktopApp(QStringLiteral("no-such-app.desktop"), {})
           .startsWith(QStringLiteral("The application could not be started:"))) {
    problems += QStringLiteral("no error text for an unknown application\n");
  }

  // The second name is not UTF-8: the application must get its exact bytes.
  const QByteArrayList files = {QFile::encodeName(root.filePath(QStringLiteral("a b.qt1"))),
                                QFile::encodeName(root.path()) + "/x\xff#2.qt1"};
  QMenu menu;
  QString error;
  FillOpenWithMenu(&menu, files, QStringLiteral("application/x-quarvel-test"),
                   [&](const QString& text) { error = text; });
  QStringList captions;
  for (QAction* action : menu.actions()) captions << action->text();
  if (captions != QStringList{QStringLiteral("Test Editor"), QStringLiteral("Test Viewer")}) {
    problems += QStringLiteral("menu: ") + captions.join(QStringLiteral(", ")) + '\n';
    return problems;
  }
  menu.actions()[1]->trigger();
  if (!error.isEmpty()) problems += QStringLiteral("launch failed: ") + error + '\n';
  QFile record(launched);
  if (!QTest::qWaitFor([&] { return record.exists(); }, 10000) ||
      !record.open(QIODevice::ReadOnly)) {
    return problems + QStringLiteral("the viewer was not started\n");
  }
  const QByteArray received = record.readAll().trimmed();
  if (received != files.join('\n')) {
    problems += QStringLiteral("the viewer received: ") + QString::fromUtf8(received) + '\n';
  }
  return problems;
}

// GIO reads the XDG folders once per process, so the checks run in a fresh copy of the test
// program (the "threadsafe" death-test style re-executes it and runs only this test) that
// points them at its own folders before GIO first looks.
TEST(OpenWith, ListsAndStartsTheDesktopApplications) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const QString problems = CheckOpenWith();
        std::fputs(problems.toUtf8().constData(), stderr);
        std::fflush(stderr);
        std::_Exit(problems.isEmpty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarvel
