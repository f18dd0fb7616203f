#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/drawing/png_file_writer.h"
#include "platform/ui/pasteboard.h"

namespace tarnix::platform {

namespace {

// The PNG of a copied image, encoded on a background thread right after the copy; a paste
// waits for it only if it comes sooner. Shared with the encoding job, which outlives the
// clipboard's data if need be.
struct PreparedPNG {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    QByteArray bytes;  // empty when the encoding failed

    QByteArray wait() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return done; });
        return bytes;
    }
};

// Offers the formats at once: the PNG is being prepared in the background from the copy on;
// the TIFF is encoded the first time a client asks for it.
class LazyImageMimeData final : public QMimeData {
  public:
    explicit LazyImageMimeData(Image image)
        : image_(std::move(image)), png_(std::make_shared<PreparedPNG>()) {
        formats_ << QStringLiteral("image/png");
        if (QImageWriter::supportedImageFormats().contains("tiff")) formats_ << QStringLiteral("image/tiff");
        QThreadPool::globalInstance()->start([png = png_, image = image_] {
            auto data = encodePNG(image);
            std::lock_guard lock(png->mutex);
            if (data) png->bytes = QByteArray(data->data(), qsizetype(data->size()));
            png->done = true;
            png->ready.notify_all();
        });
    }
    QStringList formats() const override { return formats_; }
    bool hasFormat(const QString& mimeType) const override { return formats_.contains(mimeType); }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType == QLatin1String("image/png")) return png_->wait();
        if (mimeType == QLatin1String("image/tiff") && formats_.contains(mimeType)) {
            if (tiff_.isEmpty()) {
                QBuffer buffer(&tiff_);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "tiff");
                writer.write(image_.qimage());
            }
            return tiff_;
        }
        return {};
    }

  private:
    Image image_;
    QStringList formats_;
    std::shared_ptr<PreparedPNG> png_;
    mutable QByteArray tiff_;
};

class PasteboardQt final : public Pasteboard {
  public:
    bool writeImage(const Image& image) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (image.isNull() || !clipboard) return false;
        clipboard->setMimeData(new LazyImageMimeData(image));
        return true;
    }
    bool writeText(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return false;
        clipboard->setText(QString::fromStdString(text));
        return true;
    }
};

}  // namespace

std::unique_ptr<Pasteboard> makePasteboard() {
    return std::make_unique<PasteboardQt>();
}

}  // namespace tarnix::platform
