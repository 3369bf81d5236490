#include "core/i18n/translate.h"

#include <algorithm>
#include <boost/locale.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

std::shared_mutex g_mutex;
std::shared_ptr<const std::locale> g_locale;  // nullptr: no catalogue, texts stay as they are

}  // namespace

std::string _(std::string_view msgid) {
  std::shared_ptr<const std::locale> locale;
  {
    std::shared_lock lock(g_mutex);
    locale = g_locale;
  }
  if (!locale || msgid.empty()) return std::string(msgid);
  return boost::locale::translate(std::string(msgid)).str(*locale);
}

void SetTranslationLanguage(const std::string& locale_folder, const std::string& code) {
  std::shared_ptr<const std::locale> locale;
  if (!code.empty()) {
    try {
      boost::locale::generator generator;
      generator.add_messages_path(locale_folder);
      generator.add_messages_domain("default");
      locale = std::make_shared<const std::locale>(generator(code + ".UTF-8"));
    } catch (const std::exception&) {
      locale.reset();  // an unusable code leaves the texts untranslated
    }
  }
  std::unique_lock lock(g_mutex);
  g_locale = std::move(locale);
}

bool FindLocaleFolder(const std::string& locale_folder, const std::string& code,
                      std::string& folder_name) {
  folder_name.clear();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(locale_folder, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && StartsWithIgnoringAsciiCase(name, code)) {
      folder_name = name;
      return true;
    }
  }
  return false;
}

std::vector<std::string> AvailableLanguages(const std::string& locale_folder) {
  std::vector<std::string> codes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(locale_folder, ec)) {
    if (std::filesystem::is_regular_file(entry.path() / "LC_MESSAGES" / "default.mo", ec)) {
      codes.push_back(entry.path().filename().string());
    }
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string DefaultLocaleFolder() {
  return ExecutableDir() + "/locale";
}

}  // namespace quarvel
