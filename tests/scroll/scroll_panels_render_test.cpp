// Draws every scrolling-capture panel and super-long window in both languages at scales 1 and
// 2, writes them as PNG files under $TARNIX_TEST_OUTPUT/scroll-panels/ for a look, and checks the
// pixels that matter.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "platform/ui/view.h"
#include "scroll/scroll_capture_presentation_controller.h"
#include "scroll/super_long_capture_save_progress_window_controller.h"
#include "scroll/super_long_capture_warning_window_controller.h"
#include "support/widget_test_support.h"

namespace tarnix {
namespace {

using platform::Rect;

constexpr Rect kVisible{0, 0, 1920, 1050};
constexpr Rect kSelection{660, 300, 600, 400};
// The first rectangle ends at y = 290, 10 points short of the selection, and shares its right edge
// at x = 1260; the second lies inside it with a margin of 6 above, below and to the right.
constexpr ScrollCaptureControlGeometry kGeometry{{860, 250, 400, 40}, {1226, 256, 28, 28}};

// Draws the content view straight into an image, so a window need not be on screen to be rendered.
// The name must differ between calls at the same scale, or a later picture replaces an earlier
// one.
QImage render(const platform::Window& window, double scale, const std::string& name) {
    platform::View* view = window.contentView();
    const Rect bounds = view->bounds();
    // Rounding up keeps a last, partly covered row or column when a size times the scale is not
    // whole.
    QImage image(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Lets the painter keep working in points: at scale 2 a view of 400 x 40 fills 800 x 80 pixels
    // with unchanged drawing code.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory; the transparency check on the control panel depends
    // on this fill.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved and returned.
        QPainter painter(&image);
        view->drawRects(painter, {bounds});
    }
    const char* output = std::getenv("TARNIX_TEST_OUTPUT");
    const QString folder = QString::fromUtf8(output ? output : ".") + "/scroll-panels";
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + QString("@%1x.png").arg(scale));
    return image;
}

// The pixel under a point of the view (y-up points).
QColor pixelAt(const QImage& image, double scale, platform::Point point) {
    const int x = int(point.x * scale);
    // Image rows count from the top and are in pixels, so the point is scaled and flipped. At
    // scale 2, y = 22 gives the row height - 45. A y equal to the full height would give row -1,
    // outside the image, so points must lie below the top edge.
    const int y = int(image.height() - point.y * scale) - 1;
    return image.pixelColor(x, y);
}

// Thirty bands of 40 rows each. The hue moves on by 37 degrees a band and wraps at 360 (band 10
// gets 370 - 360 = 10), so no two bands share a hue and a cropped or shifted preview is easy to
// spot.
platform::Image stripedPreview() {
    QImage stripes(300, 1200, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixelColor(x, y, QColor::fromHsv((y / 40 * 37) % 360, 90, 230));
    return platform::Image(stripes, {300, 1200});
}

class ScrollPanelsRender : public ::testing::TestWithParam<std::tuple<AppLanguage, double>> {
  protected:
    AppLanguage language() const { return std::get<0>(GetParam()); }
    double scale() const { return std::get<1>(GetParam()); }
    // Keeps the two languages from writing to the same file.
    std::string suffix() const { return language() == AppLanguage::english ? "-en" : "-zh"; }
};

TEST_P(ScrollPanelsRender, PresentationPanels) {
    ScrollCapturePresentationController controller({kGeometry, kSelection, kVisible, language(), [] {}});
    controller.show(kSelection, kVisible);
    controller.applyPreview(stripedPreview(), ScrollCapturePreviewEdge::bottom, {400, 1200});
    controller.showWarning(
        language() == AppLanguage::english
            ? "The current frame cannot be matched reliably. Scroll back to the last successful "
              "position, then continue slowly."
            : "当前画面无法与上一次成功截图可靠匹配，请滚回最后成功位置后缓慢滚动");

    // The control panel draws nothing: the overlay's own toolbar shows through.
    const QImage control = render(*controller.controlPanel(), scale(), "control" + suffix());
    // Gathered into one flag so that a painted panel fails once and not once per pixel.
    bool transparent = true;
    for (int y = 0; y < control.height(); ++y)
        for (int x = 0; x < control.width(); ++x)
            transparent = transparent && control.pixelColor(x, y).alpha() == 0;
    EXPECT_TRUE(transparent);

    // The preview: the box's border is blue, at the bottom of the image for edge bottom.
    const QImage preview = render(*controller.previewPanel(), scale(), "preview" + suffix());
    const Rect box = controller.previewLayout().boxFrame();
    const double height = controller.previewPanel()->frame().height();
    // The box is measured from the top of the panel while pixelAt counts from the bottom. In a
    // panel 300 high, a box ending at 290 gives y = 10.5, half a point inside its lower edge.
    const QColor border = pixelAt(preview, scale(), {box.midX(), height - box.maxY() + 0.5});
    EXPECT_GT(border.blue(), 200);
    EXPECT_LT(border.red(), 60);
    // For edge bottom the box and the preview image end on the same line.
    EXPECT_NEAR(box.maxY(), controller.previewLayout().imageFrame().maxY(), 0.01);

    // The notice: black with the amber accent bar on its left edge.
    const QImage notice = render(*controller.warningPanel(), scale(), "warning" + suffix());
    const QColor accent = pixelAt(notice, scale(), {2.5, 22});
    EXPECT_EQ(accent.red(), 255);
    EXPECT_NEAR(accent.green(), 176, 2);
    const QColor background = pixelAt(notice, scale(), {30, 40});
    EXPECT_EQ(background.red(), 0);
    EXPECT_EQ(background.alpha(), 255);
}

TEST_P(ScrollPanelsRender, SuperLongWindows) {
    SuperLongCaptureWarningWindowController warning(language(), kSelection);
    const QImage notice = render(warning.window(), scale(), "super-long-warning" + suffix());
    EXPECT_EQ(pixelAt(notice, scale(), {174, 150}).alpha(), 255);

    SuperLongCaptureSaveProgressWindowController progress(
        {"/home/user/Pictures/Screenshots/a very long folder name/tarnix 2026-12-17 01.02.03.png", kSelection,
         language(), [] {}});
    progress.updateProgress(0.42);
    render(progress.window(), scale(), "super-long-progress" + suffix());
    // Moves the same window into its cancelling state, so the second picture shows the changed
    // button; it gets a name of its own to leave the first one on disk.
    progress.cancelSaving();
    const QImage cancelling = render(progress.window(), scale(), "super-long-progress-cancelling" + suffix());
    EXPECT_EQ(pixelAt(cancelling, scale(), {174, 40}).alpha(), 255);
}

// Two languages times two scales make four runs of each test.
INSTANTIATE_TEST_SUITE_P(LanguagesAndScales, ScrollPanelsRender,
                         ::testing::Combine(::testing::Values(AppLanguage::english, AppLanguage::zhHans),
                                            ::testing::Values(1.0, 2.0)),
                         [](const auto& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the scale is spelled out instead of printing 1.0 with its
                             // dot; a run is called EnglishAtScale1, for instance.
                             return std::string(std::get<0>(row.param) == AppLanguage::english ? "English"
                                                                                               : "Chinese") +
                                    (std::get<1>(row.param) == 1.0 ? "AtScale1" : "AtScale2");
                         });

}  // namespace
}  // namespace tarnix
