/*
 * Asks a web service whether a newer version exists, automatically at most once per day or on
 * demand. Start records today's day number before sending, so a failed check still counts for that
 * day; Finish parses the KEY=value reply and emits updateAvailable, or, for manual checks only,
 * failed or noUpdate, then always finished.
 */
#include "gui/system/update_check.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <cmath>

#include "core/app/settings.h"
#include "gui/system/qt_text.h"

namespace quarvel {

namespace {

// Holds the day number of the last check in the main section; 0, the default, means never checked.
constexpr char kLastCheckKey[] = "LastUpdateCheck";

// Only a web page is opened for the user; any other kind of address in an answer is
// treated as none.
QUrl WebPage(const QString& text) {
  QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    return {};
  }
  return url;
}

}  // namespace

UpdateAnswer ParseUpdateAnswer(const QByteArray& body) {
  UpdateAnswer answer;
  for (QByteArray line : body.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    // The key ends at the first '=', so values may contain '='; a later line with the same key
    // overrides an earlier one.
    const QByteArray key = line.left(equals);
    const QString value = QString::fromUtf8(line.mid(equals + 1));
    if (key == "VERSION") {
      answer.version = value;
    } else if (key == "INFOURL") {
      answer.info_url = value;
    }
  }
  return answer;
}

double VersionNumber(const QString& text) {
  QLocale c = QLocale::c();
  // With group separators rejected, "1,000" fails and gives 0.0, as do non-numbers and infinities.
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double number = c.toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(number) ? number : 0.0;
}

QString RunningVersion() {
  return QStringLiteral(QUARVEL_VERSION_TEXT);
}

QUrl DefaultUpdateBaseUrl() {
  return QUrl(QStringLiteral(QUARVEL_UPDATE_URL));
}

// Days since 30 December 1899, e.g. 1 January 1900 gives 2.
qint64 UpdateDayNumber(const QDate& date) {
  return QDate(1899, 12, 30).daysTo(date);
}

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      base_url_(DefaultUpdateBaseUrl()) {}

bool UpdateChecker::CheckDaily(SettingsFile& ini, bool option_on) {
  if (!option_on) return false;
  if (ini.ReadInteger(kMainSection, kLastCheckKey, 0) == UpdateDayNumber(QDate::currentDate())) {
    return false;
  }
  Start(ini, false);
  return true;
}

void UpdateChecker::CheckNow(SettingsFile& ini) {
  Start(ini, true);
}

void UpdateChecker::Start(SettingsFile& ini, bool manual) {
  // Read before the write below, so newinstall is sent only when no check was ever recorded.
  const bool first_check = ini.ReadInteger(kMainSection, kLastCheckKey, 0) == 0;
  ini.WriteInteger(kMainSection, kLastCheckKey, UpdateDayNumber(QDate::currentDate()));
  ini.Save();

  QUrl url = base_url_;
  // A trailing slash is dropped first, so a base path "/a/" gives "/a/files/quarvelversion.php".
  url.setPath(url.path().chopped(url.path().endsWith('/') ? 1 : 0) +
              QStringLiteral("/files/quarvelversion.php"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("ver"), RunningVersion());
  if (first_check) query.addQueryItem(QStringLiteral("newinstall"), QStringLiteral("1"));
  url.setQuery(query);

  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(timeout_.count()));
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, manual] { Finish(reply, manual); });
}

void UpdateChecker::Finish(QNetworkReply* reply, bool manual) {
  // Deleted after this handler returns, on every path below.
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    if (manual) emit failed(Tr("检查更新时出错:") + QLatin1Char(' ') + reply->errorString());
    emit finished();
    return;
  }
  const UpdateAnswer answer = ParseUpdateAnswer(reply->readAll());
  const QUrl page = WebPage(answer.info_url);
  // An update is offered only when the version is higher and the info address is a web page;
  // otherwise automatic checks stay silent.
  if (VersionNumber(answer.version) > VersionNumber(RunningVersion()) && !page.isEmpty()) {
    emit updateAvailable(answer.version, page);
  } else if (manual) {
    emit noUpdate(Tr("未找到更新."));
  }
  emit finished();
}

}  // namespace quarvel
