#include "core/app/shell_integration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/cli_runner.h"
#include "core/app/thunar_actions.h"
#include "support/prerequisites.h"
#include "support/text_files.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

using test::HaveProgram;
using test::ReadText;
using test::WriteText;

// Runs a shell command, returning its stdout.
std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A user's Thunar actions as Thunar writes them, with one action of another program.
constexpr char kForeignThunarActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<action>\n"
    "\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1623091029150005-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n"
    "\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n"
    "\t<directories/>\n"
    "</action>\n"
    "</actions>\n";

class ShellIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quarvel-shell-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    place_ = {(root_ / "bin/quarvel").string(),
              (root_ / "data").string(),
              (root_ / "config").string(),
              {(root_ / "xdg").string()},
              {},
              std::string(QUARVEL_BINARY_DIR) + "/locale"};
  }
  void TearDown() override { fs::remove_all(root_); }

  ShellIntegrationFiles Files() const { return ShellIntegrationPaths(place_); }

  // An executable at `path` that writes each argument it gets on a line of root_/args.
  void MakeRecordingExecutable(const fs::path& path) {
    WriteText(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                        Quoted(root_ / "args") + "\n");
    fs::permissions(path, fs::perms(0755));
  }
  std::string RecordedArgs() {
    std::string args = ReadText(root_ / "args");
    fs::remove(root_ / "args");
    return args;
  }

  fs::path root_;
  ShellIntegrationPlace place_;
};

TEST_F(ShellIntegrationTest, InstallWritesEveryFileAndRemoveTakesExactlyThose) {
  // Files of other programs in the same folders, and an action of another program.
  const std::vector<fs::path> foreign = {
      root_ / "data/applications/other.desktop", root_ / "data/mime/packages/other.xml",
      root_ / "data/nautilus/scripts/Other", root_ / "data/kio/servicemenus/other.desktop"};
  for (const fs::path& path : foreign) WriteText(path, "not Quarvel's\n");
  WriteText(root_ / "config/Thunar/uca.xml", kForeignThunarActions);

  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  const ShellIntegrationFiles files = Files();
  for (const std::string& path : {files.desktop_entry, files.nautilus_script,
                                  files.dolphin_service_menu, files.thunar_actions}) {
    EXPECT_NE(ReadText(path).find(place_.exe), std::string::npos) << path;
  }
  EXPECT_NE(ReadText(files.desktop_entry)
                .find("MimeType=application/x-quarvel-mft;text/csv;text/tab-separated-values;"
                      "application/x-quarvel-json-tree;"),
            std::string::npos);
  EXPECT_NE(ReadText(files.mime_package).find("<glob pattern=\"*.mft\"/>"), std::string::npos);
  // In the languages of the program's catalogues, as the system-wide files.
  EXPECT_NE(ReadText(files.desktop_entry).find("\nComment[de]=Zeigt"), std::string::npos);
  EXPECT_NE(ReadText(files.mime_package).find("<comment xml:lang=\"zh_CN\">"), std::string::npos);
  EXPECT_NE(ReadText(files.mime_package).find("<sub-class-of type=\"application/json\"/>"),
            std::string::npos);
  for (const std::string& path : {files.nautilus_script, files.dolphin_service_menu}) {
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
        << path;
  }
  const std::string thunar = ReadText(files.thunar_actions);
  EXPECT_NE(thunar.find(kThunarActionId), std::string::npos);
  EXPECT_EQ(WithoutThunarAction(thunar, kThunarActionId), kForeignThunarActions);

  ASSERT_TRUE(UpdateShellIntegration(false, place_));
  for (const std::string& path : {files.desktop_entry, files.mime_package, files.nautilus_script,
                                  files.dolphin_service_menu}) {
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  for (const fs::path& path : foreign) EXPECT_EQ(ReadText(path), "not Quarvel's\n") << path;
  EXPECT_EQ(ReadText(files.thunar_actions), kForeignThunarActions);
  // Removing what is not there is no error.
  EXPECT_TRUE(UpdateShellIntegration(false, place_));
}

// A package puts quarvel.desktop into a system data folder; a file of that name anywhere else
// (the user's own data folder listed in the search path, a folder of that name) is no sign.
TEST_F(ShellIntegrationTest, ASystemEntryIsFoundInTheSystemDataFoldersOnly) {
  WriteText(root_ / "usr/share/applications/quarvel.desktop", "[Desktop Entry]\n");
  WriteText(root_ / "data/applications/quarvel.desktop", "[Desktop Entry]\n");
  fs::create_directories(root_ / "odd/applications/quarvel.desktop");
  fs::create_directories(root_ / "local/share/applications");
  struct Case {
    const char* what;
    std::vector<std::string> data_dirs;
    bool installed;
  };
  const Case cases[] = {
      {"no system data folders", {}, false},
      {"found in the second folder", {"local/share", "usr/share"}, true},
      {"written with a trailing slash", {"usr/share/"}, true},
      {"only the user's own entry", {"data", "local/share"}, false},
      {"the user's own folder, spelt differently", {"data/", "./data"}, false},
      {"a folder named like the entry", {"odd"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place_.data_dirs.clear();
    for (const std::string& dir : c.data_dirs) place_.data_dirs.push_back(root_ / dir);
    EXPECT_EQ(SystemDesktopEntryInstalled(place_), c.installed);
  }
}

// Installed system-wide, the user keeps the file-manager actions, and an entry and MIME type
// written before the package came are removed rather than left to shadow the system's.
TEST_F(ShellIntegrationTest, WithASystemEntryOnlyTheFileManagerActionsArePerUser) {
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  const ShellIntegrationFiles files = Files();
  ASSERT_TRUE(fs::exists(files.desktop_entry));
  ASSERT_TRUE(fs::exists(files.mime_package));

  WriteText(root_ / "usr/share/applications/quarvel.desktop", "[Desktop Entry]\n");
  place_.data_dirs = {(root_ / "usr/share").string()};
  place_.exe = "/usr/bin/quarvel";
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_FALSE(fs::exists(files.desktop_entry));
  EXPECT_FALSE(fs::exists(files.mime_package));
  for (const std::string& path : {files.nautilus_script, files.dolphin_service_menu}) {
    EXPECT_NE(ReadText(path).find("/usr/bin/quarvel"), std::string::npos) << path;
  }

  // Without the package the user's own entry comes back.
  fs::remove(root_ / "usr/share/applications/quarvel.desktop");
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_NE(ReadText(files.desktop_entry).find("/usr/bin/quarvel"), std::string::npos);
  EXPECT_TRUE(fs::exists(files.mime_package));
}

TEST_F(ShellIntegrationTest, AMovedExecutableIsWrittenIntoEveryFile) {
  fs::create_directories(root_ / "config/Thunar");
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  const std::string old_exe = place_.exe;
  place_.exe = (root_ / "moved/quarvel").string();
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  const ShellIntegrationFiles files = Files();
  for (const std::string& path : {files.desktop_entry, files.nautilus_script,
                                  files.dolphin_service_menu, files.thunar_actions}) {
    const std::string text = ReadText(path);
    EXPECT_NE(text.find(place_.exe), std::string::npos) << path;
    EXPECT_EQ(text.find(old_exe + "'"), std::string::npos) << path;
    EXPECT_EQ(text.find(old_exe + "\""), std::string::npos) << path;
  }
  const std::string thunar = ReadText(files.thunar_actions);
  EXPECT_EQ(thunar.find(kThunarActionId), thunar.rfind(kThunarActionId)) << thunar;
}

TEST_F(ShellIntegrationTest, ThunarActionsFollowThunarsConfiguration) {
  const fs::path uca = root_ / "config/Thunar/uca.xml";
  // No Thunar configuration: no file of its own is made for it.
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_FALSE(fs::exists(root_ / "config/Thunar"));

  // Thunar configured but without actions of the user's: the system's defaults come along,
  // since Thunar stops reading them once the user has a file.
  WriteText(root_ / "xdg/Thunar/uca.xml", kForeignThunarActions);
  fs::create_directories(uca.parent_path());
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_EQ(WithoutThunarAction(ReadText(uca), kThunarActionId), kForeignThunarActions);

  // A file without an actions list is left alone and the failure reported.
  WriteText(uca, "garbage");
  EXPECT_FALSE(UpdateShellIntegration(true, place_));
  EXPECT_EQ(ReadText(uca), "garbage");

  // A symbolic link (a dotfile manager's) stays a link; its target gets the action.
  WriteText(root_ / "dotfiles/uca.xml", kForeignThunarActions);
  fs::remove(uca);
  fs::create_symlink(root_ / "dotfiles/uca.xml", uca);
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_TRUE(fs::is_symlink(uca));
  EXPECT_NE(ReadText(root_ / "dotfiles/uca.xml").find(kThunarActionId), std::string::npos);
  ASSERT_TRUE(UpdateShellIntegration(false, place_));
  EXPECT_EQ(ReadText(root_ / "dotfiles/uca.xml"), kForeignThunarActions);
}

TEST(ThunarActions, AddingAndRemovingKeepsTheRestOfTheFile) {
  const std::string action = "<action>\n\t<unique-id>own</unique-id>\n</action>";
  const std::string files[] = {
      kForeignThunarActions,
      kEmptyThunarActions,
      // Windows line ends and indentation by blanks.
      "<?xml version=\"1.0\"?>\r\n<actions>\r\n  <action><unique-id>x</unique-id></action>\r\n"
      "  </actions>\r\n",
      // No line end at the end of the file.
      "<actions>\n<action><unique-id>x</unique-id></action>\n</actions>",
  };
  for (const std::string& original : files) {
    std::optional<std::string> with = WithThunarAction(original, "own", action);
    ASSERT_TRUE(with) << original;
    EXPECT_NE(with->find(action), std::string::npos);
    EXPECT_LT(with->find(action), with->rfind("</actions>"));
    EXPECT_EQ(WithThunarAction(*with, "own", action), with) << "added twice";
    const std::string changed = "<action>\n\t<unique-id>own</unique-id>new\n</action>";
    std::optional<std::string> replaced = WithThunarAction(*with, "own", changed);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->find(action), std::string::npos);
    EXPECT_EQ(WithoutThunarAction(*replaced, "own"), original);
    // An id is matched whole: a prefix of another action's id names no action.
    EXPECT_EQ(WithoutThunarAction(original, "1623091029150005"), original);
  }
  EXPECT_EQ(WithThunarAction("<actions/>", "own", action), "<actions>\n" + action + "\n</actions>");
  EXPECT_FALSE(WithThunarAction("<?xml version=\"1.0\"?>\n", "own", action));
}

// Each launcher is run for real with the executable at an awkward path: a recording stand-in
// shows which arguments arrive.
TEST_F(ShellIntegrationTest, EveryLauncherStartsAnExecutableWithAnAwkwardPath) {
  fs::create_directories(root_ / "config/Thunar");
  const fs::path folder = root_ / "scan me";
  fs::create_directories(folder);
  const std::string expected = "--\n" + folder.string() + "\n";
  // GLib looks for the program of an Exec line before expanding "%%", so it cannot load an
  // entry whose program path holds a percent sign: that case is left to the other launchers.
  const std::pair<const char*, bool> awkward[] = {
      {"with blank/quarvel", true}, {"quote\"and'apostrophe/q", true},
      {"dollar$HOME/q", true},      {"back\\slash\\n/q", true},
      {"amp&<lt>/q", true},         {"percent%f%%/q", false}};
  for (const auto& [name, glib_loads] : awkward) {
    SCOPED_TRACE(name);
    const fs::path exe = root_ / "bin" / name;
    MakeRecordingExecutable(exe);
    place_.exe = exe.string();
    ASSERT_TRUE(UpdateShellIntegration(true, place_));
    const ShellIntegrationFiles files = Files();

    RunShell("cd " + Quoted(root_) + " && " + Quoted(files.nautilus_script) + " " + Quoted(folder));
    EXPECT_EQ(RecordedArgs(), expected) << "Nautilus script";
    RunShell("cd " + Quoted(folder) + " && " + Quoted(files.nautilus_script));
    EXPECT_EQ(RecordedArgs(), expected) << "Nautilus script without a selection";

    // Thunar: %F becomes the quoted folder and %% a percent sign, then the line is split like
    // a shell's.
    std::smatch command;
    const std::string uca = ReadText(files.thunar_actions);
    ASSERT_TRUE(std::regex_search(uca, command, std::regex("<command>(.*)</command>")));
    std::string xml = command[1].str(), line;
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
      for (size_t at; (at = xml.find(entity)) != std::string::npos;)
        xml.replace(at, entity.size(), c);
    }
    for (size_t i = 0; i < xml.size(); ++i) {
      if (xml[i] == '%' && i + 1 < xml.size()) {
        line += xml[i + 1] == 'F' ? Quoted(folder) : std::string(1, xml[i + 1]);
        ++i;
      } else {
        line += xml[i];
      }
    }
    RunShell(line);
    EXPECT_EQ(RecordedArgs(), expected) << "Thunar command " << line;

    if (!glib_loads || !HaveProgram("gio")) continue;
    // The desktop entry and the Dolphin action, read by a desktop entry launcher.
    RunShell("gio launch " + Quoted(files.desktop_entry) + " " + Quoted(folder) + " 2>&1");
    EXPECT_EQ(RecordedArgs(), expected) << "desktop entry\n" << ReadText(files.desktop_entry);
    std::smatch exec;
    const std::string menu = ReadText(files.dolphin_service_menu);
    ASSERT_TRUE(std::regex_search(menu, exec, std::regex("\nExec=([^\n]*)")));
    const fs::path as_application = root_ / "dolphin-action.desktop";
    WriteText(as_application, "[Desktop Entry]\nType=Application\nName=Dolphin action\nExec=" +
                                  exec[1].str() + "\n");
    RunShell("gio launch " + Quoted(as_application) + " " + Quoted(folder) + " 2>&1");
    EXPECT_EQ(RecordedArgs(), expected) << "Dolphin action\n" << menu;
  }
  QUARVEL_REQUIRE(HaveProgram("gio"), "gio (libglib2.0-bin) is needed to launch desktop entries");
}

TEST_F(ShellIntegrationTest, TheInstalledTypeResolvesADumpFile) {
  QUARVEL_REQUIRE(HaveProgram("update-mime-database"),
                  "update-mime-database (shared-mime-info) is not installed");
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  EXPECT_NE(ReadText(root_ / "data/mime/globs2").find(":application/x-quarvel-mft:*.mft"),
            std::string::npos);
  const fs::path dump = root_ / "volume.MFT";
  WriteText(dump, "FILE0");
  QUARVEL_REQUIRE(HaveProgram("gio"), "gio (libglib2.0-bin) is needed to look up the type");
  const std::string type_query = "XDG_DATA_HOME=" + Quoted(root_ / "data") +
                                 " gio info -a standard::content-type " + Quoted(dump);
  EXPECT_NE(RunShell(type_query).find("application/x-quarvel-mft"), std::string::npos);

  ASSERT_TRUE(UpdateShellIntegration(false, place_));
  EXPECT_EQ(ReadText(root_ / "data/mime/globs2").find("x-quarvel-mft"), std::string::npos);
  EXPECT_EQ(RunShell(type_query).find("application/x-quarvel-mft"), std::string::npos);
}

// "-uninstall" on the command line removes what the window installed for this executable.
TEST_F(ShellIntegrationTest, UninstallSwitchRemovesTheIntegration) {
  WriteText(root_ / "config/Thunar/uca.xml", kForeignThunarActions);
  place_.exe = std::string(QUARVEL_BINARY_DIR) + "/quarvel";
  ASSERT_TRUE(UpdateShellIntegration(true, place_));
  ::setenv("XDG_DATA_HOME", place_.data_home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", place_.config_home.c_str(), 1);
  const test::CliResult result = test::RunQuarvelIn(root_, "-uninstall");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const ShellIntegrationFiles files = Files();
  for (const std::string& path : {files.desktop_entry, files.mime_package, files.nautilus_script,
                                  files.dolphin_service_menu}) {
    EXPECT_FALSE(fs::exists(path)) << path;
  }
  EXPECT_EQ(ReadText(files.thunar_actions), kForeignThunarActions);
}

}  // namespace
}  // namespace quarvel
