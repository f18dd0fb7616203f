// The X11 pieces of scrolling capture against a real X server (run by test_scroll_platform.sh on
// the e2e desktop, with and without a compositing manager): the region frame stream through
// the overlay's hole, the pointer passing through the overlay, the scroll events of other
// windows, and the keys that end a capture.
//
// The "application" is a window of this process that the platform services do not know about:
// a plain toolkit window, managed by the window manager, that records what reaches it.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/core/dispatch.h"
#include "platform/core/modal_windows.h"
#include "platform/core/screen.h"
#include "platform/drawing/graphics_context.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "platform/x11/accessibility_reader.h"
#include "platform/x11/region_frame_stream.h"
#include "platform/x11/scroll_event_source.h"
#include "platform/x11/terminal_key_grab.h"
#include "platform/x11/xcb_properties.h"

namespace tarnix::platform {
namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The application beneath: a solid window that records the input it receives.
class ApplicationWindow : public QWidget {
  public:
    ApplicationWindow(QRect geometry, QColor colour) : colour_(colour) {
        setWindowFlag(Qt::FramelessWindowHint);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(geometry);
        show();
        activateWindow();
    }
    void setColour(QColor colour) {
        colour_ = colour;
        update();
    }
    std::vector<int> keys;
    std::vector<int> wheelSteps;  // +1 up, -1 down
    int clicks = 0;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }
    void keyPressEvent(QKeyEvent* event) override {
        // Modifier and lock keys are not what the tests look for.
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_NumLock) keys.push_back(event->key());
    }
    void wheelEvent(QWheelEvent* event) override {
        wheelSteps.push_back(event->angleDelta().y() > 0 ? 1 : -1);
    }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }

  private:
    QColor colour_;
};

// The capture overlay's stand-in: a full-screen overlay-level window painted magenta.
class SolidView final : public View {
  public:
    explicit SolidView(const Rect& frame) : View(frame) {}
    void draw(GraphicsContext& context, const Rect& dirty) override {
        context.setFillColor(Color::rgba(1, 0, 1));
        context.fillRect(dirty);
    }
};

// Input the way a user makes it: XTest on a connection of its own.
class FakeInput {
  public:
    FakeInput() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~FakeInput() { xcb_disconnect(c_); }
    void move(int x, int y) { send(XCB_MOTION_NOTIFY, 0, x, y); }
    void click(int button) {
        send(XCB_BUTTON_PRESS, uint8_t(button));
        send(XCB_BUTTON_RELEASE, uint8_t(button));
    }
    void key(uint8_t code, bool press) { send(press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code); }
    void tap(uint8_t code) {
        key(code, true);
        key(code, false);
    }
    void focus(xcb_window_t window) {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_aux_sync_stand_in();
    }
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

  private:
    void send(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            int16_t(x), int16_t(y), 0);
        xcb_flush(c_);
        xcb_aux_sync_stand_in();
    }
    void xcb_aux_sync_stand_in() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// X11 key codes (evdev + 8) of the keys used here.
constexpr uint8_t kReturn = 36, kKeypadEnter = 104, kEscape = 9, kShift = 50, kNumLock = 77, kLetterA = 38;

// The region in root pixels and the same in screen space (y-up from the primary's bottom-left).
const QRect kRegion(300, 200, 400, 300);
Rect screenRect(QRect r) {
    return rectFromQt(QRectF(r));
}

struct Frames {
    std::mutex mutex;
    std::vector<Image> frames;
    std::atomic<int> count{0};
    std::atomic<bool> onMainThread{false};
    void add(Image frame) {
        if (MainQueue::isMainThread()) onMainThread = true;
        std::lock_guard lock(mutex);
        frames.push_back(std::move(frame));
        ++count;
    }
    Image last() {
        std::lock_guard lock(mutex);
        return frames.empty() ? Image() : frames.back();
    }
};

bool isColour(const Image& image, QColor colour) {
    if (image.isNull()) return false;
    for (auto [x, y] : {std::pair{0, 0},
                        {image.pixelWidth() - 1, 0},
                        {image.pixelWidth() / 2, image.pixelHeight() / 2},
                        {0, image.pixelHeight() - 1},
                        {image.pixelWidth() - 1, image.pixelHeight() - 1}}) {
        const RGBA8 p = image.pixel(x, y);
        if (p.r != colour.red() || p.g != colour.green() || p.b != colour.blue()) return false;
    }
    return true;
}

// The child of the root that holds a window (its frame when the window manager reparented it).
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    for (;;) {
        xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
}

// True when `upper` is stacked above `lower` among the root's children.
bool isAbove(xcb_connection_t* c, xcb_window_t root, xcb_window_t upper, xcb_window_t lower) {
    upper = topLevelOf(c, root, upper);
    lower = topLevelOf(c, root, lower);
    xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int upperIndex = -1, lowerIndex = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {  // bottom to top
        if (children[i] == upper) upperIndex = i;
        if (children[i] == lower) lowerIndex = i;
    }
    return upperIndex > lowerIndex && lowerIndex >= 0;
}

class ScrollPlatform : public testing::Test {
  protected:
    void TearDown() override { pump(50); }
};

TEST_F(ScrollPlatform, FramesShowTheApplicationThroughTheOverlaysHoleAndOnlyWhenItChanges) {
    ApplicationWindow app(kRegion.adjusted(-50, -50, 50, 50), Qt::green);
    ASSERT_TRUE(waitUntil([&] { return app.isVisible(); }));
    pump(300);
    const Rect screen = screensFrameUnion();
    WindowStyle style;
    style.borderless = true;
    style.level = WindowLevel::overlay;
    style.isOpaque = true;
    Window overlay(screen, style);
    overlay.setContentView(std::make_unique<SolidView>(Rect(0, 0, screen.width(), screen.height())));
    const Rect hole = screenRect(kRegion);
    overlay.setOutputHole(Rect(overlay.convertPointFromScreen(hole.origin), hole.size));
    overlay.setInputPassthrough(true);
    overlay.orderFrontRegardless();
    pump(500);

    Frames frames;
    auto stream = startRegionFrameStream(hole, [&](Image frame) { frames.add(std::move(frame)); });
    ASSERT_TRUE(stream) << describe(stream.error());
    ASSERT_TRUE(waitUntil([&] { return frames.count > 0; })) << "no first frame";
    Image first = frames.last();
    EXPECT_EQ(first.pixelWidth(), kRegion.width());
    EXPECT_EQ(first.pixelHeight(), kRegion.height());
    EXPECT_EQ(first.pointSize(), Size(kRegion.width(), kRegion.height()));
    EXPECT_EQ((*stream)->region(), hole);
    EXPECT_FALSE(frames.onMainThread);
    ASSERT_TRUE(waitUntil([&] { return isColour(frames.last(), Qt::green); }))
        << "the overlay shows in the frame";

    // Still screen: no frame (after what the start itself changed has settled).
    int settled = -1;
    for (int i = 0; i < 20 && settled != frames.count; ++i) {
        settled = frames.count;
        pump(300);
    }
    pump(1000);
    EXPECT_EQ(frames.count, settled) << "frames read while nothing changed";

    // A change outside the region is not read; one inside is.
    overlay.contentView()->setNeedsDisplay();
    pump(500);
    EXPECT_EQ(frames.count, settled) << "a change outside the region was read";
    app.setColour(Qt::blue);
    EXPECT_TRUE(waitUntil([&] { return isColour(frames.last(), Qt::blue); })) << "the change was not read";

    // Pointer and wheel pass through the overlay to the application.
    FakeInput input;
    input.move(kRegion.center().x(), kRegion.center().y());
    input.click(1);
    input.click(5);
    EXPECT_TRUE(waitUntil([&] { return app.clicks == 1 && app.wheelSteps.size() == 1; }))
        << app.clicks << " clicks, " << app.wheelSteps.size() << " wheel steps";
    // The window manager raises the application it was clicked in: the overlay stays above it.
    pump(300);
    EXPECT_TRUE(isAbove(input.connection(), input.root(), xcb_window_t(overlay.windowNumber()),
                        xcb_window_t(app.winId())))
        << "the application was raised above the overlay";

    // Once destroyed the stream calls nobody.
    stream->reset();
    const int atEnd = frames.count;
    app.setColour(Qt::red);
    pump(400);
    EXPECT_EQ(frames.count, atEnd);
}

TEST_F(ScrollPlatform, OverlayLetsTheKeyboardGoToTheApplicationAndTakesItBack) {
    ApplicationWindow app(kRegion, Qt::white);
    FakeInput input;
    ASSERT_TRUE(waitUntil([&] { return app.isVisible(); }));
    pump(300);
    input.focus(xcb_window_t(app.winId()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &app; }));

    const Rect screen = screensFrameUnion();
    WindowStyle style;
    style.borderless = true;
    style.level = WindowLevel::overlay;
    Window overlay(screen, style);
    overlay.setContentView(std::make_unique<SolidView>(Rect(0, 0, screen.width(), screen.height())));
    overlay.makeKeyAndOrderFront();
    ASSERT_TRUE(waitUntil([&] { return overlay.holdsKeyboardGrab(); }))
        << "the overlay never took the keyboard";

    constexpr uint8_t kPageDown = 117;
    overlay.releaseKeyboardGrab();
    input.focus(xcb_window_t(app.winId()));
    input.tap(kPageDown);
    EXPECT_TRUE(waitUntil([&] { return !app.keys.empty() && app.keys.back() == Qt::Key_PageDown; }))
        << "Page Down did not reach the application";

    overlay.retakeKeyboardGrab();
    ASSERT_TRUE(waitUntil([&] { return overlay.holdsKeyboardGrab(); }))
        << "the overlay did not take the keyboard back";
    const size_t before = app.keys.size();
    input.tap(kPageDown);
    pump(300);
    EXPECT_EQ(app.keys.size(), before) << "a key reached the application while the overlay held the keyboard";
}

TEST_F(ScrollPlatform, ScrollEventsOfOtherWindowsAreSeenAndStillReachThem) {
    ApplicationWindow app(kRegion, Qt::white);
    ASSERT_TRUE(waitUntil([&] { return app.isVisible(); }));
    pump(300);
    auto source = ScrollEventSource::create();
    std::vector<ScrollEventRecord> records;
    bool offMainThread = false;
    ASSERT_TRUE(source->start([&](ScrollEventRecord r) {
        offMainThread = offMainThread || !MainQueue::isMainThread();
        records.push_back(r);
    }));
    FakeInput input;
    input.move(kRegion.center().x(), kRegion.center().y());
    pump(100);
    for (int button : {4, 5, 5}) input.click(button);
    ASSERT_TRUE(waitUntil([&] { return records.size() >= 3 && app.wheelSteps.size() >= 3; }))
        << records.size() << " records, " << app.wheelSteps.size() << " wheel steps";
    pump(200);
    EXPECT_EQ(records, (std::vector<ScrollEventRecord>{{1, false}, {-1, false}, {-1, false}}));
    EXPECT_EQ(app.wheelSteps, (std::vector<int>{1, -1, -1}));
    EXPECT_FALSE(offMainThread);

    source->stop();
    input.click(4);
    pump(300);
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(app.wheelSteps.size(), 4u);
}

TEST_F(ScrollPlatform, TerminalKeysEndTheCaptureInsteadOfReachingTheApplication) {
    ApplicationWindow app(kRegion, Qt::white);
    FakeInput input;
    ASSERT_TRUE(waitUntil([&] { return app.isVisible(); }));
    pump(300);
    input.focus(xcb_window_t(app.winId()));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &app; }))
        << "the application has no focus";
    input.tap(kLetterA);
    ASSERT_TRUE(waitUntil([&] { return app.keys.size() == 1; }));

    auto grab = TerminalKeyGrab::create();
    std::vector<TerminalKeyPress> presses;
    ASSERT_TRUE(grab->start([&](TerminalKeyPress p) { presses.push_back(p); }));
    input.tap(kReturn);
    input.tap(kKeypadEnter);
    input.tap(kEscape);
    // With Num Lock on, still taken.
    input.tap(kNumLock);
    input.tap(kEscape);
    input.tap(kNumLock);
    auto listed = [&] {
        std::string text;
        for (auto p : presses) text += std::to_string(p.keyCode) + (p.isRepeat ? "r " : " ");
        return text;
    };
    ASSERT_TRUE(waitUntil([&] { return presses.size() >= 4; })) << listed();
    pump(100);
    EXPECT_EQ(presses, (std::vector<TerminalKeyPress>{{36, false}, {76, false}, {53, false}, {53, false}}))
        << listed();
    // With Shift held the key is the application's.
    input.key(kShift, true);
    input.tap(kReturn);
    input.key(kShift, false);
    ASSERT_TRUE(waitUntil([&] { return app.keys.size() == 2; })) << app.keys.size();
    EXPECT_EQ(app.keys.back(), Qt::Key_Return);

    grab->stop();
    input.tap(kEscape);
    ASSERT_TRUE(waitUntil([&] { return app.keys.size() == 3; }))
        << app.keys.size() << " keys; active " << (QApplication::activeWindow() == &app) << "; presses "
        << listed();
    EXPECT_EQ(app.keys.back(), Qt::Key_Escape);
    EXPECT_EQ(presses.size(), 4u);
}

TEST_F(ScrollPlatform, TerminalKeyGrabRefusedByTheServerFailsAndHoldsNothing) {
    FakeInput other;  // another client, holding Escape
    xcb::Reply<xcb_generic_error_t> taken(xcb_request_check(
        other.connection(), xcb_grab_key_checked(other.connection(), 1, other.root(), 0, kEscape,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    ASSERT_FALSE(taken);
    auto grab = TerminalKeyGrab::create();
    EXPECT_FALSE(grab->start([](TerminalKeyPress) {}));
    EXPECT_FALSE(grab->isActive());
    // Return, grabbed before Escape was refused, was let go again.
    FakeInput third;
    xcb::Reply<xcb_generic_error_t> returnGrab(xcb_request_check(
        third.connection(), xcb_grab_key_checked(third.connection(), 1, third.root(), 0, kReturn,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(returnGrab) << "Return is still held after a refused start";
}

// While one of tarnix's modal windows (a save dialog, an alert) is up, the capture's keys are
// let go, so that they reach that window; when it closes they are taken again.
TEST_F(ScrollPlatform, TerminalKeysAreLetGoWhileAModalWindowIsUp) {
    auto grab = TerminalKeyGrab::create();
    ASSERT_TRUE(grab->start([](TerminalKeyPress) {}));
    auto otherCanGrab = [](xcb_keycode_t key) {
        FakeInput other;
        xcb::Reply<xcb_generic_error_t> refused(xcb_request_check(
            other.connection(), xcb_grab_key_checked(other.connection(), 1, other.root(), 0, key,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        return !refused;  // the other client's grab ends with its connection
    };
    EXPECT_FALSE(otherCanGrab(kReturn));
    {
        const ModalWindowScope modal;
        EXPECT_TRUE(otherCanGrab(kReturn));
        EXPECT_TRUE(otherCanGrab(kEscape));
        EXPECT_TRUE(otherCanGrab(kKeypadEnter));
        const ModalWindowScope nested;
    }
    EXPECT_FALSE(otherCanGrab(kReturn));
    EXPECT_FALSE(otherCanGrab(kEscape));
    EXPECT_TRUE(grab->isActive());
    // Started while a modal window is up, the grab takes the keys when it closes.
    grab->stop();
    {
        const ModalWindowScope modal;
        ASSERT_TRUE(grab->start([](TerminalKeyPress) {}));
        EXPECT_TRUE(otherCanGrab(kEscape));
    }
    EXPECT_FALSE(otherCanGrab(kEscape));
    grab->stop();
    EXPECT_TRUE(otherCanGrab(kEscape));
}

// A long page in Chromium (started by the script, its process in E2E_CHROMIUM_PID, its window at
// the top-left corner): the element under a point of the page walks up to an element with an
// enabled vertical scroll bar, whose value follows the wheel.
TEST_F(ScrollPlatform, AccessibilityFindsTheScrollableWebPageUnderAPoint) {
    const char* pidText = std::getenv("E2E_CHROMIUM_PID");
    if (pidText == nullptr) GTEST_SKIP() << "no browser running";
    const int32_t pid = std::atoi(pidText);
    auto reader = AccessibilityReader::create();
    std::optional<AccessibleElement> app;
    ASSERT_TRUE(waitUntil([&] { return (app = reader->applicationElement(pid)).has_value(); }, 30000))
        << "the browser never appeared on the accessibility bus";
    ASSERT_TRUE(reader->setMessagingTimeout(*app, 0.15));
    EXPECT_FALSE(reader->applicationElement(pid + 100000));

    const Point probe(400, 500);
    struct Found {
        AccessibleElement element, bar;
    };
    auto findScrollable = [&]() -> std::optional<Found> {
        auto element = reader->elementAtPoint(*app, probe);
        for (int depth = 0; element && depth <= 15; ++depth) {
            if (auto bar = reader->verticalScrollBar(*element); bar && reader->isEnabled(*bar) == true)
                return Found{*element, *bar};
            element = reader->parent(*element);
        }
        return std::nullopt;
    };
    std::optional<Found> found;
    // The page's tree is built while it loads.
    ASSERT_TRUE(waitUntil([&] { return (found = findScrollable()).has_value(); }, 20000))
        << "no element with an enabled vertical scroll bar above the point";
    auto minimum = reader->minimumValue(found->bar), maximum = reader->maximumValue(found->bar);
    auto value = reader->currentValue(found->bar);
    ASSERT_TRUE(minimum && maximum && value);
    EXPECT_LT(*minimum, *maximum);
    EXPECT_GE(*value, *minimum);
    EXPECT_LE(*value, *maximum);
    auto position = reader->position(found->element);
    auto size = reader->size(found->element);
    ASSERT_TRUE(position && size);
    EXPECT_TRUE(Rect(*position, *size).contains(probe))
        << position->x << "," << position->y << " " << size->width << "x" << size->height;
    // Found again through new handles: the same element.
    auto again = findScrollable();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->element, found->element);
    EXPECT_EQ(reader->hash(again->element), reader->hash(found->element));
    EXPECT_NE(again->bar, found->element);

    FakeInput input;
    input.move(int(probe.x), int(probe.y));
    for (int i = 0; i < 5; ++i) input.click(5);
    // A browser under load can drop the first wheel turns while it still lays the page out:
    // one more turn each second until the value moves.
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    EXPECT_TRUE(waitUntil(
        [&] {
            auto now = reader->currentValue(found->bar);
            if (now && *now > *value) return true;
            if (sinceTurn.elapsed() > 1000) {
                input.click(5);
                sinceTurn.restart();
            }
            return false;
        },
        20000))
        << "the scroll value did not follow the wheel";
}

}  // namespace
}  // namespace tarnix::platform

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
