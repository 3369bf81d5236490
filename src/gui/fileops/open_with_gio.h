// The desktop's applications for a MIME type, read through GIO. Kept free of Qt types so
// the GIO headers (which use the identifier that Qt defines as the "signals" macro) meet no
// Qt header in the file that calls them.
#pragma once

#include <string>
#include <vector>

namespace quarvel::gio {

struct AppEntry {
  std::string id;    // desktop file id, "org.example.Viewer.desktop"
  std::string name;  // display name
  std::string icon;  // themed icon name or icon file path; empty when none
  bool is_default = false;
};

// The applications registered for mime_type, the default one first, without duplicates.
std::vector<AppEntry> AppsForType(const std::string& mime_type);

// The desktop file of the installed application app_id; empty when there is none.
std::string DesktopFileOf(const std::string& app_id);

}  // namespace quarvel::gio
