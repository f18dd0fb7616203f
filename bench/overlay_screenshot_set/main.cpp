// overlay_screenshot_set OUT_DIR [FILTER]: pictures of the selection overlay in every tool and
// toolbar state, at scale 1 and 2, in English and Simplified Chinese where text is shown, for
// comparing the overlay's pixels before and after a change (scripts/compare-overlay-shots).
//
// Writes OUT_DIR/<case>.png for every case (the whole view as the window shows it) and
// OUT_DIR/manifest.txt: one line per case, "<case> <width>x<height> <sha256 of the pixels>",
// sorted. FILTER keeps only the cases whose name contains it.
//
// The overlay is driven only as a user drives it: pointer and key events on the view, typing
// into the text editor and the watermark panel's form; toolbar controls are reached by their
// keyboard shortcuts or by clicks at fixed positions (the toolbar layout of a 1000 x 800 view
// with the selection (120, 330, 640, 400)). Every frame is drawn over one synthetic desktop, in
// a fresh overlay per case, with no wall-clock dependent state on screen.
//
// The program runs itself once per scale (Qt's offscreen platform takes the scale from
// QT_SCALE_FACTOR when the process starts), both at once, each with an empty home and a fixed
// locale so that no stored setting or language preference reaches the pictures.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "overlay/selection/selection_overlay_view.h"
#include "overlay/selection/selection_overlay_window.h"
#include "platform/ui/text_editor_view.h"
#include "platform/x11/key_codes.h"
#include "support/null_tool_preferences_store.h"

namespace tarnix::shots {
namespace {

using platform::Point;
using platform::Rect;
namespace vk = platform::vk;
namespace flag = platform::modifier_flag;

constexpr double kWidth = 1000, kHeight = 800;
constexpr const char* kChildScaleVariable = "TARNIX_SHOTS_SCALE";
// A run of one scale takes about a minute; one that takes this long has hung.
constexpr int kChildTimeoutMs = 15 * 60 * 1000;

// ---- Fixed positions (view points, y-up) ----
// The selection every case locks, dragged from its bottom-left to its top-right corner.
constexpr Point kSelectionStart{120, 330}, kSelectionEnd{760, 730};
// Main toolbar buttons.
// The measurement control above the selection: corner style and aspect-ratio lock.
constexpr Point kCornerStyleButton{248, 750}, kAspectRatioButton{276, 750};
// The grip at the main toolbar's left end.
constexpr Point kMainToolbarGrip{193, 308};
constexpr Point kWatermarkButton{414, 308}, kRectangleButton{218, 308}, kUndoButton{570, 308};
// Options toolbar of the rectangle tool.
constexpr Point kShapeFill{281, 266}, kShapeEllipse{354, 266}, kShapeStrokeStyle{436, 266},
    kShapeWidest{249, 266}, kShapeSwatch4{580, 275}, kShapeCustomSwatch{688, 266},
    kCornerRadiusOpener{334, 258};
// The rectangle tool's stroke-style menu rows, top first.
constexpr Point kShapeStrokeRows[] = {{436, 230}, {436, 206}, {436, 182}, {436, 158}, {436, 134}, {436, 110}};
// Options toolbar of the arrow tool, and its arrow-type menus' seven rows, top first.
constexpr Point kArrowStrokeStyle{324, 266}, kArrowStart{410, 266}, kArrowEnd{458, 266};
constexpr double kArrowMenuRowY[] = {230, 206, 182, 158, 134, 110, 86};
constexpr Point kArrowStrokeRow3{324, 158};
// Options toolbar of the pen.
constexpr Point kPenStrokeStyle{324, 270}, kPenStrokeRow2{324, 186}, kPenSwatch2{433, 279};
// Options toolbar of the marker.
constexpr Point kMarkerWidest{249, 270}, kMarkerSwatch6{385, 279};
// Options toolbar of mosaic and blur.
constexpr Point kMosaicRectangleMode{330, 276}, kMosaicTypeToggle{360, 276}, kMosaicValueText{462, 276},
    kMosaicWidest{300, 276};
// Options toolbar of text.
constexpr Point kTextBold{202, 266}, kTextItalic{230, 266}, kTextFont{338, 266}, kTextSize{459, 266},
    kTextSwatch3{557, 275};
// The text size list's lowest row (the list opens above the size field), and the rotation
// handle of the text box begun at kTextAt once "Tarnix 截图 42" is typed.
constexpr Point kTextSizeLowestRow{457, 79}, kTextAt{230, 560}, kTextRotationHandle{312, 594};
// Options toolbar of number marks.
constexpr Point kNumberType{442, 266}, kNumberSize{510, 266}, kNumberSwatch7{674, 275};
// The number-type list's check and cross rows, and the number size list's lowest row.
constexpr Point kNumberCheckRow{442, 205}, kNumberCrossRow{442, 179}, kNumberSizeLowestRow{508, 79};
// Options toolbar of the magnifier.
constexpr Point kMagnifierEllipse{667, 272}, kMagnifierZoom{721, 272};
// The zoom list's rows, top first: 1.5x, 2x, 3x, 4x.
constexpr Point kMagnifierZoom3Row{721, 190};
// Options toolbar of the eraser.
constexpr Point kEraserRectangleMode{490, 276};

// The presentation pen: its palette summoned by a right click at kPaletteAnchor, and the
// vertical options beside it (rectangle and arrow tools).
constexpr Point kPaletteAnchor{300, 600}, kPaletteRectangleStrokeStyle{394, 528},
    kPaletteRectangleStrokeRow2{394, 444}, kPaletteArrowEnd{394, 502}, kPaletteArrowEndRow2{394, 418};

// ---- The desktop ----

// Colour ramps, a checkerboard, lines of word-like bars in dark and coloured ink, and solid
// discs: content that a redaction, a magnifier and the colour sampler visibly change.
platform::Image syntheticDesktop(int scale) {
    QImage image(int(kWidth) * scale, int(kHeight) * scale, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&image);
    p.scale(scale, scale);
    QLinearGradient sky(0, 0, kWidth, kHeight);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(0.5, QColor(150, 190, 220));
    sky.setColorAt(1, QColor(230, 160, 90));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 40; ++x)
            if ((x + y) % 2) p.fillRect(QRectF(x * 25, 660 + y * 25, 25, 25), QColor(30, 30, 30, 90));
    // A document window with lines of "words".
    p.fillRect(QRectF(180, 110, 520, 400), QColor(250, 250, 246));
    p.fillRect(QRectF(180, 110, 520, 26), QColor(60, 64, 72));
    for (int line = 0; line < 15; ++line) {
        double x = 196;
        const double y = 152 + line * 23;
        for (int word = 0; x < 680; ++word) {
            const double w = 12 + ((line * 7 + word * 13) % 9) * 7;
            const QColor ink = (line + word) % 11 == 0 ? QColor(200, 40, 40)
                               : (line % 4 == 0)       ? QColor(40, 60, 170)
                                                       : QColor(25, 25, 25);
            p.fillRect(QRectF(x, y, std::min(w, 690 - x), 9), ink);
            x += w + 8;
        }
    }
    const QColor discs[] = {QColor(230, 40, 40), QColor(40, 180, 70), QColor(250, 210, 20),
                            QColor(120, 40, 200)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(discs[i]);
        p.drawEllipse(QPointF(770 + (i % 2) * 110, 200 + (i / 2) * 120), 44, 44);
    }
    p.end();
    return platform::Image(image, {kWidth, kHeight});
}

// ---- One overlay, driven by events ----

// Runs what the event loop has queued, a fixed number of turns (never waiting for time).
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

class Overlay {
  public:
    // The region overlay over the desktop, or the presentation pen's overlay, which shows no
    // picture of the desktop and samples colours from it.
    Overlay(AppLanguage language, const platform::Image& desktop, bool presentationPen) {
        auto configuration = presentationPen
                                 ? SelectionOverlayConfiguration::teachingPen(Rect(0, 0, kWidth, kHeight))
                                 : SelectionOverlayConfiguration::standard();
        configuration.windowFrame = Rect(0, 0, kWidth, kHeight);
        // A fixed creation time: the watermark's time basis.
        configuration.documentCreatedAt = platform::Date(std::chrono::seconds(1'780'000'000));
        window_ = std::make_unique<SelectionOverlayWindow>(configuration, [](auto) {});
        AppSettings settings;
        settings.language = language;
        std::optional<platform::Image> background;
        if (!presentationPen) background = desktop;
        auto owned = std::make_unique<SelectionOverlayView>(background, desktop, settings, configuration,
                                                            Rect(0, 0, kWidth, kHeight), store_, nullptr);
        view_ = owned.get();
        view_->selection().setScreensProvider([] {
            const Rect screen(0, 0, kWidth, kHeight);
            return std::vector<ScreenFrames>{{screen, screen}};
        });
        view_->selection().setWindowListProvider(
            [] { return std::optional(std::vector<platform::WindowListEntry>{}); });
        view_->selection().setProcessIdentifier(4242);
        window_->setContentView(std::move(owned));
        window_->platformWindow().makeKeyAndOrderFront();
        settle();
    }
    ~Overlay() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QPlainTextEdit*>()) w->hide();
        view_->tearDown();
        window_.reset();
        settle();
    }
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    static platform::MouseEvent mouse(Point p, int clicks = 1, uint64_t flags = 0) {
        platform::MouseEvent e;
        e.locationInWindow = p;
        e.locationOnScreen = p;
        e.clickCount = clicks;
        e.modifierFlags = flags;
        return e;
    }
    void down(Point p, int clicks = 1) { view_->mouseDown(mouse(p, clicks)); }
    void dragTo(Point p) { view_->mouseDragged(mouse(p)); }
    void up(Point p) { view_->mouseUp(mouse(p)); }
    void move(Point p) { view_->mouseMoved(mouse(p)); }
    void rightClick(Point p) {
        platform::MouseEvent e = mouse(p);
        e.button = platform::MouseButton::right;
        e.buttonNumber = 1;
        move(p);
        view_->rightMouseDown(e);
        settle();
    }
    void click(Point p) {
        move(p);
        down(p);
        up(p);
        settle();
    }
    // A press, a drag through `steps` even steps along a straight line, and (unless holding)
    // the release.
    void drag(Point from, Point to, int steps = 6, bool release = true) {
        move(from);
        down(from);
        for (int i = 1; i <= steps; ++i)
            dragTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        if (release) up(to);
        settle();
    }
    // A drag through the given points.
    void stroke(const std::vector<Point>& points, bool release = true) {
        move(points.front());
        down(points.front());
        for (size_t i = 1; i < points.size(); ++i) dragTo(points[i]);
        if (release) up(points.back());
        settle();
    }
    void key(uint16_t code, const std::string& characters, uint64_t flags = 0) {
        platform::KeyEvent e;
        e.keyCode = code;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        e.modifierFlags = flags;
        view_->keyDown(e);
        settle();
    }
    // A key with no turn of the event loop after it (for a caret that must stay as shown).
    void keyNow(uint16_t code, const std::string& characters) {
        platform::KeyEvent e;
        e.keyCode = code;
        e.characters = characters;
        e.charactersIgnoringModifiers = characters;
        view_->keyDown(e);
    }
    // A precise (touchpad) scroll over a point: negative deltaY moves the content up.
    void scroll(Point p, double deltaY) {
        platform::ScrollWheelEvent e;
        e.deltaY = deltaY;
        e.hasPreciseScrollingDeltas = true;
        e.locationInWindow = p;
        view_->scrollWheel(e);
        settle();
    }
    void escape() { key(vk::Escape, "\x1b"); }
    void undo() { key(vk::Z, "z", flag::command); }
    void redo() { key(vk::Z, "Z", flag::command | flag::shift); }
    // Typing into the in-place text editor, as the window system delivers the keys to it.
    void type(const QString& text) {
        QWidget* editor = view_->findChild<QWidget*>(platform::TextEditorView::kObjectName);
        if (!editor) return;
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
        }
    }
    void lockSelection() { drag(kSelectionStart, kSelectionEnd); }

    // The watermark panel's form: its text, then the finish button.
    void writeWatermark(const QString& text) {
        settle();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = w->findChild<QPlainTextEdit*>();
            if (!w->isVisible() || !editor) continue;
            editor->setPlainText(text);
            settle();
            for (auto* button : w->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("完成")) button->click();
            settle();
            return;
        }
    }

    // The whole view as its window shows it (child widgets included) at the screen's scale.
    QImage grab() {
        settle();
        return view_->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    }
    // Grabbed at once, with no turn of the event loop: a blinking caret stays as the last
    // edit left it.
    QImage grabNow() { return view_->grab().toImage().convertToFormat(QImage::Format_RGBA8888); }

  private:
    testing::NullToolPreferencesStore store_;
    std::unique_ptr<SelectionOverlayWindow> window_;
    SelectionOverlayView* view_ = nullptr;
};

// ---- Cases ----

struct Case {
    const char* name;
    // Shown in both interface languages (the case shows text of the interface).
    bool bothLanguages;
    // Drives a fresh overlay and answers the frame to keep.
    std::function<QImage(Overlay&)> run;
    // In the presentation pen's overlay instead of the region overlay.
    bool presentationPen = false;
};

std::vector<Point> wave(Point from, double length, double amplitude, int points = 40) {
    std::vector<Point> path;
    for (int i = 0; i <= points; ++i)
        path.push_back({from.x + length * i / points, from.y + amplitude * std::sin(i * 0.35)});
    return path;
}

// Picks an arrow type from a menu that opens above its control at x.
void pickArrowType(Overlay& o, Point control, int row) {
    o.click(control);
    o.click({control.x, kArrowMenuRowY[row]});
}

// ---- Steps several cases share ----

void drawRectangle(Overlay& o) {
    o.key(vk::S, "s");
    o.drag({220, 420}, {430, 620});
}

// The rectangle, then an ellipse beside it from the rectangle tool's options.
void drawRectangleAndEllipse(Overlay& o) {
    drawRectangle(o);
    o.click(kShapeEllipse);
    o.drag({450, 420}, {700, 600});
}

void drawArrow(Overlay& o) {
    o.key(vk::A, "a");
    o.drag({220, 420}, {520, 640});
}

void drawPenWave(Overlay& o) {
    o.key(vk::B, "b");
    o.stroke(wave({200, 520}, 400, 60));
}

// The eraser in rectangle mode dragged over the pen wave (held down unless `release`).
void eraseRectangle(Overlay& o, bool release = true) {
    o.key(vk::E, "e");
    o.click(kEraserRectangleMode);
    o.drag({300, 470}, {520, 660}, 6, release);
}

// The text tool's box begun at kTextAt, with text typed into it.
void typeText(Overlay& o) {
    o.key(vk::T, "t");
    o.click(kTextAt);
    o.type(QStringLiteral("Tarnix 截图 42"));
}

// The mosaic strength's number pressed and "18" typed into it.
void typeMosaicStrength(Overlay& o) {
    o.key(vk::M, "m");
    o.click(kMosaicValueText);
    o.key(vk::One, "1");
    o.key(vk::Eight, "8");
}

std::vector<Case> cases() {
    using O = Overlay;
    const auto lockAnd = [](auto&& steps) {
        return [steps](O& o) {
            o.lockSelection();
            return steps(o);
        };
    };
    // A tool chosen by its key and one press on its options (a pop-up opened), as shown.
    const auto chooseAndClick = [lockAnd](uint16_t code, const char* character, Point control) {
        return lockAnd([=](O& o) {
            o.key(code, character);
            o.click(control);
            return o.grab();
        });
    };
    std::vector<Case> list = {
        // The selection and the main toolbar.
        {"selection_rubber_band", false,
         [](O& o) {
             o.drag(kSelectionStart, {520, 610}, 6, false);
             return o.grab();
         }},
        {"selection_locked_main_toolbar", false, lockAnd([](O& o) { return o.grab(); })},
        // With no tool chosen the pointer over the selection shows the colour sampler's loupe.
        {"selection_resized_passive_loupe", false, lockAnd([](O& o) {
             o.drag({760, 530}, {830, 530});
             o.move({440, 600});
             return o.grab();
         })},
        {"selection_corner_style_and_aspect_lock", false, lockAnd([](O& o) {
             o.click(kCornerStyleButton);
             o.click(kAspectRatioButton);
             o.move({600, 180});
             return o.grab();
         })},
        {"main_toolbar_dragged_with_options", false, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.drag(kMainToolbarGrip, {250, 160});
             return o.grab();
         })},
        {"tooltip_main_toolbar_rectangle", true, lockAnd([](O& o) {
             o.move(kRectangleButton);
             return o.grab();
         })},
        // Rectangle and ellipse.
        {"rectangle_dragging", false, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.drag({220, 420}, {430, 620}, 6, false);
             return o.grab();
         })},
        {"rectangle_drawn", false, lockAnd([](O& o) {
             drawRectangle(o);
             return o.grab();
         })},
        {"rectangle_filled_wide_colour", false, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.click(kShapeFill);
             o.click(kShapeWidest);
             o.click(kShapeSwatch4);
             o.drag({220, 420}, {430, 620});
             return o.grab();
         })},
        {"rectangle_stroke_style_menu_open", false, chooseAndClick(vk::S, "s", kShapeStrokeStyle)},
        {"rectangle_dashed_drawn", false, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.click(kShapeStrokeStyle);
             o.click(kShapeStrokeRows[2]);
             o.drag({220, 420}, {430, 620});
             return o.grab();
         })},
        {"rectangle_corner_radius_panel_open", true, chooseAndClick(vk::S, "s", kCornerRadiusOpener)},
        {"rectangle_custom_colour_panel_open", true, chooseAndClick(vk::S, "s", kShapeCustomSwatch)},
        {"tooltip_options_custom_colour", true, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.move(kShapeCustomSwatch);
             return o.grab();
         })},
        {"ellipse_drawn", false, lockAnd([](O& o) {
             o.key(vk::S, "s");
             o.click(kShapeEllipse);
             o.drag({450, 420}, {700, 600});
             return o.grab();
         })},
        // Arrows and lines.
        {"arrow_drawn", false, lockAnd([](O& o) {
             drawArrow(o);
             return o.grab();
         })},
        {"arrow_start_type_menu_open", false, chooseAndClick(vk::A, "a", kArrowStart)},
        {"arrow_end_type_menu_open", false, chooseAndClick(vk::A, "a", kArrowEnd)},
        // Seven arrows, one per end type (the tool ended and chosen again between them, so
        // that the menu styles the next arrow and not the last one drawn).
        {"arrow_every_end_type", false, lockAnd([](O& o) {
             for (int row = 0; row < 7; ++row) {
                 o.key(vk::A, "a");
                 pickArrowType(o, kArrowEnd, row);
                 o.drag({200, 700 - row * 50.0}, {420, 660 - row * 50.0});
                 o.escape();
             }
             return o.grab();
         })},
        {"arrow_every_start_type_dotted", false, lockAnd([](O& o) {
             for (int row = 0; row < 7; ++row) {
                 o.key(vk::A, "a");
                 if (row == 0) {
                     o.click(kArrowStrokeStyle);
                     o.click(kArrowStrokeRow3);
                 }
                 pickArrowType(o, kArrowStart, row);
                 o.drag({450, 700 - row * 50.0}, {700, 680 - row * 50.0});
                 o.escape();
             }
             return o.grab();
         })},
        // Pen and marker.
        {"pen_drawn", false, lockAnd([](O& o) {
             o.key(vk::B, "b");
             o.stroke(wave({200, 560}, 400, 60));
             return o.grab();
         })},
        {"pen_stroke_style_menu_open", false, chooseAndClick(vk::B, "b", kPenStrokeStyle)},
        {"pen_dashed_coloured_drawn", false, lockAnd([](O& o) {
             o.key(vk::B, "b");
             o.click(kPenStrokeStyle);
             o.click(kPenStrokeRow2);
             o.click(kPenSwatch2);
             o.stroke(wave({200, 500}, 420, 80, 60));
             return o.grab();
         })},
        {"marker_drawn", false, lockAnd([](O& o) {
             o.key(vk::H, "h");
             o.drag({200, 477}, {560, 477});
             return o.grab();
         })},
        {"marker_wide_coloured_drawn", false, lockAnd([](O& o) {
             o.key(vk::H, "h");
             o.click(kMarkerWidest);
             o.click(kMarkerSwatch6);
             o.drag({200, 431}, {600, 431});
             return o.grab();
         })},
        // Mosaic and blur.
        {"mosaic_stroke_drawn", false, lockAnd([](O& o) {
             o.key(vk::M, "m");
             o.stroke(wave({210, 460}, 380, 40));
             return o.grab();
         })},
        {"mosaic_stroke_dragging_wide", false, lockAnd([](O& o) {
             o.key(vk::M, "m");
             o.click(kMosaicWidest);
             o.stroke(wave({210, 420}, 380, 40), false);
             return o.grab();
         })},
        {"mosaic_rectangle_drawn", false, lockAnd([](O& o) {
             o.key(vk::M, "m");
             o.click(kMosaicRectangleMode);
             o.drag({200, 380}, {460, 560});
             return o.grab();
         })},
        {"blur_stroke_drawn", false, lockAnd([](O& o) {
             o.key(vk::M, "m");
             o.click(kMosaicTypeToggle);
             o.stroke(wave({210, 460}, 380, 40));
             return o.grab();
         })},
        {"blur_rectangle_drawn", false, lockAnd([](O& o) {
             o.key(vk::M, "m");
             o.click(kMosaicTypeToggle);
             o.click(kMosaicRectangleMode);
             o.drag({420, 380}, {700, 560});
             return o.grab();
         })},
        {"mosaic_value_editing", false, lockAnd([](O& o) {
             typeMosaicStrength(o);
             return o.grab();
         })},
        {"mosaic_value_committed_rectangle", false, lockAnd([](O& o) {
             typeMosaicStrength(o);
             o.key(vk::Return, "\r");
             o.click(kMosaicRectangleMode);
             o.drag({200, 380}, {460, 560});
             return o.grab();
         })},
        // Text.
        {"text_editing", true, lockAnd([](O& o) {
             typeText(o);
             return o.grabNow();
         })},
        {"text_committed", false, lockAnd([](O& o) {
             typeText(o);
             o.escape();
             return o.grab();
         })},
        {"text_rotated", false, lockAnd([](O& o) {
             typeText(o);
             o.drag(kTextRotationHandle, {380, 580});
             o.escape();
             return o.grab();
         })},
        {"text_size_list_scrolled_chosen", false, lockAnd([](O& o) {
             o.key(vk::T, "t");
             o.click(kTextSize);
             o.scroll({459, 150}, -120);
             o.click(kTextSizeLowestRow);
             o.click({230, 620});
             o.type(QStringLiteral("Size"));
             o.escape();
             return o.grab();
         })},
        {"text_bold_italic_coloured_committed", false, lockAnd([](O& o) {
             o.key(vk::T, "t");
             o.click(kTextBold);
             o.click(kTextItalic);
             o.click(kTextSwatch3);
             o.click({230, 600});
             o.type(QStringLiteral("Bold italic"));
             o.escape();
             o.escape();
             return o.grab();
         })},
        {"text_font_list_open", true, chooseAndClick(vk::T, "t", kTextFont)},
        // Number marks.
        {"number_marks_placed", false, lockAnd([](O& o) {
             o.key(vk::N, "n");
             for (double x : {260, 380, 500}) o.click({x, 520});
             o.click(kNumberSwatch7);
             o.click({620, 520});
             return o.grab();
         })},
        {"number_marks_check_cross_sized", false, lockAnd([](O& o) {
             o.key(vk::N, "n");
             o.click(kNumberSize);
             o.click(kNumberSizeLowestRow);
             o.click({260, 520});
             o.click(kNumberType);
             o.click(kNumberCheckRow);
             o.click({400, 520});
             o.click(kNumberType);
             o.click(kNumberCrossRow);
             o.click({540, 520});
             return o.grab();
         })},
        // A mark's number typed in place after a double click: the caret after the typed digit.
        {"number_mark_editing", false, lockAnd([](O& o) {
             o.key(vk::N, "n");
             o.click({300, 520});
             o.escape();
             o.key(vk::N, "n");
             o.down({300, 520}, 2);
             o.up({300, 520});
             settle();
             o.keyNow(vk::Seven, "7");
             return o.grabNow();
         })},
        {"number_type_list_open", false, chooseAndClick(vk::N, "n", kNumberType)},
        {"number_size_list_open", false, chooseAndClick(vk::N, "n", kNumberSize)},
        // Magnifier.
        {"magnifier_drawn", false, lockAnd([](O& o) {
             o.key(vk::G, "g");
             o.drag({220, 400}, {380, 520});
             return o.grab();
         })},
        {"magnifier_ellipse_drawn", false, lockAnd([](O& o) {
             o.key(vk::G, "g");
             o.click(kMagnifierEllipse);
             o.drag({420, 380}, {600, 540});
             return o.grab();
         })},
        {"magnifier_zoom_3x_drawn", false, lockAnd([](O& o) {
             o.key(vk::G, "g");
             o.click(kMagnifierZoom);
             o.click(kMagnifierZoom3Row);
             o.drag({220, 400}, {380, 520});
             return o.grab();
         })},
        {"magnifier_zoom_list_open", false, chooseAndClick(vk::G, "g", kMagnifierZoom)},
        // Eraser, over a rectangle and a pen stroke.
        // A click of the point eraser deletes the annotation under it (here the rectangle).
        {"eraser_point_deleted", false, lockAnd([](O& o) {
             drawRectangle(o);
             drawPenWave(o);
             o.key(vk::E, "e");
             o.click({430, 440});
             return o.grab();
         })},
        {"eraser_rectangle_dragging", false, lockAnd([](O& o) {
             drawRectangle(o);
             drawPenWave(o);
             eraseRectangle(o, false);
             return o.grab();
         })},
        {"eraser_rectangle_erased", false, lockAnd([](O& o) {
             drawRectangle(o);
             drawPenWave(o);
             eraseRectangle(o);
             return o.grab();
         })},
        // Colour sampler.
        {"color_sampler_loupe", true, lockAnd([](O& o) {
             o.key(vk::P, "p");
             o.move({207, 645});  // at the right end of a red word
             return o.grab();
         })},
        {"color_sampler_measurement", true, lockAnd([](O& o) {
             o.key(vk::P, "p");
             o.drag({200, 400}, {520, 600});
             o.move({520, 600});
             return o.grab();
         })},
        // Watermark.
        {"watermark_drawn", false, lockAnd([](O& o) {
             o.click(kWatermarkButton);
             o.writeWatermark(QStringLiteral("tarnix 水印"));
             return o.grab();
         })},
        // A selected annotation with its handles: drawn, the tool ended, then chosen again, the
        // annotation picked and dragged (the rectangle by its edge, the arrow by its middle).
        {"selected_rectangle_moved", false, lockAnd([](O& o) {
             drawRectangle(o);
             o.escape();
             o.key(vk::S, "s");
             o.click({220, 520});
             o.drag({220, 520}, {270, 470});
             return o.grab();
         })},
        {"selected_arrow_curved", false, lockAnd([](O& o) {
             drawArrow(o);
             o.escape();
             o.key(vk::A, "a");
             o.click({370, 530});
             o.drag({370, 530}, {320, 610});
             return o.grab();
         })},
        // History, by the keys and by the toolbar's undo button.
        {"undo_after_two_shapes", false, lockAnd([](O& o) {
             drawRectangleAndEllipse(o);
             o.undo();
             return o.grab();
         })},
        {"redo_after_undo", false, lockAnd([](O& o) {
             drawRectangleAndEllipse(o);
             o.undo();
             o.redo();
             return o.grab();
         })},
        {"undo_of_eraser_rectangle", false, lockAnd([](O& o) {
             drawPenWave(o);
             eraseRectangle(o);
             o.click(kUndoButton);
             return o.grab();
         })},
        {"redo_of_eraser_rectangle", false, lockAnd([](O& o) {
             drawPenWave(o);
             eraseRectangle(o);
             o.click(kUndoButton);
             o.redo();
             return o.grab();
         })},
        // The presentation pen: the pen is chosen from the start; a right click summons the
        // palette, whose options stand beside it in a column, and a press elsewhere sends it
        // away (summoned again to be in the picture).
        {"pen_palette_summoned", false,
         [](O& o) {
             o.rightClick(kPaletteAnchor);
             return o.grab();
         },
         true},
        {"pen_palette_stroke_drawn", false,
         [](O& o) {
             o.rightClick(kPaletteAnchor);
             o.stroke(wave({460, 520}, 400, 80, 60));
             o.rightClick(kPaletteAnchor);
             return o.grab();
         },
         true},
        {"pen_palette_dashed_rectangle_and_arrow_drawn", false,
         [](O& o) {
             o.rightClick(kPaletteAnchor);
             o.key(vk::S, "s");
             o.click(kPaletteRectangleStrokeStyle);
             o.click(kPaletteRectangleStrokeRow2);
             o.drag({480, 300}, {700, 480});
             o.rightClick(kPaletteAnchor);
             o.key(vk::A, "a");
             o.click(kPaletteArrowEnd);
             o.click(kPaletteArrowEndRow2);
             o.drag({480, 200}, {760, 260});
             o.rightClick(kPaletteAnchor);
             return o.grab();
         },
         true},
        {"pen_palette_arrow_end_menu_open", false,
         [](O& o) {
             o.rightClick(kPaletteAnchor);
             o.key(vk::A, "a");
             o.click(kPaletteArrowEnd);
             return o.grab();
         },
         true},
    };
    return list;
}

// One picture to make: a case in one language at one scale, with its file name.
struct Shot {
    QString name;
    const Case* c;
    AppLanguage language;
};

// The pictures of a scale in table order, those whose name contains `filter` (all when empty).
std::vector<Shot> shotsAt(const std::vector<Case>& table, int scale, const QString& filter) {
    std::vector<Shot> shots;
    for (const Case& c : table) {
        for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
            if (language == AppLanguage::zhHans && !c.bothLanguages) continue;
            QString name = QString::fromUtf8(c.name);
            if (c.bothLanguages) name += language == AppLanguage::english ? "-en" : "-zh";
            name += QStringLiteral("-%1x").arg(scale);
            if (filter.isEmpty() || name.contains(filter)) shots.push_back({name, &c, language});
        }
    }
    return shots;
}

// ---- Output ----

// The pixels' digest: every row's visible bytes (no padding), RGBA order.
std::string pixelDigest(const QImage& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes));
    return hash.result().toHex().toStdString();
}

// The offscreen platform's notes that it cannot grab the keyboard or raise a window say
// nothing about the pictures; every other message goes through.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The child: the cases at this process's scale, one manifest line each into `partPath`.
int runScale(const QString& outDir, int scale, const QString& filter, const QString& partPath) {
    int argc = 1;
    char name[] = "overlay_screenshot_set";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    if (QGuiApplication::primaryScreen()->devicePixelRatio() != scale) {
        std::fprintf(stderr, "overlay_screenshot_set: the screen's scale is %g, not %d (QT_SCALE_FACTOR)\n",
                     QGuiApplication::primaryScreen()->devicePixelRatio(), scale);
        return 2;
    }
    const platform::Image desktop = syntheticDesktop(scale);
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "overlay_screenshot_set: cannot write %s\n", qPrintable(partPath));
        return 2;
    }
    QTextStream manifest(&part);
    int failures = 0;
    const std::vector<Case> table = cases();
    for (const Shot& shot : shotsAt(table, scale, filter)) {
        QImage image;
        {
            Overlay overlay(shot.language, desktop, shot.c->presentationPen);
            image = shot.c->run(overlay);
        }
        if (image.isNull() || !image.save(outDir + "/" + shot.name + ".png")) {
            std::fprintf(stderr, "overlay_screenshot_set: %s: no picture written\n", qPrintable(shot.name));
            ++failures;
            continue;
        }
        // Written at once: after a crash the manifest still holds every case made before it.
        manifest << shot.name << ' ' << image.width() << 'x' << image.height() << ' '
                 << QString::fromStdString(pixelDigest(image)) << '\n';
        manifest.flush();
    }
    return failures == 0 ? 0 : 1;
}

// The parent: one child per scale, both at once, then the merged manifest.
int runAll(const QString& program, const QString& outDir, const QString& filter) {
    QElapsedTimer clock;
    clock.start();
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "overlay_screenshot_set: cannot create %s\n", qPrintable(outDir));
        return 2;
    }
    QDir out(outDir);
    for (const QString& old : out.entryList({"*.png", "manifest*.txt", "manifest-*.part"}, QDir::Files))
        out.remove(old);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "overlay_screenshot_set: cannot create a temporary home\n");
        return 2;
    }
    std::vector<std::unique_ptr<QProcess>> children;
    for (int scale : {1, 2}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString scaleHome = home.path() + QStringLiteral("/%1x").arg(scale);
        QDir().mkpath(scaleHome + "/config");
        QDir().mkpath(scaleHome + "/data");
        QDir().mkpath(scaleHome + "/cache");
        QDir().mkpath(scaleHome + "/runtime");
        QFile::setPermissions(scaleHome + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", scaleHome);
        env.insert("XDG_CONFIG_HOME", scaleHome + "/config");
        env.insert("XDG_DATA_HOME", scaleHome + "/data");
        env.insert("XDG_CACHE_HOME", scaleHome + "/cache");
        env.insert("XDG_RUNTIME_DIR", scaleHome + "/runtime");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("LANG", "C.UTF-8");
        env.remove("LANGUAGE");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_SCALE_FACTOR", QString::number(scale));
        env.remove("QT_SCREEN_SCALE_FACTORS");
        env.remove("QT_AUTO_SCREEN_SCALE_FACTOR");
        env.remove("QT_ENABLE_HIGHDPI_SCALING");
        env.insert(kChildScaleVariable, QString::number(scale));
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments{outDir};
        if (!filter.isEmpty()) arguments << filter;
        child->start(program, arguments);
        children.push_back(std::move(child));
    }
    // A scale whose run crashed or hung names the first case it did not finish.
    bool failed = false;
    QStringList lines;
    const std::vector<Case> table = cases();
    for (int scale : {1, 2}) {
        QProcess& child = *children[size_t(scale - 1)];
        const bool finished = child.waitForFinished(kChildTimeoutMs);
        if (!finished) {
            child.kill();
            child.waitForFinished(-1);
        }
        const bool crashed = !finished || child.exitStatus() != QProcess::NormalExit;
        if (crashed || child.exitCode() != 0) failed = true;
        QFile part(out.filePath(QStringLiteral("manifest-%1x.part").arg(scale)));
        QStringList made;
        if (part.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : part.readAll().split('\n'))
                if (!line.isEmpty()) made << QString::fromUtf8(line);
            part.close();
            part.remove();
        }
        lines << made;
        if (!crashed) continue;
        QString stoppedAt = QStringLiteral("its start");
        for (const Shot& shot : shotsAt(table, scale, filter)) {
            if (std::none_of(made.begin(), made.end(),
                             [&](const QString& line) { return line.startsWith(shot.name + ' '); })) {
                stoppedAt = shot.name;
                break;
            }
        }
        std::fprintf(stderr, "overlay_screenshot_set: the scale-%d run %s at %s\n", scale,
                     finished ? "crashed" : "hung and was stopped", qPrintable(stoppedAt));
    }
    lines.sort();
    QFile manifest(out.filePath("manifest.txt"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "overlay_screenshot_set: cannot write the manifest\n");
        return 2;
    }
    manifest.write((lines.join('\n') + '\n').toUtf8());
    manifest.close();
    std::printf("overlay_screenshot_set: %lld cases (scale 1 and 2) in %.1f s%s -> %s\n",
                static_cast<long long>(lines.size()), clock.elapsed() / 1000.0, failed ? ", SOME FAILED" : "",
                qPrintable(out.filePath("manifest.txt")));
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace tarnix::shots

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: overlay_screenshot_set OUT_DIR [CASE_NAME_FILTER]\n");
        return 2;
    }
    const QString outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (const char* scale = std::getenv(tarnix::shots::kChildScaleVariable)) {
        const int s = std::atoi(scale);
        return tarnix::shots::runScale(outDir, s, filter,
                                       QDir(outDir).filePath(QStringLiteral("manifest-%1x.part").arg(s)));
    }
    // QProcess needs an application object; the children make their own GUI application.
    QCoreApplication app(argc, argv);
    return tarnix::shots::runAll(QCoreApplication::applicationFilePath(), outDir, filter);
}
