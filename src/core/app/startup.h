// The program's start sequence: command line, debug log, settings read at start-up, and
// the dispatch to a headless run or to the window.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/app/command_line.h"
#include "core/treemap/treemap_image_request.h"
#include "core/views/file_types.h"

namespace quarvel {

// What the core needs from the layers above it (the Qt image layer): file-type
// descriptions and PNG rendering. Either may be empty; a missing renderer makes a treemap
// request fail with a clear error.
struct WindowStart;
struct PresentationServices {
  FileTypeDescriber describe_file_type;
  std::function<bool(const TreemapImageRequest&, std::string& error)> render_treemap_png;
  // Opens the main window and returns the exit code once it closes; empty in a build
  // without the window.
  std::function<int(const WindowStart&)> run_window;
};

// What the window needs from the start sequence.
struct WindowStart {
  int argc = 0;
  char** argv = nullptr;
  const CommandLine* command_line = nullptr;
  const CommandLineOptions* options = nullptr;
  std::chrono::system_clock::time_point start_time;
  std::string current_language;
  bool use_classic_theme = false;
  bool portable_mode = false;
  // The process runs with administrator rights (root, or started by the elevated relaunch).
  bool elevated = false;
  // Asked to run with administrator rights (/admin or "Always Run with Administrator
  // Rights"): a window that lacks them relaunches through pkexec before it shows itself.
  bool elevate_at_start = false;
  // The settings file; empty means the usual place (GetIniFilePath).
  std::string ini_path;
  // The site the update check asks; empty means the build's default.
  std::string update_base_url;
};

int RunQuarvel(int argc, char** argv, const PresentationServices& services = {});

}  // namespace quarvel
