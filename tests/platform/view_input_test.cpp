// A view receives Qt's input as the system's event records: y-up locations, click counts,
// wheel deltas, modifier changes, input-method text, and draws its dirty rectangles; a window
// finds the view's keys through a local key monitor; image cursors keep their hot spots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "platform/ui/cursor.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "platform/x11/key_codes.h"

namespace tarnix::platform {
namespace {

// Makes the QApplication that widgets need, unless the process already has one; app then stays
// null and TearDown deletes nothing.
struct WidgetApplication : ::testing::Environment {
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and outlast SetUp.
        static int argc = 1;
        static char name[] = "view_input_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }
    QApplication* app = nullptr;
};
// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so it is not deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

// Turns the events a View passes on into short strings, so a test can compare a whole sequence at
// once, order included.
class RecordingView : public View {
  public:
    RecordingView() : View(Rect(0, 0, 400, 300)) {}
    std::vector<std::string> log;
    std::vector<Rect> drawn;
    std::string text, marked;
    uint64_t flags = 0;

  protected:
    void draw(GraphicsContext&, const Rect& dirty) override {
        // The separate rectangles come first and the one passed to draw is appended last, so two
        // dirty rectangles give three entries.
        drawn = rectsBeingDrawn();
        drawn.push_back(dirty);
    }
    void mouseDown(const MouseEvent& e) override { record("down", e); }
    void mouseDragged(const MouseEvent& e) override { record("drag", e); }
    void mouseUp(const MouseEvent& e) override { record("up", e); }
    void mouseMoved(const MouseEvent& e) override { record("move", e); }
    void rightMouseDown(const MouseEvent& e) override { record("right", e); }
    void scrollWheel(const ScrollWheelEvent& e) override {
        // Scaling by ten keeps one decimal of the delta in an integer: a delta of 1 is logged as
        // 10.
        log.push_back("wheel " + std::to_string(int(e.deltaY * 10)) +
                      (e.hasPreciseScrollingDeltas ? " precise" : ""));
    }
    void keyDown(const KeyEvent& e) override {
        log.push_back("key " + std::to_string(e.keyCode.value_or(0)));
    }
    void flagsChanged(uint64_t f) override { flags = f; }
    // Committed text accumulates, while marked text below is replaced by each update.
    void insertText(const std::string& t) override { text += t; }
    void setMarkedText(const std::string& t) override { marked = t; }

  private:
    void record(const char* what, const MouseEvent& e) {
        // A press at x 10, y 280 with a click count of one reads "down 10,280 x1".
        log.push_back(std::string(what) + " " + std::to_string(int(e.locationInWindow.x)) + "," +
                      std::to_string(int(e.locationInWindow.y)) + " x" + std::to_string(e.clickCount));
    }
};

// Delivers the event synchronously, so the log can be checked straight after. p is in Qt's y-down
// widget coordinates, and buttons is the state after the event: a press includes its button, a
// release does not.
void sendMouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(ViewInput, PointerEventsArriveYUpWithClickCounts) {
    RecordingView view;
    // Turned on for the first event below, a move with no button held.
    view.setAcceptsMouseMovedEvents(true);
    sendMouse(&view, QEvent::MouseMove, {10, 20}, Qt::NoButton, Qt::NoButton);
    sendMouse(&view, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    // A move with the left button held is reported as a drag.
    sendMouse(&view, QEvent::MouseMove, {30, 40}, Qt::NoButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
    // Counts as a first click again although a press came before: that one was at (10, 20), too
    // far away to form a double click.
    sendMouse(&view, QEvent::MouseButtonPress, {30, 40}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
    // Qt's double click is a second press like any other; its count comes from the counter.
    sendMouse(&view, QEvent::MouseButtonDblClick, {30, 40}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
    // The view is 300 high, so Qt's y of 20 becomes 280, 40 becomes 260 and 5 becomes 295. The
    // right press starts its own count at one.
    EXPECT_EQ(view.log, (std::vector<std::string>{"move 10,280 x0", "down 10,280 x1", "drag 30,260 x1",
                                                  "up 30,260 x1", "down 30,260 x1", "up 30,260 x1",
                                                  "down 30,260 x2", "right 5,295 x1"}));
}

TEST(ViewInput, WheelKeysModifiersAndInputMethodText) {
    RecordingView view;
    // Qt gives wheel angles in eighths of a degree, so 120 is one 15-degree notch, which arrives
    // as a delta of 1.
    QWheelEvent notch({10, 10}, {10, 10}, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &notch);
    // When a pixel delta is present it wins over the angle: -7 pixels are logged as -70 and marked
    // precise.
    QWheelEvent pixels({10, 10}, {10, 10}, QPoint(0, -7), QPoint(0, -56), Qt::NoButton, Qt::NoModifier,
                       Qt::ScrollUpdate, false);
    QApplication::sendEvent(&view, &pixels);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(&view, &escape);
    // The event's modifiers describe the state before the key went down, so the view has to add
    // Shift itself.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&view, &shift);
    EXPECT_EQ(view.flags, modifier_flag::shift);
    // On release the modifiers still contain Shift, and the view has to take it out to arrive at
    // zero.
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &shiftUp);
    EXPECT_EQ(view.flags, 0u);
    // The two Shift events left no key entry, since modifier keys go to flagsChanged instead of
    // keyDown.
    EXPECT_EQ(view.log, (std::vector<std::string>{"wheel 10", "wheel -70 precise", "key 53"}));
    view.setAcceptsInputMethod(true);
    QInputMethodEvent composing("ni", {});
    QApplication::sendEvent(&view, &composing);
    EXPECT_EQ(view.marked, "ni");
    QInputMethodEvent committed;
    committed.setCommitString("你");
    QApplication::sendEvent(&view, &committed);
    EXPECT_EQ(view.text, "你");
    // A commit also ends the composition: its preedit text is empty, which clears the marked text.
    EXPECT_EQ(view.marked, "");
}

TEST(ViewInput, DrawGetsTheDirtyRectanglesInViewCoordinates) {
    RecordingView view;
    QImage target(400, 300, QImage::Format_ARGB32_Premultiplied);
    // Declared after target so that it is destroyed first; a painter must not outlive its image.
    QPainter painter(&target);
    view.drawRects(painter, {Rect(0, 0, 10, 10), Rect(100, 200, 50, 20)});
    ASSERT_EQ(view.drawn.size(), 3u);
    EXPECT_EQ(view.drawn[1], Rect(100, 200, 50, 20));
    // The union reaches from the origin to x 100 + 50 and y 200 + 20.
    EXPECT_EQ(view.drawn[2], Rect(0, 0, 150, 220));  // the bounding rectangle
}

TEST(LocalKeyDownMonitor, SeesKeysBeforeTheViewAndNamesTheirWindow) {
    Window window(Rect(0, 0, 400, 300), WindowStyle{});
    auto owned = std::make_unique<RecordingView>();
    // Ownership moves to the window below, so this raw pointer is valid while the window keeps the
    // view.
    RecordingView* view = owned.get();
    window.setContentView(std::move(owned));
    EXPECT_EQ(view->window(), &window);
    window.makeKeyAndOrderFront();  // the view becomes the focus widget that keys go to
    QApplication::processEvents();
    Window* seenWindow = nullptr;
    LocalKeyDownMonitor monitor([&](const KeyEvent& e, Window* w) {
        seenWindow = w;
        // Returning true consumes the key and the view does not see it; any key but Escape goes on
        // to the view.
        return e.keyCode == vk::Escape;
    });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(view, &escape);
    EXPECT_EQ(seenWindow, &window);
    EXPECT_TRUE(view->log.empty());  // used by the monitor
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(view, &a);
    EXPECT_EQ(view->log.size(), 1u);  // passed on
}

TEST(Cursor, ImageCursorKeepsItsHotSpotInPoints) {
    QImage pixels(48, 48, QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(Qt::red);
    // 48 pixels shown as 24 points give a device pixel ratio of 2.
    const Image image(pixels, Size(24, 24));
    const Cursor cursor = Cursor::fromImage(image, Point(12, 6));
    EXPECT_TRUE(cursor.isImage());
    // The hot spot stays in points, as QCursor expects for a scaled pixmap; in pixels it would be
    // (24, 12).
    EXPECT_EQ(cursor.qcursor().hotSpot(), QPoint(12, 6));
    EXPECT_EQ(cursor.qcursor().pixmap().devicePixelRatio(), 2);
    // An image without pixels falls back to the arrow.
    EXPECT_EQ(Cursor::fromImage(Image(), Point()), Cursor(StandardCursor::arrow));
    RecordingView view;
    view.setCurrentCursor(Cursor(StandardCursor::crosshair));
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
}

TEST(Window, ConvertsBetweenWindowAndScreenSpace) {
    Window window(Rect(-300, 120, 400, 300), WindowStyle{});
    // The window's origin is added and the size kept: -300 + 10 is -290 and 120 + 20 is 140. The
    // negative origin stands for a screen left of the main one.
    EXPECT_EQ(window.convertRectToScreen(Rect(10, 20, 30, 40)), Rect(-290, 140, 30, 40));
    EXPECT_EQ(window.convertPointFromScreen(Point(0, 0)), Point(300, -120));
    EXPECT_FALSE(window.holdsKeyboardGrab());
}

// The reserve hands its kept native window to the next window of the same frame and style,
// takes it back without the old content view, and drops it for another frame or style.
TEST(WindowReserve, KeepsOneNativeWindowForTheNextWindowOfItsFrameAndStyle) {
    WindowStyle style;
    style.borderless = true;
    style.isOpaque = false;
    style.level = WindowLevel::overlay;
    const Rect frame(0, 0, 400, 300);
    auto reserve = std::make_shared<WindowReserve>();
    reserve->prepare(frame, style);
    ASSERT_TRUE(reserve->holdsWindow(frame, style));

    // Gives the window a new content view and returns the native host above it, with a QPointer
    // that turns null once the view is destroyed.
    auto hostOf = [](Window& window) {
        auto view = std::make_unique<RecordingView>();
        RecordingView* raw = view.get();
        window.setContentView(std::move(view));
        return std::pair<QWidget*, QPointer<QWidget>>(raw->parentWidget(), raw);
    };
    QWidget* firstHost = nullptr;
    QPointer<QWidget> firstView;
    {
        Window window(frame, style, reserve);
        EXPECT_FALSE(reserve->holdsWindow(frame, style));  // in use
        std::tie(firstHost, firstView) = hostOf(window);
        // Changed so that the next window can show that the reserve does not pass on a leftover
        // opacity.
        window.setAlphaValue(0.5);
        EXPECT_EQ(Window::fromWidget(firstHost), &window);
    }
    // Leaving the scope destroyed the window, which returned its host to the reserve but took the
    // view along.
    EXPECT_TRUE(firstView.isNull());  // the content view went with its window
    ASSERT_TRUE(reserve->holdsWindow(frame, style));
    {
        Window again(frame, style, reserve);
        auto [host, view] = hostOf(again);
        EXPECT_EQ(host, firstHost);  // the same native window, shown at full opacity again
        EXPECT_EQ(host->windowOpacity(), 1.0);
        EXPECT_EQ(Window::fromWidget(host), &again);
    }
    // Differs from style in its identifier alone, which is enough to make it another style.
    WindowStyle other = style;
    other.identifier = "another";
    {
        Window elsewhere(Rect(0, 0, 200, 100), style, reserve);
        EXPECT_FALSE(reserve->holdsWindow(frame, style));  // dropped, not handed over
        EXPECT_NE(hostOf(elsewhere).first, firstHost);
    }
    // On closing, the window of the new frame took the reserve's place.
    EXPECT_TRUE(reserve->holdsWindow(Rect(0, 0, 200, 100), style));
    EXPECT_FALSE(reserve->holdsWindow(Rect(0, 0, 200, 100), other));

    // A window that outlives its reserve simply closes.
    auto orphan = std::make_unique<Window>(frame, other, reserve);
    reserve.reset();
    orphan.reset();
}

// Paints every pixel it is asked for.
class FillingView : public View {
  public:
    FillingView() : View(Rect(0, 0, 1024, 768)) {}
    // Lets the test wait for a real paint instead of assuming that showing the window caused one.
    int frames = 0;

  protected:
    void draw(GraphicsContext& context, const Rect& dirty) override {
        context.setFillColor(Color(0.2, 0.4, 0.6, 1));
        context.fillRect(dirty);
        ++frames;
    }
};

// An idle reserve holds no pixels: the prepared store is not touched, and a store handed back
// after a frame gives its pages back once its keep time is over; the next window still paints.
TEST(WindowReserve, KeepsNoPixelsOfTheHiddenWindow) {
    WindowStyle style;
    style.borderless = true;
    style.isOpaque = false;
    style.level = WindowLevel::overlay;
    const Rect frame(0, 0, 1024, 768);
    // A short keep time lets the test see the pages released without a long wait.
    auto reserve = std::make_shared<WindowReserve>(std::chrono::milliseconds(20));
    reserve->prepare(frame, style);
    // A page at most: the address sanitizer's allocator fills the start of a new block.
    EXPECT_LE(reserve->keptPixelBytesResident(), 4096u);
    // The second round proves that a store whose pages were given back can be painted and released
    // again.
    for (int round = 0; round < 2; ++round) {
        {
            Window window(frame, style, reserve);
            auto view = std::make_unique<FillingView>();
            FillingView* raw = view.get();
            window.setContentView(std::move(view));
            window.orderFrontRegardless();
            QElapsedTimer shown;
            shown.start();
            // Painting arrives through the event loop, so the loop is run until a frame was drawn;
            // five seconds bound the wait if none comes.
            while (raw->frames == 0 && shown.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ASSERT_GT(raw->frames, 0) << "round " << round;
        }
        ASSERT_TRUE(reserve->holdsWindow(frame, style));
        // The full store is 1024 * 768 * 4 = 3145728 bytes, and more than half must still be
        // resident. This is read before the event loop runs again.
        EXPECT_GT(reserve->keptPixelBytesResident(), 1024u * 768u * 2) << "round " << round;
        QElapsedTimer waited;
        waited.start();
        while (reserve->keptPixelBytesResident() != 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(reserve->keptPixelBytesResident(), 0u) << "round " << round;
    }
    // A capture's start brings the pages in again, off the calling thread.
    reserve->prefaultKeptPixels();
    QElapsedTimer waited;
    waited.start();
    // Allows 8192 bytes, two pages of 4 KiB, to be missing from the full store. The pages come in
    // on another thread, so the loop polls the count while it handles events.
    while (reserve->keptPixelBytesResident() < 1024u * 768u * 4 - 8192 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(reserve->keptPixelBytesResident(), 1024u * 768u * 4 - 8192);
}

}  // namespace
}  // namespace tarnix::platform
