// A build-time tool: writes the QR code of a payment link as a PNG image, black modules on
// white with a quiet zone of four modules, each module 10 pixels square.
//
// usage: tarnix_payment_qr_image LINK OUTPUT.png

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <QString>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int kModulePixels = 10;
constexpr int kQuietZoneModules = 4;

QImage qrImage(const std::string& link) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    writer.setMargin(0);
    const ZXing::BitMatrix modules = writer.encode(link, 0, 0);
    const int side = (modules.width() + 2 * kQuietZoneModules) * kModulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules.height(); ++y) {
        for (int x = 0; x < modules.width(); ++x) {
            if (!modules.get(x, y)) continue;
            for (int dy = 0; dy < kModulePixels; ++dy) {
                uchar* line = image.scanLine((y + kQuietZoneModules) * kModulePixels + dy);
                for (int dx = 0; dx < kModulePixels; ++dx)
                    line[(x + kQuietZoneModules) * kModulePixels + dx] = 0;
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]).empty()) {
        std::fprintf(stderr, "usage: %s LINK OUTPUT.png\n", argv[0]);
        return 2;
    }
    try {
        if (!qrImage(argv[1]).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot encode the link: %s\n", error.what());
        return 1;
    }
    return 0;
}
