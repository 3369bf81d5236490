// The update check: once a day while the option is on, and whenever the user asks, an HTTP
// GET of "/files/quarvelversion.php?ver=<running version>" asks the project's site for the
// newest version. The request runs in the background on Qt's network thread; the answer
// arrives on the user-interface thread as one of the signals below. Nothing is downloaded or
// installed.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace quarvel {

class SettingsFile;

// The keys of the server's answer: lines "KEY=value", the key being the text before the
// first "=" (compared case-sensitively), a later line overriding an earlier one, other
// lines ignored. Empty when the answer lacks the key.
struct UpdateAnswer {
  QString version;
  QString info_url;
};
UpdateAnswer ParseUpdateAnswer(const QByteArray& body);

// A version as a decimal number with "." as separator, so "4.2" is newer than "4.19"; a
// text that is no number counts as 0.
double VersionNumber(const QString& text);

// The program's own version, sent to the server and compared with its answer.
QString RunningVersion();

// The site asked by default, a build setting (QUARVEL_UPDATE_URL).
QUrl DefaultUpdateBaseUrl();

// Whole days since 1899-12-30, the form "LastUpdateCheck" is stored in.
qint64 UpdateDayNumber(const QDate& date);

class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  explicit UpdateChecker(QObject* parent = nullptr);

  // The site to ask instead of the default one (tests use a local server).
  void SetBaseUrl(const QUrl& base) { base_url_ = base; }
  // How long a silent server may keep a check waiting before it fails.
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  // The check at start: sends a request when the option is on and no check (automatic or
  // manual) was made today. Its failures and an answer without news are silent. True when a
  // request was sent.
  bool CheckDaily(SettingsFile& ini, bool option_on);
  // The menu's "check now": always sends a request; every outcome is reported.
  void CheckNow(SettingsFile& ini);

 signals:
  // A newer version than the running one exists; info_url is the page the server named.
  void updateAvailable(const QString& version, const QUrl& info_url);
  // A check the user asked for found nothing newer (or an answer without a usable version
  // or page); message is the whole text to show.
  void noUpdate(const QString& message);
  // A check the user asked for failed; message is the whole text to show.
  void failed(const QString& message);
  // Every check ends with this, after any of the signals above.
  void finished();

 private:
  // Stores today as the last check, before sending, so that a failed automatic check is
  // not repeated the same day; then sends the request.
  void Start(SettingsFile& ini, bool manual);
  void Finish(QNetworkReply* reply, bool manual);

  QNetworkAccessManager* network_;
  QUrl base_url_;
  std::chrono::milliseconds timeout_{std::chrono::seconds(30)};
};

}  // namespace quarvel
