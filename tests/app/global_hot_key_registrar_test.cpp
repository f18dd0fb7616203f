#include "app/global_hot_key_registrar.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

class FakeGrabber final : public platform::GlobalHotKeyGrabber {
  public:
    std::function<void(uint32_t)> onPressed;
    std::vector<uint32_t> grabbedIDs;
    std::vector<Handle> ungrabbed;
    int32_t refuseWith = 0;
    std::expected<Handle, int32_t> grab(uint16_t, uint32_t, uint32_t id) override {
        if (refuseWith) return std::unexpected(refuseWith);
        grabbedIDs.push_back(id);
        return grabbedIDs.size();
    }
    void ungrab(Handle handle) override { ungrabbed.push_back(handle); }
    void setOnPressed(std::function<void(uint32_t)> callback) override { onPressed = std::move(callback); }
};

struct Fixture {
    FakeGrabber* grabber;
    GlobalHotKeyRegistrar registrar;
    std::vector<HotKeyAction> pressed;
    Fixture() : Fixture(std::make_unique<FakeGrabber>()) {}
    explicit Fixture(std::unique_ptr<FakeGrabber> g) : grabber(g.get()), registrar(std::move(g)) {}
};

TEST(GlobalHotKeyRegistrar, RegistersUnderTheActionsIdAndUnregistersItsHandle) {
    Fixture f;
    auto token = f.registrar.registerShortcut(defaultShortcut(HotKeyAction::fullScreenCapture),
                                              HotKeyAction::fullScreenCapture);
    ASSERT_TRUE(token);
    EXPECT_EQ(f.grabber->grabbedIDs, std::vector<uint32_t>{5});
    f.registrar.unregisterShortcut(*token);
    f.registrar.unregisterShortcut(HotKeyRegistrationToken{});
    EXPECT_EQ(f.grabber->ungrabbed, std::vector<platform::GlobalHotKeyGrabber::Handle>{*token->handle});
}

TEST(GlobalHotKeyRegistrar, RefusalReturnsThePlatformStatus) {
    Fixture f;
    f.grabber->refuseWith = platform::GlobalHotKeyGrabber::kStatusAccessDenied;
    auto token = f.registrar.registerShortcut(defaultShortcut(HotKeyAction::capture), HotKeyAction::capture);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), 10);
}

TEST(GlobalHotKeyRegistrar, PressesMapIdsToActionsAndSwallowUnknownOnes) {
    Fixture f;
    f.grabber->onPressed(1);  // no callback yet: consumed
    f.registrar.setOnHotKeyPressed([&](HotKeyAction a) { f.pressed.push_back(a); });
    for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 0u, 6u}) f.grabber->onPressed(id);
    EXPECT_EQ(f.pressed,
              (std::vector{HotKeyAction::capture, HotKeyAction::restoreMostRecentlyHiddenPinnedImage,
                           HotKeyAction::teachingPen, HotKeyAction::recognizeText,
                           HotKeyAction::fullScreenCapture}));
}

}  // namespace
}  // namespace tarnix
