// What a frame of the overlay shows: the frozen desktop, dimmed outside the selection and
// clear inside it, with the border, the handles and the size label.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "overlay_test_support.h"
#include "support/gui_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;

// A desktop picture of vertical colour bands, so that a shifted or scaled background shows.
platform::Image desktopPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    const QColor bands[] = {QColor(200, 60, 60), QColor(60, 200, 60), QColor(60, 60, 200),
                            QColor(220, 220, 220)};
    for (int i = 0; i < 4; ++i) painter.fillRect(i * width / 4, 0, width / 4, height, bands[i]);
    painter.end();
    return platform::Image(image);
}

struct FrameFixture {
    FrameFixture() : picture(desktopPicture(800, 600)) {
        auto configuration = SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, 800, 600);
        window = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        auto owned = std::make_unique<SelectionOverlayView>(picture, picture, AppSettings{}, configuration,
                                                            Rect(0, 0, 800, 600), store, nullptr);
        view = owned.get();
        view->setScreensProvider([] {
            return std::vector<ScreenFrames>{{Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)}};
        });
        view->setWindowListProvider([] { return std::optional<std::vector<platform::WindowListEntry>>(); });
        window->setContentView(std::move(owned));
    }
    QImage frame() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    testing::NullToolPreferencesStore store;
    platform::Image picture;
    std::unique_ptr<SelectionOverlayWindow> window;
    SelectionOverlayView* view = nullptr;
};

int dimmed(int channel) {
    return static_cast<int>(std::lround(channel * (1 - 0.34)));
}

TEST(OverlayFrame, DimsTheDesktopOutsideTheSelectionOnly) {
    FrameFixture f;
    const QImage before = f.frame();
    // Nothing selected yet: the whole desktop is dimmed.
    EXPECT_NEAR(qRed(before.pixel(50, 50)), dimmed(200), 2);
    testing::drag(*f.view, {150, 150}, {450, 400});  // y-up: rows 200...450 from the top
    const QImage image = f.frame();
    testing::savePicture(image, "overlay_frame_selection");
    EXPECT_EQ(image.pixel(300, 300), QColor(60, 200, 60).rgb());  // inside: the desktop itself
    EXPECT_NEAR(qGreen(image.pixel(300, 500)), dimmed(200), 2);   // below the selection
    EXPECT_NEAR(qBlue(image.pixel(500, 300)), dimmed(200), 2);    // right of it
    // With the default rounded corners the handles sit on the edge midpoints (selection
    // blue); the size label's dark panel is above the top-left corner.
    const QColor handle = image.pixelColor(300, 200);
    EXPECT_GT(handle.blue(), handle.red());
    const QColor panel = image.pixelColor(156, 182);
    EXPECT_LT(panel.red(), 60);
}

}  // namespace
}  // namespace tarnix
