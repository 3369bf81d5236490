#include "core/i18n/translate.h"

#include <algorithm>
#include <boost/locale.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

#include "core/i18n/english_catalogue.h"
#include "core/platform/data_folder.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

std::shared_mutex g_mutex;
std::shared_ptr<const Catalogue> g_catalogue;  // nullptr: no catalogue, texts stay as they are

constexpr std::string_view kEnglishCatalogueFile = "/en/LC_MESSAGES/default.mo";

// Reads a catalogue file for the gettext loader (an empty result means "not there"). The
// English catalogue, built into the program, stands in for a missing en/.../default.mo.
std::vector<char> ReadCatalogue(const std::string& file_name, const std::string& /*encoding*/) {
  std::ifstream in(file_name, std::ios::binary);
  if (in) return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  if (file_name.ends_with(kEnglishCatalogueFile)) {
    std::span<const unsigned char> english = EnglishCatalogue();
    return std::vector<char>(english.begin(), english.end());
  }
  return {};
}

// A messages facet for `code`: "zh_CN" is language zh, country CN; "sr@latin" has a variant.
// The loader tries the most specific folder first and falls back to the language alone.
std::shared_ptr<const std::locale> LoadCatalogue(const std::string& locale_folder,
                                                 const std::string& code) {
  boost::locale::gnu_gettext::messages_info info;
  std::string rest = code.substr(0, code.find('.'));
  if (size_t at = rest.find('@'); at != std::string::npos) {
    info.variant = rest.substr(at + 1);
    rest.resize(at);
  }
  if (size_t underscore = rest.find('_'); underscore != std::string::npos) {
    info.country = rest.substr(underscore + 1);
    rest.resize(underscore);
  }
  info.language = rest;
  info.encoding = "UTF-8";
  info.paths = {locale_folder};
  info.domains = {boost::locale::gnu_gettext::messages_info::domain("default")};
  info.callback = ReadCatalogue;
  return std::make_shared<const std::locale>(
      std::locale::classic(), boost::locale::gnu_gettext::create_messages_facet<char>(info));
}

}  // namespace

Catalogue::Catalogue(const std::string& locale_folder, const std::string& code) : code_(code) {
  try {
    locale_ = LoadCatalogue(locale_folder, code);
  } catch (const std::exception&) {
    locale_.reset();  // an unusable catalogue translates nothing
  }
}

std::optional<std::string> Catalogue::Find(std::string_view msgid) const {
  if (!locale_ || msgid.empty()) return std::nullopt;
  const auto& messages = std::use_facet<boost::locale::message_format<char>>(*locale_);
  const std::string id(msgid);
  const char* text = messages.get(messages.domain("default"), nullptr, id.c_str());
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::string _(std::string_view msgid) {
  std::shared_ptr<const Catalogue> catalogue;
  {
    std::shared_lock lock(g_mutex);
    catalogue = g_catalogue;
  }
  if (!catalogue) return std::string(msgid);
  std::optional<std::string> text = catalogue->Find(msgid);
  return text ? std::move(*text) : std::string(msgid);
}

void SetTranslationLanguage(const std::string& locale_folder, const std::string& code) {
  std::shared_ptr<const Catalogue> catalogue;
  if (!code.empty()) {
    // A binary without its locale folder (moved or installed alone) speaks English.
    std::error_code ec;
    const bool have_folder = std::filesystem::is_directory(locale_folder, ec);
    catalogue = std::make_shared<const Catalogue>(locale_folder, have_folder ? code : "en");
  }
  std::unique_lock lock(g_mutex);
  g_catalogue = std::move(catalogue);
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
  // English is built into the program, so it is there without a catalogue file.
  if (std::find(codes.begin(), codes.end(), "en") == codes.end()) codes.push_back("en");
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string DefaultLocaleFolder() {
  return ProgramDataFolder() + "/locale";
}

}  // namespace quarvel
