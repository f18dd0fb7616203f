/*
 * Checks the PNG encoder by decoding its output with Qt and comparing pixels, and the file writer
 * by looking at what is on disk afterwards. The pictures are computed from their coordinates, so
 * the same arguments give the same pixels and no sample files are needed. Each test starts with an
 * empty folder, which lets a count of its entries show anything left over.
 */
#include "platform/drawing/png_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "png/png_encoder.h"

namespace tarnix::platform {
namespace {

namespace fs = std::filesystem;

Image picture(bool opaque, int width = 37, int height = 23) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha starts at 0 in the top left corner and wraps round: at x = 36, y = 22 it is
            // 318 % 256 = 62. The image is premultiplied, so colours are already rounded when they
            // are set.
            const int a = opaque ? 255 : (x * 7 + y * 3) % 256;
            image.setPixelColor(x, y, QColor(x * 6 % 256, y * 11 % 256, (x + y) * 4 % 256, a));
        }
    return Image(image);
}

std::string writtenBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PNGFileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart. An earlier process may have had the same
        // id, so the folder is cleared first.
        folder = fs::temp_directory_path() / ("tarnix-png-test-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Small pictures are one band; the large ones several, deflated on several threads.
TEST_F(PNGFileWriterTest, DecodesToTheSamePixels) {
    struct Case {
        bool opaque;
        int width, height;
    };
    for (const Case c :
         {Case{true, 37, 23}, Case{false, 37, 23}, Case{true, 1000, 1700}, Case{false, 1000, 1700}}) {
        const bool opaque = c.opaque;
        SCOPED_TRACE(c.width);
        const Image original = picture(opaque, c.width, c.height);
        auto data = encodePNG(original);
        ASSERT_TRUE(data);
        QImage decoded =
            QImage::fromData(reinterpret_cast<const uchar*>(data->data()), qsizetype(data->size()), "PNG");
        ASSERT_FALSE(decoded.isNull());
        // An opaque picture is written without an alpha channel, although its source format has
        // one.
        EXPECT_EQ(decoded.hasAlphaChannel(), !opaque);
        decoded = decoded.convertToFormat(QImage::Format_RGBA8888);
        const QImage expected = original.qimage().convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QColor a = decoded.pixelColor(x, y), b = expected.pixelColor(x, y);
                ASSERT_EQ(a.alpha(), b.alpha());
                // At alpha 0 the premultiplied colour is 0 as well, so no original colour is left
                // to compare.
                if (b.alpha() == 0) continue;
                // Premultiplied storage loses a little precision at low alpha.
                const int tolerance = b.alpha() == 255 ? 0 : 255 / b.alpha() + 1;
                // Opaque pixels have to match exactly. At alpha 100 the tolerance is 255 / 100 + 1
                // = 3, at alpha 10 it is 26, as one stored step then spans more of the colour
                // range.
                ASSERT_NEAR(a.red(), b.red(), tolerance);
                ASSERT_NEAR(a.green(), b.green(), tolerance);
                ASSERT_NEAR(a.blue(), b.blue(), tolerance);
            }
    }
}

// The bands' file is the same whatever the number of threads that deflated them.
TEST_F(PNGFileWriterTest, TheFileDoesNotDependOnTheThreads) {
    const Image image = picture(false, 1000, 1700);
    png::PNGPicture p{image.constRow(0),
                      image.pixelWidth(),
                      image.pixelHeight(),
                      size_t(image.bytesPerRow()),
                      png::PixelOrder::rgba,
                      false,
                      2};
    // Ensures at least three bands; with a single one, five threads would have nothing to share
    // and the comparison would prove little.
    ASSERT_GT(image.pixelHeight(), 2 * png::rowsPerBand(image.pixelWidth()));
    const auto one = png::encodePNGInMemory(p, 1), many = png::encodePNGInMemory(p, 5);
    ASSERT_TRUE(one && many);
    EXPECT_TRUE(*one == *many);
}

TEST_F(PNGFileWriterTest, ReplacesAnExistingFileWhole) {
    const fs::path file = folder / "shot.png";
    std::ofstream(file) << "previous";
    ASSERT_TRUE(writePNGFile(picture(true), file));
    // A PNG file starts with one byte that is not ASCII, then the letters PNG, hence the offset of
    // 1.
    EXPECT_EQ(writtenBytes(file).substr(1, 3), "PNG");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A save that fails leaves whatever was at the destination as it was, and nothing beside it.
TEST_F(PNGFileWriterTest, FailedWritesLeaveTheDestinationAlone) {
    fs::create_directories(folder / "taken");
    std::ofstream(folder / "taken" / "inside.txt") << "kept";
    std::ofstream(folder / "plain") << "kept too";
    struct Case {
        fs::path destination;
        PNGFileError error;
    };
    const Case cases[] = {
        {folder / "missing" / "shot.png", PNGFileError::writeFailed},  // no such folder
        {folder / "plain" / "shot.png", PNGFileError::writeFailed},    // a file in the way
        {folder / "taken", PNGFileError::writeFailed},                 // a folder at the destination
    };
    for (const auto& c : cases) {
        auto written = writePNGFile(picture(true), c.destination);
        ASSERT_FALSE(written) << c.destination;
        EXPECT_EQ(written.error().error, c.error);
    }
    EXPECT_FALSE(writePNGFile(Image(), folder / "empty.png"));
    EXPECT_EQ(writtenBytes(folder / "taken" / "inside.txt"), "kept");
    EXPECT_EQ(writtenBytes(folder / "plain"), "kept too");
    // The two entries are taken and plain. Neither the folder missing nor empty.png may have been
    // created, and no temporary may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tarnix::platform
