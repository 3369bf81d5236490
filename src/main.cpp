// Entry point of the quarvel executable: the core's start sequence with the Qt image layer
// plugged in for file-type descriptions and treemap images, and the window when built.
#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "core/app/startup.h"
#include "image/mime_describer.h"
#include "image/treemap_image.h"
#ifdef QUARVEL_HAVE_GUI
#include "gui/window/run_window.h"
#endif

namespace {

// Qt's own diagnostics (for example about a missing XDG_RUNTIME_DIR on a server) would break
// the one-line error contract of headless runs; only its critical messages are shown.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "quarvel: %s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(QtMessages);
  quarvel::PresentationServices services;
  services.describe_file_type = quarvel::MakeMimeDescriber();
  services.render_treemap_png = quarvel::RenderTreemapPng;
#ifdef QUARVEL_HAVE_GUI
  services.run_window = quarvel::RunMainWindow;
#endif
  return quarvel::RunQuarvel(argc, argv, services);
}
