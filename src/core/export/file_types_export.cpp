/*
 * Writes the file types table rows to a CSV file through ExportFile: a translated header line,
 * then one CR LF line per row with the quoted extension and description, the percent with three
 * decimals and the plain numbers. Text is gathered in a string and handed to the file in pieces of
 * about 64 KiB. The headless entry builds and sorts the rows first, then calls the same writer.
 */
#include "core/export/file_types_export.h"

#include <array>

#include "core/export/export_file.h"
#include "core/export/file_list_export.h"
#include "core/i18n/translate.h"
#include "core/views/format.h"

namespace quarvel {

namespace {

// Doubles each quote inside the text, so a"b becomes "a""b"; commas and line breaks stay as they
// are, inside the quotes.
void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
}

}  // namespace

bool ExportFileTypes(const std::vector<TExtNodeData>& rows, const FileTypeDescriber& describer,
                     const std::string& path, std::string* error) {
  ExportFile file;
  auto fail = [&] {
    if (error != nullptr) *error = file.Error();
    return false;
  };
  // fail() copies the file's own message, so a failed Create ends before any text is built.
  if (!file.Create(path)) return fail();
  std::string out;
  // The titles are translation markers that _() translates at write time; unlike the row cells
  // they are not quoted.
  static constexpr std::array<const char*, 6> kTitles = {
      N_("扩展名"), N_("文件类型"), N_("百分比"), N_("大小  "), N_("分配       "), N_("文件")};
  for (size_t i = 0; i < kTitles.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += _(kTitles[i]);
  }
  out += "\r\n";
  std::string extension;
  for (const TExtNodeData& row : rows) {
    // Cleared for each row because AppendFileNameBytes appends.
    extension.clear();
    AppendFileNameBytes(row.Extension, extension);
    AppendQuoted(out, extension);
    out.push_back(',');
    // A row without a known description asks the describer for it.
    AppendQuoted(
        out, row.DescriptionKnown ? row.Description : DescribeFileType(row.Extension, describer));
    out.push_back(',');
    AppendFixedPoint(out, static_cast<double>(row.Percent), 3);
    out += ',' + std::to_string(row.TotalSize) + ',' + std::to_string(row.TotalAlloc) + ',' +
           std::to_string(row.FileCount) + "\r\n";
    // Once the buffer reaches 65536 bytes it is handed to the file; when MaybeFlush fails the loop
    // stops and Close decides the result.
    if (out.size() >= (1 << 16)) {
      file.Append(out);
      out.clear();
      if (!file.MaybeFlush()) break;
    }
  }
  file.Append(out);
  if (!file.Close()) return fail();
  return true;
}

bool ExportFileTypesHeadless(const ExtensionStats& stats, uint64_t first_root_size,
                             int32_t sortbyfiletypes, const FileTypeDescriber& describer,
                             const std::string& path, std::string* error) {
  // The rows' percentages are relative to first_root_size, and the sortbyfiletypes value is mapped
  // to a sort before writing.
  std::vector<TExtNodeData> rows = MakeFileTypeRows(stats, first_root_size);
  SortFileTypeRows(rows, HeadlessFileTypeSort(sortbyfiletypes), describer);
  return ExportFileTypes(rows, describer, path, error);
}

}  // namespace quarvel
