/*
 * Describes an extension by asking the MIME database about an invented file name ending in it,
 * matched on the extension alone.
 */
#include "image/mime_describer.h"

#include <QMimeDatabase>
#include <QString>

namespace quarvel {

FileTypeDescriber MakeMimeDescriber() {
  return [](std::u16string_view extension) -> std::string {
    if (extension.empty()) return {};
    static const QMimeDatabase database;
    // For ".jpg" the name becomes "file.jpg".
    QString name = QStringLiteral("file") +
                   QString::fromUtf16(extension.data(), static_cast<qsizetype>(extension.size()));
    QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return {};
    return type.comment().toStdString();
  };
}

}  // namespace quarvel
