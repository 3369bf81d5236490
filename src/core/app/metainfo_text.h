// The AppStream description of Quarvel that software centres show: its name, one-line
// description and description, in English and in every language of the program's catalogues.
// The build writes it for the system-wide install (quarvel_desktop_files).
#pragma once

#include <string>

#include "core/i18n/translations.h"

namespace quarvel {

// The AppStream component id, and the desktop entry it launches.
inline constexpr char kAppStreamId[] = "org.quarvel.quarvel";

std::string MetainfoText(const Translations& texts);

}  // namespace quarvel
