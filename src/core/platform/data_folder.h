// Where the program's data files (the locale catalogues, upcase.dat) are looked up.
#pragma once

#include <string>

namespace quarvel {

// The data folder of an executable in exe_dir. A build keeps its data beside the executable
// and is recognised by a "locale" folder there; an installed program keeps it in
// <prefix>/share/quarvel, found as exe_dir/../share/quarvel. When neither exists the
// executable's own folder is returned, so a copy of the program alone still runs (in English,
// with the built-in catalogue).
std::string ProgramDataFolder(const std::string& exe_dir);

// The data folder of the running executable.
std::string ProgramDataFolder();

}  // namespace quarvel
