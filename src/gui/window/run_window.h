// The windowed run: creates the application object and the main window, applies the command
// line once the window is shown, and runs the event loop until the window closes.
#pragma once

#include "core/app/startup.h"

namespace quarvel {

int RunMainWindow(const WindowStart& start);

}  // namespace quarvel
