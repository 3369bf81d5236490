// Locales made for the tests with localedef, so a test pins the user's number conventions
// without depending on what the machine has installed.
#pragma once

#include <string>

namespace quarvel::test {

// Compiles the locale `name` (for example "de_DE") with the UTF-8 charset into a folder of
// the test cache (once; later calls and runs reuse it), points LOCPATH of this process at
// that folder, and returns the name to open it by ("de_DE.UTF-8"). Empty with a reason when
// the locale cannot be made. Child processes find it through GeneratedLocalePath().
std::string GeneratedLocale(const std::string& name, std::string& reason);

// The folder that holds the generated locales (the value for LOCPATH).
std::string GeneratedLocalePath();

}  // namespace quarvel::test
