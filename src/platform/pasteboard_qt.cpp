/*
 * Puts images and text on the system clipboard through Qt. An image is announced by its format
 * names alone; its pixels are encoded when a reader asks for one of them, and the bytes are kept
 * for later requests. The mime data object therefore carries the image with it for as long as the
 * clipboard holds it.
 */
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>

#include "platform/pasteboard.h"
#include "platform/png_file_writer.h"

namespace tarnix::platform {

namespace {

// Offers the formats at once and encodes each the first time a client asks for it.
class LazyImageMimeData final : public QMimeData {
  public:
    explicit LazyImageMimeData(Image image) : image_(std::move(image)) {
        formats_ << QStringLiteral("image/png");
        // TIFF support depends on Qt's image plugins, so it is offered only where a writer for it
        // is present.
        if (QImageWriter::supportedImageFormats().contains("tiff")) formats_ << QStringLiteral("image/tiff");
    }
    // Overridden together with hasFormat() because the base class reports only data stored in it
    // beforehand, and here nothing is stored.
    QStringList formats() const override { return formats_; }
    bool hasFormat(const QString& mimeType) const override { return formats_.contains(mimeType); }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType == QLatin1String("image/png")) {
            // Empty means not encoded yet. A failed encoding leaves it empty too, so that reader
            // gets no bytes and the next request tries again.
            if (png_.isEmpty()) {
                auto data = encodePNG(image_);
                if (data) png_ = QByteArray(data->data(), qsizetype(data->size()));
            }
            return png_;
        }
        if (mimeType == QLatin1String("image/tiff") && formats_.contains(mimeType)) {
            if (tiff_.isEmpty()) {
                // The buffer writes straight into the cached array, so the bytes are in place once
                // the writer is done.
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
    // Mutable because retrieveData() is const yet fills these on first use.
    mutable QByteArray png_;
    mutable QByteArray tiff_;
};

class PasteboardQt final : public Pasteboard {
  public:
    bool writeImage(const Image& image) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (image.isNull() || !clipboard) return false;
        // The clipboard takes ownership of the object and deletes it when other content replaces
        // it. Encoding has not happened at this point, so the true returned below does not vouch
        // for it.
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
