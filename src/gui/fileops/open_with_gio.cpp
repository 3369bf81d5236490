/*
 * Reads the desktop's application registry through GIO and hands it back as plain std::string
 * entries. AppsForType puts the default application for a MIME type first, then the other visible
 * ones, skipping the default's second appearance. DesktopFileOf finds an installed application by
 * id and gives the path of its desktop file. GIO objects are released through GObjectPtr or
 * g_object_unref, and lists through g_list_free_full.
 */
#include "gui/fileops/open_with_gio.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace quarvel::gio {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes ownership of a GLib-allocated string: it copies it, frees it, and turns null into an empty
// string.
std::string TakeString(gchar* text) {
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

AppEntry EntryOf(GAppInfo* info, bool is_default) {
  AppEntry entry;
  const char* id = g_app_info_get_id(info);
  entry.id = id ? id : "";
  const char* name = g_app_info_get_display_name(info);
  // Without a display name the id stands in; a themed icon gives only its first name, and an icon
  // that is neither themed nor a file leaves icon empty.
  entry.name = name ? name : entry.id;
  if (GIcon* icon = g_app_info_get_icon(info)) {
    if (G_IS_THEMED_ICON(icon)) {
      const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
      if (names && names[0]) entry.icon = names[0];
    } else if (G_IS_FILE_ICON(icon)) {
      entry.icon = TakeString(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
    }
  }
  entry.is_default = is_default;
  return entry;
}

// The installed application with the desktop file id, with its own reference; null when
// there is none.
GAppInfo* FindApp(const std::string& app_id) {
  GAppInfo* found = nullptr;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item && !found; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    const char* id = g_app_info_get_id(info);
    if (id && app_id == id) found = G_APP_INFO(g_object_ref(info));
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

}  // namespace

std::vector<AppEntry> AppsForType(const std::string& mime_type) {
  std::vector<AppEntry> apps;
  GObjectPtr<GAppInfo> default_app(g_app_info_get_default_for_type(mime_type.c_str(), FALSE));
  // The default is listed only when it has an id, and it skips the should_show check that the
  // other entries must pass.
  if (default_app && g_app_info_get_id(default_app.get())) {
    apps.push_back(EntryOf(default_app.get(), true));
  }
  GList* all = g_app_info_get_all_for_type(mime_type.c_str());
  for (GList* item = all; item; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    const char* id = g_app_info_get_id(info);
    if (!id || !g_app_info_should_show(info)) continue;
    // g_app_info_equal drops the default's second appearance in the full list.
    if (default_app && g_app_info_equal(info, default_app.get())) continue;
    apps.push_back(EntryOf(info, false));
  }
  g_list_free_full(all, g_object_unref);
  return apps;
}

std::string DesktopFileOf(const std::string& app_id) {
  GObjectPtr<GAppInfo> app(FindApp(app_id));
  // Only a desktop app info carries a file name; any other kind of GAppInfo counts as none.
  if (!app || !G_IS_DESKTOP_APP_INFO(app.get())) return {};
  const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app.get()));
  return file ? file : "";
}

}  // namespace quarvel::gio
