/*
 * Tests the desktop launcher's helpers and its DesktopLauncher class. It checks the confirmation
 * texts and copied path texts, how a command is rewritten to run as the desktop user when the
 * process is root, which terminal is chosen from TERMINAL and PATH, and how Explore asks a file
 * manager over D-Bus and falls back to opening each folder. The pure functions take the
 * environment, the effective uid and a name lookup as arguments, so most cases run without root;
 * one test needs real root. Stub shell scripts stand in for the terminals and the launched program
 * and record their folder and arguments to files, while a private dbus-daemon hosts a fake file
 * manager.
 */
#include "gui/fileops/desktop_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "gui/fileops/item_path.h"
#include "gui/qt_print.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

TEST(DesktopLauncher, AsksBeforeOpeningMoreThanFive) {
  // Five is the largest count opened without asking, so no question text comes back for it.
  EXPECT_FALSE(OpenManyQuestion(OpenManyKind::kOpen, 5).has_value());
  struct Case {
    OpenManyKind kind;
    const char* text;
  };
  for (const Case& c : {Case{OpenManyKind::kOpen, "You are about to open 6 files - are you sure?"},
                        Case{OpenManyKind::kExplore,
                             "You are about to open 6 file manager windows - are you sure?"},
                        Case{OpenManyKind::kTerminal,
                             "You are about to open 6 terminal windows - are you sure?"}}) {
    // value_or turns a missing question into an empty string, so a missing text fails the
    // comparison instead of throwing.
    EXPECT_EQ(OpenManyQuestion(c.kind, 6).value_or(QString()), QString::fromUtf8(c.text));
  }
}

TEST(DesktopLauncher, CopyPathText) {
  // A single path is copied bare; with several paths, each one ends in a newline, including the
  // last.
  EXPECT_EQ(CopyPathText({QStringLiteral("/srv/a b")}), QStringLiteral("/srv/a b"));
  EXPECT_EQ(CopyPathText({QStringLiteral("/srv/a"), QStringLiteral("/srv/b")}),
            QStringLiteral("/srv/a\n/srv/b\n"));
}

// A copied path names exactly its file: what plain text cannot carry is quoted for a shell,
// and bash turns the text back into the very bytes.
TEST(DesktopLauncher, ExactPathTextNamesTheBytes) {
  struct Case {
    QByteArray native;
    const char* text;  // UTF-8
  };
  // Readable UTF-8 is kept as it is; raw bytes or control characters turn the whole path into a
  // bash $'...' string with backslash escapes, and any quote or backslash inside it is escaped
  // too.
  const Case cases[] = {
      {"/srv/a b", "/srv/a b"},
      {"/srv/caf\xc3\xa9 \xf0\x9f\x93\x81", "/srv/caf\xc3\xa9 \xf0\x9f\x93\x81"},
      {"/srv/caf\xe9.txt", "$'/srv/caf\\xe9.txt'"},
      {"/srv/caf\xef\xbf\xbd.txt", "/srv/caf\xef\xbf\xbd.txt"},  // the look-alike itself
      {"/srv/two\nlines\tand\x01", "$'/srv/two\\nlines\\tand\\x01'"},
      {"/srv/it's \\ \xff", "$'/srv/it\\'s \\\\ \\xff'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native.toStdString());
    const QString text = ExactPathText(c.native);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    // Only quoted results are handed to bash, since the plain ones already equal their bytes as
    // UTF-8.
    if (!text.startsWith(QStringLiteral("$'"))) continue;
    QProcess bash;
    // The text is spliced unquoted into the -c script, so bash parses it as it would a pasted
    // path; printf %s adds no newline, so stdout must equal the native bytes exactly.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + text});
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.readAllStandardOutput(), c.native);
  }
}

TEST(DesktopLauncher, DesktopUserOfAnElevatedProcess) {
  struct Case {
    uid_t euid;
    const char* variable;
    const char* value;
    std::optional<uid_t> expected;
  };
  // A desktop user is found only when the effective uid is 0 and PKEXEC_UID or SUDO_UID holds a
  // nonzero number; a uid of 0, a name or an unrelated variable gives none.
  const Case cases[] = {
      {0, "PKEXEC_UID", "1000", 1000},  {0, "SUDO_UID", "1001", 1001},
      {1000, "PKEXEC_UID", "1000", {}},  // not root: runs as itself anyway
      {0, "PKEXEC_UID", "0", {}},       {0, "PKEXEC_UID", "ann", {}},
      {0, "OTHER", "1000", {}},
  };
  for (const Case& c : cases) {
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
    EXPECT_EQ(ElevatedDesktopUid(env, c.euid), c.expected) << c.variable << "=" << c.value;
  }
}

// Every program started for the user (opener, terminal, application) goes through
// AsDesktopUser: as root for another user's desktop it must become that user's process, with
// the program, its byte arguments and its folder unchanged, and nothing of root's environment.
TEST(DesktopLauncher, ProgramsRunAsTheDesktopUser) {
  // Raw bytes in both an argument and the working folder would show any round trip through text.
  const LaunchCommand terminal{QStringLiteral("/usr/bin/xterm"),
                               {"-e", "/srv/x\xff y"},
                               QProcessEnvironment(),
                               QByteArrayLiteral("/srv/a b\xfe")};
  // The name lookup is injected: only uid 1000 has a name, so uid 1002 gives the refused case.
  const auto names = [](uid_t uid) -> std::optional<QString> {
    if (uid == 1000) return QStringLiteral("ann");
    return std::nullopt;
  };
  struct Case {
    const char* what;
    uid_t euid;
    const char* pkexec_uid;  // empty: not set
    enum { kUnchanged, kAsAnn, kRefused } outcome;
  };
  const Case cases[] = {
      {"a user's own process", 1000, "", Case::kUnchanged},
      {"root on its own desktop", 0, "", Case::kUnchanged},
      {"root through pkexec", 0, "1000", Case::kAsAnn},
      {"root for a user without a name", 0, "1002", Case::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":1"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/0"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/root-bus"));
    // An empty pkexec_uid leaves the variable unset, so root then runs the command unchanged.
    if (*c.pkexec_uid) env.insert(QStringLiteral("PKEXEC_UID"), QString::fromLatin1(c.pkexec_uid));
    // The command carries root's environment, so the test can check which of its variables
    // survive.
    LaunchCommand command = terminal;
    command.environment = env;

    const std::optional<LaunchCommand> started = AsDesktopUser(command, env, c.euid, names);
    if (c.outcome == Case::kRefused) {
      EXPECT_FALSE(started.has_value());
      continue;
    }
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->working_directory, terminal.working_directory);
    if (c.outcome == Case::kUnchanged) {
      EXPECT_EQ(started->program, terminal.program);
      EXPECT_EQ(started->arguments, terminal.arguments);
      EXPECT_EQ(started->environment, env);
      continue;
    }
    // Run as another user, the command becomes runuser with -u and the user name, then -- and the
    // original program and arguments unchanged.
    EXPECT_TRUE(started->program.endsWith(QStringLiteral("/runuser")))
        << started->program.toStdString();
    EXPECT_EQ(started->arguments,
              (QByteArrayList{"-u", "ann", "--", "/usr/bin/xterm", "-e", "/srv/x\xff y"}));
    const QProcessEnvironment& user_env = started->environment;
    // The display variables are kept, while the runtime folder and the session bus address are
    // rebuilt for uid 1000 in place of root's.
    EXPECT_EQ(user_env.value(QStringLiteral("DISPLAY")), QStringLiteral(":1"));
    EXPECT_EQ(user_env.value(QStringLiteral("WAYLAND_DISPLAY")), QStringLiteral("wayland-0"));
    EXPECT_EQ(user_env.value(QStringLiteral("XDG_RUNTIME_DIR")), QStringLiteral("/run/user/1000"));
    EXPECT_EQ(user_env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
              QStringLiteral("unix:path=/run/user/1000/bus"));
    EXPECT_FALSE(user_env.contains(QStringLiteral("HOME")));  // runuser sets the user's own
  }
}

// The real thing, as root serving the desktop of the "nobody" account: the program started
// must run with that user's id, in its folder, and get its arguments byte for byte.
TEST(DesktopLauncher, StartsTheProgramAsTheDesktopUser) {
  QUARVEL_REQUIRE(::geteuid() == 0, "only root can start programs as another user");
  const std::optional<QString> nobody = SystemUserName(65534);
  QUARVEL_REQUIRE(nobody.has_value(), "the system has no user 65534");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  const QString script = dir.filePath(QStringLiteral("record"));
  QFile stub(script);
  ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
  // The script writes its uid, its working folder and each argument on a line of its own to out
  // beside itself.
  stub.write("#!/bin/sh\n{ id -u; pwd; printf '%s\\n' \"$@\"; } > \"$(dirname \"$0\")/out\"\n");
  stub.close();
  ::chmod(QFile::encodeName(script).constData(), 0755);

  QProcessEnvironment env;
  env.insert(QStringLiteral("PKEXEC_UID"), QStringLiteral("65534"));
  const QByteArray odd_name = "a b\xff";
  // An empty string is the expected result when the start succeeds.
  EXPECT_EQ(StartAsDesktopUser(
                LaunchCommand{script, {odd_name, "-x"}, env, QFile::encodeName(dir.path())}, env),
            QString());
  QFile out(dir.filePath(QStringLiteral("out")));
  // The start returns before the script has run, so the test polls for the output file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return out.size() > 0; }, 10000));
  QTest::qWait(100);  // the script may still be writing
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  // Expected: uid 65534, the folder as bytes, then the arguments one per line, with the odd name
  // unchanged.
  EXPECT_EQ(out.readAll(), "65534\n" + QFile::encodeName(dir.path()) + "\n" + odd_name + "\n-x\n");
}

// A folder of stub programs standing in for the terminals; each writes its working folder
// and arguments to a file named after it.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bin_.isValid() && out_.isValid()); }

  void AddStub(const QString& name) {
    QFile stub(bin_.filePath(name));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // Each stub echoes its working folder and all its arguments into STUB_OUT, under its own name,
    // so a test can see which terminal ran and where.
    stub.write("#!/bin/sh\necho \"$(pwd) $*\" > \"$STUB_OUT/" + name.toUtf8() + "\"\n");
    stub.close();
    stub.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QProcessEnvironment Env(const QString& terminal) const {
    QProcessEnvironment env;
    // PATH holds only the stub folder and a folder that does not exist, so no terminal installed
    // on the machine can be picked.
    env.insert(QStringLiteral("PATH"), bin_.path() + QStringLiteral(":/nonexistent"));
    env.insert(QStringLiteral("STUB_OUT"), out_.path());
    // An empty name leaves TERMINAL unset, so the launcher falls back to its own search.
    if (!terminal.isEmpty()) env.insert(QStringLiteral("TERMINAL"), terminal);
    return env;
  }

  QTemporaryDir bin_;
  QTemporaryDir out_;
};

TEST_F(TerminalTest, ChoiceOrder) {
  AddStub(QStringLiteral("mystub"));
  AddStub(QStringLiteral("xterm"));
  AddStub(QStringLiteral("konsole"));
  AddStub(QStringLiteral("x-terminal-emulator"));
  struct Case {
    const char* terminal;
    const char* remove_before;  // a stub taken away first
    const char* program;
    QByteArrayList arguments;
  };
  // A TERMINAL with arguments is split into the program and its words; a TERMINAL not on PATH
  // falls back to x-terminal-emulator; once that stub is removed konsole wins over xterm, and once
  // konsole is removed only xterm is left.
  const Case cases[] = {
      {"mystub --hold -e", "", "mystub", {"--hold", "-e"}},
      {"missing-terminal", "", "x-terminal-emulator", {}},
      {"", "x-terminal-emulator", "konsole", {}},  // the known list: konsole before xterm
      {"", "konsole", "xterm", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    // Removals carry over to the later cases, so the order of the cases matters.
    if (*c.remove_before) QFile::remove(bin_.filePath(QString::fromLatin1(c.remove_before)));
    const auto command =
        TerminalCommand(Env(QString::fromLatin1(c.terminal)), QByteArrayLiteral("/srv"));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, bin_.filePath(QString::fromLatin1(c.program)));
    EXPECT_EQ(command->arguments, c.arguments);
    EXPECT_EQ(command->working_directory, QByteArrayLiteral("/srv"));
  }
  // With the last stub gone and TERMINAL unset, no command is found.
  QFile::remove(bin_.filePath(QStringLiteral("xterm")));
  EXPECT_FALSE(TerminalCommand(Env(QString()), QByteArrayLiteral("/srv")).has_value());
}

TEST_F(TerminalTest, StartsInEveryFolderOrSaysNoneWasFound) {
  // The connection named none is not connected, and the opener fails the test if it is called:
  // opening terminals must not go through it.
  DesktopLauncher launcher(QDBusConnection(QStringLiteral("none")), [](const QByteArray&) {
    ADD_FAILURE() << "nothing is opened";
    return false;
  });
  // With no stubs installed yet, the message points the user to TERMINAL.
  EXPECT_EQ(launcher.OpenTerminals({QByteArrayLiteral("/tmp")}, Env(QString())),
            QStringLiteral("No terminal program was found. Set TERMINAL to the terminal you use."));

  AddStub(QStringLiteral("xterm"));
  QTemporaryDir work;
  EXPECT_EQ(launcher.OpenTerminals({QFile::encodeName(work.path())}, Env(QString())), QString());
  QFile written(out_.filePath(QStringLiteral("xterm")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return written.size() > 0; }, 5000));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The stub ran in the requested folder with no arguments, so its line holds only that folder.
  EXPECT_EQ(written.readAll().trimmed(), work.path().toUtf8());
}

// The file manager's D-Bus interface, recording what it is asked to show, or refusing.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  // When set, every call gets a D-Bus error reply, which the launcher must treat as a failure.
  bool refuse = false;
  QStringList calls;  // "method uri uri ..."

 public slots:
  void ShowItems(const QStringList& uris, const QString& startup_id) {
    Record(QStringLiteral("ShowItems"), uris, startup_id);
  }
  void ShowFolders(const QStringList& uris, const QString& startup_id) {
    Record(QStringLiteral("ShowFolders"), uris, startup_id);
  }

 private:
  // The startup id is ignored; only the method and the URIs are recorded, in the order the calls
  // arrive.
  void Record(const QString& method, const QStringList& uris, const QString&) {
    if (refuse) {
      sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
      return;
    }
    calls.append(method + QLatin1Char(' ') + uris.join(QLatin1Char(' ')));
  }
};

// A bus of its own for each test: a dbus-daemon with a minimal configuration (no services
// to activate), reached over two connections, one for the fake file manager and one for the
// launcher.
class FileManagerBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QFile config(dir_.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The policy lets any connection own any name and send to any destination, so the fake can
    // claim the file manager's name.
    config.write("<busconfig><type>session</type><listen>unix:tmpdir=" + dir_.path().toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/></policy></busconfig>");
    config.close();
    // --print-address=1 writes the listening address to stdout, where it is read below as the
    // first line.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(),
                   QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 5000));
    const QString address = QString::fromUtf8(daemon_.readLine().trimmed());
    // Two named connections to the same daemon, so the launcher's calls really travel through the
    // daemon to the fake.
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("quarvel-test-file-manager")));
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("quarvel-test-launcher")));
    ASSERT_TRUE(service_->isConnected() && client_->isConnected());
  }

  void TearDown() override {
    // The connections are released and disconnected by name before the daemon stops, so the next
    // test's connectToBus with the same names gets new connections.
    service_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("quarvel-test-file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("quarvel-test-launcher"));
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }

  void RegisterFileManager() {
    // ExportAllSlots exposes ShowItems and ShowFolders as D-Bus methods at the standard object
    // path.
    ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                         &file_manager_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }

  // Explores the groups through the launcher and waits until every group is done; returns
  // the folders the fallback opened.
  QByteArrayList Explore(const std::vector<ExploreGroup>& groups, QList<bool>* shown = nullptr) {
    QByteArrayList opened;
    // The fallback opener records each folder and reports success.
    DesktopLauncher launcher(*client_, [&](const QByteArray& path) {
      opened.append(path);
      return true;
    });
    QSignalSpy done(&launcher, &DesktopLauncher::ExploreDone);
    launcher.Explore(groups);
    // ExploreDone is expected once per group; its second argument tells whether the file manager
    // showed that group.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() == qsizetype(groups.size()); }, 10000));
    for (const QList<QVariant>& signal : done) {
      if (shown) shown->append(signal.at(1).toBool());
    }
    return opened;
  }

  QTemporaryDir dir_;
  QProcess daemon_;
  std::unique_ptr<QDBusConnection> service_;
  std::unique_ptr<QDBusConnection> client_;
  FakeFileManager file_manager_;
};

// The third name is not UTF-8: its URL carries the byte itself.
const std::vector<ExploreGroup> kGroups = {
    {"/srv/a", {"/srv/a/x y", "/srv/a/\xc3\xbc#1", "/srv/a/x\xff"}},
    {"/srv/d", {}},
};

// A group with items is shown through ShowItems with percent-encoded file URLs; a group without
// items is shown through ShowFolders as its folder.
TEST_F(FileManagerBusTest, ShowsEachGroupInTheFileManager) {
  RegisterFileManager();
  QList<bool> shown;
  EXPECT_EQ(Explore(kGroups, &shown), QByteArrayList());
  EXPECT_EQ(shown, (QList<bool>{true, true}));
  EXPECT_EQ(file_manager_.calls,
            (QStringList{QStringLiteral("ShowItems file:///srv/a/x%20y file:///srv/a/%C3%BC%231 "
                                        "file:///srv/a/x%FF"),
                         QStringLiteral("ShowFolders file:///srv/d")}));
}

TEST_F(FileManagerBusTest, OpensTheFolderWhenTheFileManagerFails) {
  struct Case {
    const char* name;
    bool registered;
    bool refuse;
  };
  // Both a missing service and an error reply must lead to opening each group's folder instead,
  // with ExploreDone reporting false.
  for (const Case& c : {Case{"no file manager on the bus", false, false},
                        Case{"the file manager refuses", true, true}}) {
    SCOPED_TRACE(c.name);
    // The first case runs before anything is registered; the registration made in the second case
    // then stays for the rest of this test.
    if (c.registered) RegisterFileManager();
    file_manager_.refuse = c.refuse;
    QList<bool> shown;
    const QByteArrayList opened = Explore(kGroups, &shown);
    EXPECT_EQ(shown, (QList<bool>{false, false}));
    // The answers may come in any order.
    EXPECT_EQ(QSet<QByteArray>(opened.begin(), opened.end()),
              (QSet<QByteArray>{"/srv/a", "/srv/d"}));
    // The size check catches a folder opened twice, which the set would hide.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(file_manager_.calls.isEmpty());
  }
}

TEST(DesktopLauncher, OpensTheFolderWithoutABus) {
  QByteArrayList opened;
  // The check follows Explore with no wait, so without a bus the folders must be opened during the
  // call itself, in the order of kGroups.
  DesktopLauncher launcher(QDBusConnection(QStringLiteral("not connected")),
                           [&](const QByteArray& path) {
                             opened.append(path);
                             return true;
                           });
  launcher.Explore(kGroups);
  EXPECT_EQ(opened, (QByteArrayList{"/srv/a", "/srv/d"}));
}

}  // namespace
}  // namespace quarvel

#include "desktop_launcher_test.moc"
