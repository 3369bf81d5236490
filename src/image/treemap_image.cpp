#include "image/treemap_image.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <cstdlib>

#include "core/platform/output_file.h"
#include "image/treemap_label_layout.h"

// Fontconfig keeps its configuration until the process ends (Qt never releases it), which
// LeakSanitizer reports at exit in sanitizer builds. Read only by LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace quarvel {
namespace {

// Lets the image writer stream its bytes into an OutputFile, which keeps the system's
// reason for a failed write. A failed write still counts as done towards the writer: the
// PNG library would otherwise print its own message on stderr, and the OutputFile refuses
// to commit anyway.
class OutputFileDevice : public QIODevice {
 public:
  OutputFileDevice(OutputFile& file, const std::atomic<bool>* cancel)
      : file_(file), cancel_(cancel) {
    open(QIODevice::WriteOnly);
  }
  bool isSequential() const override { return true; }
  bool Cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    // A cancelled write fails towards the writer, which then stops encoding.
    if (Cancelled()) return -1;
    file_.Write(data, static_cast<size_t>(size));
    return size;
  }

 private:
  OutputFile& file_;
  const std::atomic<bool>* cancel_;
};

// The process's QGuiApplication, created on first use when there is none. It lives until
// the process ends: Qt cannot be started twice, and tearing it down during static
// destruction is not safe.
bool EnsureGuiApplication(std::string& error) {
  QCoreApplication* existing = QCoreApplication::instance();
  if (existing != nullptr) {
    if (qobject_cast<QGuiApplication*>(existing) != nullptr) return true;
    error = "text drawing needs a Qt GUI application, but a non-GUI one is running";
    return false;
  }
  // A headless run draws into memory only: never reach for a display server.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "quarvel";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app != nullptr;
}

// A QImage over the bitmap's own pixels (no copy): painting changes the bitmap.
QImage WrapBitmap(TreemapBitmap& bitmap) {
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

QImage WrapBitmap(const TreemapBitmap& bitmap) {
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

void DrawLabel(QPainter& painter, const QFontMetricsF& metrics, const TreemapLabel& label) {
  const QRectF rect(label.left, label.top, label.right - label.left, label.bottom - label.top);
  if (rect.width() <= 0 || rect.height() <= 0) return;
  const LaidOutLabel laid_out = LayOutTreemapLabel(label, metrics);
  painter.save();
  painter.setClipRect(rect);
  if (laid_out.wrapped) {
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, laid_out.text);
  } else {
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, laid_out.text);
  }
  painter.restore();
}

}  // namespace

bool DrawTreemapLabels(TreemapBitmap& bitmap, const std::vector<TreemapLabel>& labels,
                       const std::string& font_family, int font_pixel_size, std::string& error) {
  if (labels.empty() || bitmap.Width() == 0 || bitmap.Height() == 0) return true;
  if (!EnsureGuiApplication(error)) return false;
  QImage image = WrapBitmap(bitmap);
  QPainter painter(&image);
  QFont font = QGuiApplication::font();
  if (!font_family.empty()) font.setFamily(QString::fromStdString(font_family));
  font.setPixelSize(font_pixel_size > 0 ? font_pixel_size : 9);
  painter.setFont(font);
  painter.setPen(QColor(GetRValue(kTreemapLabelColour), GetGValue(kTreemapLabelColour),
                        GetBValue(kTreemapLabelColour)));
  painter.setBackgroundMode(Qt::TransparentMode);
  const QFontMetricsF metrics(font);
  for (const TreemapLabel& label : labels) DrawLabel(painter, metrics, label);
  painter.end();
  return true;
}

bool WriteTreemapPng(const TreemapBitmap& bitmap, const std::string& path, std::string& error,
                     const std::atomic<bool>* cancel) {
  if (bitmap.Width() == 0 || bitmap.Height() == 0) {
    error = path + ": the image has no pixels";
    return false;
  }
  OutputFile file;  // discarded unless committed: a failed write leaves no file behind
  if (!file.Open(path)) {
    error = file.Error();
    return false;
  }
  OutputFileDevice device(file, cancel);
  QImageWriter writer(&device, "png");
  // A fast zlib level: a 7680 x 4320 treemap encodes about three times faster than with the
  // default level, for a file about a fifth larger.
  writer.setQuality(80);
  // 8 bits per channel, red-green-blue, no alpha.
  const QImage image = WrapBitmap(bitmap).convertToFormat(QImage::Format_RGB888);
  const bool written = writer.write(image);
  if (device.Cancelled()) {
    error.clear();
    return false;  // the OutputFile discards the partial file
  }
  if (!written || !file.Commit()) {
    error = file.Error().empty() ? path + ": " + writer.errorString().toStdString() : file.Error();
    return false;
  }
  return true;
}

bool RenderTreemapPng(const TreemapImageRequest& request, std::string& error) {
  if (request.model == nullptr) {
    error = request.output_path + ": there is no folder tree to draw";
    return false;
  }
  if (request.width <= 0 || request.height <= 0) {
    error = request.output_path + ": invalid image size " + std::to_string(request.width) + "x" +
            std::to_string(request.height);
    return false;
  }
  FolderTreeTreemapTree tree(*request.model);
  TreemapRequest draw;
  draw.tree = &tree;
  draw.sources = TreemapSourcesFor(*request.model, request.sources, request.disk_sizes);
  draw.width = request.width;
  draw.height = request.height;
  draw.border = 0;
  draw.show_free_space = request.free_space;
  draw.use_alloc = request.show_allocated;
  draw.gray = request.gray;
  draw.show_labels = request.show_labels;
  draw.size_format = request.size_format;
  draw.free_space_caption = request.free_space_caption;
  draw.palette = request.colors.tm_pallete;
  draw.file_extensions = request.colors.tm_fileextensions;
  draw.color_by_size = request.colors.bColorBySize;
  draw.ext_sizes_top12 = request.ext_sizes_top12;
  draw.shading.tm_FastDraw = request.fast_draw;
  draw.shading.GradientEnabled = request.gradient;

  TreemapResult result;
  DrawTreemap(draw, result);
  if (!DrawTreemapLabels(result.bitmap, result.labels, request.font_family, request.font_pixel_size,
                         error)) {
    return false;
  }
  return WriteTreemapPng(result.bitmap, request.output_path, error);
}

}  // namespace quarvel
