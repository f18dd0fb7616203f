// The overlay window: one completion, the order of delivery, the Escape paths, the keyboard
// monitor and the scrolling-capture terminal action.

#include "overlay/selection/selection_overlay_window.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include "overlay/core/pinned_image_window_command.h"
#include "overlay_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using platform::Rect;
using testing::drag;
using testing::key;
using testing::OverlayFixture;
using namespace platform::modifier_flag;

// Drives the overlay window through an OverlayFixture, which exposes the window, its view, a count
// of deliveries and the last result. A test acts on the window by calls, key events or a drag,
// then reads that count. Where delivery waits for a later turn, settle() must run before the count
// or the result means anything; where a test leaves it out, it checks that delivery came within
// the call. The table at the end checks the pinned-image shortcuts without a window.
TEST(SelectionOverlayWindow, OpensOverItsFrame) {
    OverlayFixture f(SelectionOverlayConfiguration::standard(), Rect(-200, 40, 900, 700));
    EXPECT_EQ(f.window->frame(), Rect(-200, 40, 900, 700));
    EXPECT_EQ(f.view->bounds(), Rect(0, 0, 900, 700));
}

TEST(SelectionOverlayWindow, CompletesOnceAndTearsTheViewDown) {
    OverlayFixture f;
    f.window->present();
    f.window->completeSelection(std::nullopt);
    // Carries a real result, unlike the first call, so an empty f.result at the end shows that the
    // first completion won.
    f.window->completeSelection(CaptureSelectionResult{});
    EXPECT_EQ(f.deliveries, 0);  // ordered out first, delivered on a later turn
    EXPECT_FALSE(f.window->isVisible());
    f.settle();
    EXPECT_EQ(f.deliveries, 1);
    EXPECT_FALSE(f.result);
    EXPECT_FALSE(f.view->selectionDidFinish);
}

TEST(SelectionOverlayWindow, PinIsDeliveredAtOnceWhileTheWindowIsStillUp) {
    OverlayFixture f;
    f.window->present();
    drag(*f.view, {100, 100}, {300, 200});
    f.view->finishSelection(CaptureCompletionAction::pin);
    // No settle() comes before this, so the count can only come from inside finishSelection().
    EXPECT_EQ(f.deliveries, 1);
    EXPECT_TRUE(f.window->isVisible());
}

TEST(SelectionOverlayWindow, CompletesBeforeOrderingOutWhenConfigured) {
    auto configuration = SelectionOverlayConfiguration::standard();
    configuration.completesBeforeOrderingOut = true;
    OverlayFixture f(configuration);
    f.window->present();
    f.window->completeSelection(std::nullopt);
    // The same call leaves the count at 0 under the standard configuration; here the flag brings
    // the delivery forward into the call itself.
    EXPECT_EQ(f.deliveries, 1);
    EXPECT_FALSE(f.window->isVisible());
}

TEST(SelectionOverlayWindow, DestroyedWindowDeliversNothingLater) {
    auto f = std::make_unique<OverlayFixture>();
    int deliveries = 0;
    // This replacement window has its own callback, so its deliveries go to the local counter and
    // not to the fixture's.
    f->window = std::make_unique<SelectionOverlayWindow>(SelectionOverlayConfiguration::standard(),
                                                         [&](auto) { ++deliveries; });
    f->window->completeSelection(std::nullopt);
    // The window goes while its delivery is still pending; settle() then gives that delivery the
    // chance to run, and it must not.
    f->window.reset();
    f->settle();
    EXPECT_EQ(deliveries, 0);
}

TEST(SelectionOverlayWindow, EscapeFinishesEditingInAnEditorsOverlay) {
    auto configuration = SelectionOverlayConfiguration::standard();
    configuration.showsFinishEditingButton = true;
    // The selection is locked from the start, so Escape needs no drag before it.
    configuration.initialLockedSelectionRect = Rect(10, 10, 100, 100);
    OverlayFixture f(configuration);
    f.window->keyDown(key(platform::vk::Escape, "\x1b"));
    f.settle();
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.result->action, CaptureCompletionAction::finishEditing);
}

TEST(SelectionOverlayWindow, TerminalActionIsSentOncePerCapturingPhase) {
    OverlayFixture f;
    int cancels = 0, finishes = 0;
    f.window->onScrollCaptureCancelRequested = [&] { ++cancels; };
    f.window->onScrollCaptureFinishRequested = [&] { ++finishes; };
    f.window->setScrollCapturePaused("ignored while inactive");
    EXPECT_FALSE(f.window->scrollCaptureOverlayState().isActive());
    f.window->setScrollCaptureCapturing();
    f.window->keyDown(key(platform::vk::Escape, "\x1b"));
    // Escape has used up the request of this phase, so Return sends nothing until capturing is set
    // again.
    f.window->keyDown(key(platform::vk::Return, "\r"));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(finishes, 0);
    f.window->setScrollCaptureCapturing();  // resumed: one new request may be sent
    f.window->keyDown(key(platform::vk::Return, "\r"));
    EXPECT_EQ(finishes, 1);
    f.window->closeAfterScrollCapture();
    EXPECT_FALSE(f.window->onScrollCaptureCancelRequested);
    EXPECT_FALSE(f.window->isVisible());
}

// The monitor sees keys of the application before their widget; keys for other windows pass.
TEST(SelectionOverlayWindow, KeyMonitorTakesOnlyItsOwnWindowsKeys) {
    OverlayFixture f;
    f.window->installEscapeKeyMonitor();
    f.window->present();
    QWidget other;
    other.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString("\x1b"));
    // sendEvent() runs at once and does not take ownership, so the same event object can serve for
    // both widgets.
    QApplication::sendEvent(&other, &escape);
    f.settle();
    EXPECT_FALSE(f.window->didCompleteSelection());
    QApplication::sendEvent(f.view, &escape);
    f.settle();
    EXPECT_TRUE(f.window->didCompleteSelection());
    EXPECT_EQ(f.deliveries, 1);
}

// One row of the table: characters and modifier flags go in, and an empty command means that the
// keys are no shortcut.
struct CommandCase {
    const char* name;
    std::string characters;
    uint64_t flags;
    std::optional<PinnedImageWindowCommand> command;
};

class PinnedImageCommandKeys : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PinnedImageCommandKeys, Classify) {
    // The key code is 0, so the result can rest only on the characters and the flags.
    platform::KeyEvent e = key(0, GetParam().characters, GetParam().flags);
    EXPECT_EQ(pinnedImageWindowCommand(e), GetParam().command);
}

// Shift changes the meaning letter by letter: with Command it turns W into closeAll but leaves R
// without a command, while Caps Lock does not get in the way of T. The row names become test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PinnedImageCommandKeys,
    ::testing::Values(CommandCase{"CommandR", "r", command, PinnedImageWindowCommand::resetSize},
                      CommandCase{"CommandShiftR", "R", command | shift, std::nullopt},
                      CommandCase{"CommandOptionR", "r", command | option, std::nullopt},
                      CommandCase{"CommandW", "w", command, PinnedImageWindowCommand::closeCurrent},
                      CommandCase{"CommandShiftW", "W", command | shift, PinnedImageWindowCommand::closeAll},
                      CommandCase{"CommandTWithCapsLock", "t", command | capsLock,
                                  PinnedImageWindowCommand::toggleAlwaysOnTop},
                      CommandCase{"PlainR", "r", 0, std::nullopt},
                      CommandCase{"ControlR", "r", control, std::nullopt},
                      CommandCase{"NoCharacters", "", command, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnix
