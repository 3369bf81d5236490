// The sign of a filtered result: while a filter applies to the loaded records, the status
// bar says which, and the window title says "Filtered", also when the filter panel is hidden;
// otherwise the totals of the tree and the treemap would pass for the whole source.
#include <QLabel>

#include "core/i18n/translate.h"
#include "gui/system/qt_text.h"
#include "gui/window/main_window.h"

namespace quarvel {

namespace {

constexpr char kWindowTitle[] = "Quarvel v4.19";

}  // namespace

void TfrmQuarvelMain::ShowFilterState(const QString& include, const QString& exclude,
                                      bool full_path) {
  applied_include_ = include.trimmed();
  applied_exclude_ = exclude.trimmed();
  applied_full_path_ = full_path;
  UpdateFilterState();
}

void TfrmQuarvelMain::UpdateFilterState() {
  QStringList parts;
  if (!applied_include_.isEmpty()) parts << Tr("Include Filter:") + u' ' + applied_include_;
  if (!applied_exclude_.isEmpty()) parts << Tr("Exclude Filter:") + u' ' + applied_exclude_;
  const bool filtered = !parts.isEmpty();
  // The sign leads the title, where a narrow title bar still shows it.
  const QString title =
      window_caption_.isEmpty() ? QString::fromLatin1(kWindowTitle) : window_caption_;
  setWindowTitle(filtered ? Tr("Filtered") + QStringLiteral(" - ") + title : title);
  const QString text =
      filtered ? Tr("Filtered") + QStringLiteral(": ") + parts.join(u"  ") : QString();
  sbFilterState->setText(text);
  sbFilterState->setToolTip(
      filtered ? text + u'\n' + Tr("The sizes and counts hold only what passes the filter.")
               : QString());
  sbFilterState->setAccessibleName(text);
  sbFilterState->setVisible(filtered);
}

}  // namespace quarvel
