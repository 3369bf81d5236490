#include "core/i18n/translate.h"

namespace quarvel {

// Until a catalogue is loaded every text is its own translation.
std::string _(std::string_view msgid) { return std::string(msgid); }

}  // namespace quarvel
