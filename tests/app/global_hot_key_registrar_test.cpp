/*
 * Checks how shortcuts become key grabs and how grabbed presses become actions again, with a
 * grabber that works in memory. Registering runs from registerShortcut() through grab() to a token
 * that holds the handle, and unregistering hands that handle back. A press takes the other way,
 * through the grabber's queue to the callback set with setOnHotKeyPressed(), so a test must run
 * processEvents() before it can see the action. One test uses the real grabber to cover a missing
 * display.
 */
#include "app/global_hot_key_registrar.h"

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

// Grabs in memory; a press goes through the grabber's own queued delivery, as on X11.
class FakeGrabber final : public platform::GlobalHotKeyGrabber {
  public:
    std::vector<uint32_t> grabbedIDs;
    std::vector<uint16_t> grabbedKeys;
    std::vector<Handle> ungrabbed;
    // Zero accepts grabs; any other value is returned as the error, before anything is recorded.
    int32_t refuseWith = 0;
    std::expected<Handle, int32_t> grab(uint16_t key, uint32_t, uint32_t id) override {
        if (refuseWith) return std::unexpected(refuseWith);
        grabbedIDs.push_back(id);
        grabbedKeys.push_back(key);
        // The handle is the number of grabs so far, so the first is 1 and no two grabs share one.
        return grabbedIDs.size();
    }
    void ungrab(Handle handle) override { ungrabbed.push_back(handle); }
    void press(uint32_t id) { deliverPressLater(id); }
};

struct Fixture {
    // Owned by the registrar; this pointer dangles once the registrar is reset.
    FakeGrabber* grabber;
    std::unique_ptr<GlobalHotKeyRegistrar> registrar;
    std::vector<HotKeyAction> pressed;
    Fixture() : grabber(new FakeGrabber) {
        test::ensureApplication();
        registrar = std::make_unique<GlobalHotKeyRegistrar>(std::unique_ptr<FakeGrabber>(grabber));
    }
};

TEST(GlobalHotKeyRegistrar, RegistersUnderTheActionsIdAndUnregistersItsHandle) {
    Fixture f;
    auto token = f.registrar->registerShortcut(defaultShortcut(HotKeyAction::fullScreenCapture),
                                               HotKeyAction::fullScreenCapture);
    ASSERT_TRUE(token);
    // The id handed to the grabber is the action's own number, the same 5 that a press later maps
    // back to fullScreenCapture.
    EXPECT_EQ(f.grabber->grabbedIDs, std::vector<uint32_t>{5});
    f.registrar->unregisterShortcut(*token);
    // An empty token holds no handle, so it must not reach ungrab(): the list below has one entry,
    // not two.
    f.registrar->unregisterShortcut(HotKeyRegistrationToken{});
    EXPECT_EQ(f.grabber->ungrabbed, std::vector<platform::GlobalHotKeyGrabber::Handle>{*token->handle});
}

TEST(GlobalHotKeyRegistrar, RefusalReturnsThePlatformStatus) {
    Fixture f;
    f.grabber->refuseWith = platform::GlobalHotKeyGrabber::kStatusAccessDenied;
    auto token = f.registrar->registerShortcut(defaultShortcut(HotKeyAction::capture), HotKeyAction::capture);
    ASSERT_FALSE(token);
    // The literal pins the numeric value of the status, which the constant alone would not.
    EXPECT_EQ(token.error(), 10);
}

TEST(GlobalHotKeyRegistrar, KeyCodesOutsideTheKeyTableAreRefusedBeforeAnythingIsGrabbed) {
    // 65554 would narrow to 18 (the key "1") in 16 bits; 200 fits but names no key.
    for (uint32_t keyCode : {65554u, 65535u, 200u}) {
        // A new fixture for each code, so an empty grabbedKeys proves that this very code was
        // stopped before the grab.
        Fixture f;
        auto token = f.registrar->registerShortcut({keyCode, 256 | 512 | 2048 | 4096}, HotKeyAction::capture);
        ASSERT_FALSE(token) << keyCode;
        EXPECT_EQ(token.error(), platform::GlobalHotKeyGrabber::kStatusNoKeyCode) << keyCode;
        EXPECT_TRUE(f.grabber->grabbedKeys.empty()) << keyCode;
    }
    // The counterpart: a key from the table passes and arrives at the grabber unchanged.
    Fixture f;
    ASSERT_TRUE(f.registrar->registerShortcut({platform::vk::One, 256}, HotKeyAction::capture));
    EXPECT_EQ(f.grabber->grabbedKeys, std::vector<uint16_t>{platform::vk::One});
}

TEST(GlobalHotKeyRegistrar, WithoutAnXDisplayRegistrationFails) {
    test::ensureApplication();  // the offscreen platform: no X connection
    GlobalHotKeyRegistrar registrar(platform::GlobalHotKeyGrabber::create());
    auto token = registrar.registerShortcut(defaultShortcut(HotKeyAction::capture), HotKeyAction::capture);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), platform::GlobalHotKeyGrabber::kStatusNoDisplay);
}

TEST(GlobalHotKeyRegistrar, PressesMapIdsToActionsOnALaterTurnAndSwallowUnknownOnes) {
    Fixture f;
    // This press must not be kept for the callback set below, or capture would appear twice in the
    // result.
    f.grabber->press(1);  // no callback yet: consumed
    test::processEvents();
    f.registrar->setOnHotKeyPressed([&](HotKeyAction a) { f.pressed.push_back(a); });
    // Ids 1 to 5 name the five actions in order; 0 and 6 lie just outside the range and must
    // vanish without a call.
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 0u, 6u}) f.grabber->press(id);
    EXPECT_TRUE(f.pressed.empty()) << "never inside the platform's event dispatch";
    test::processEvents();
    EXPECT_EQ(f.pressed,
              (std::vector{HotKeyAction::capture, HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
                           HotKeyAction::teachingPen, HotKeyAction::recognizeText,
                           HotKeyAction::fullScreenCapture}));
}

TEST(GlobalHotKeyRegistrar, APressQueuedJustBeforeDestructionReachesNobody) {
    Fixture f;
    f.registrar->setOnHotKeyPressed([&](HotKeyAction a) { f.pressed.push_back(a); });
    f.grabber->press(1);
    // The press is still queued at this point, so the delivery that runs next has to notice that
    // its receiver is gone.
    f.registrar.reset();  // also destroys the grabber
    test::processEvents();
    EXPECT_TRUE(f.pressed.empty());
}

}  // namespace
}  // namespace tarnix
