// The program's start sequence: command line, debug log, settings read at start-up, and
// the dispatch to a headless run (the window is not part of this build yet).
#pragma once

#include <functional>
#include <string>

#include "core/treemap/treemap_image_request.h"
#include "core/views/file_types.h"

namespace quarvel {

// What the core needs from the layers above it (the Qt image layer): file-type
// descriptions and PNG rendering. Either may be empty; a missing renderer makes a treemap
// request fail with a clear error.
struct PresentationServices {
  FileTypeDescriber describe_file_type;
  std::function<bool(const TreemapImageRequest&, std::string& error)> render_treemap_png;
};

int RunQuarvel(int argc, char** argv, const PresentationServices& services = {});

}  // namespace quarvel
