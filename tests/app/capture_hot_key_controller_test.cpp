/*
 * Drives the hot-key controller against an in-memory settings store and a fake registrar, from
 * registration at creation through changes, retries and resets to the pause during a capture
 * session. Creation reads what the store and registrar hold at that moment, so stored shortcuts
 * and start-up refusals are set before make(), while failures meant for a later change are set
 * after it. The tests then compare the controller's answers with the registrar's grabs and the
 * saved settings, which have to agree even after a failed change. Handlers run from the event
 * loop, so a press takes effect only once processEvents has run.
 */
#include "app/capture_hot_key_controller.h"

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "platform/x11/key_codes.h"

namespace tarnix {
namespace {

using test::FakeRegistrar;
using test::MemorySettingsStore;
namespace vk = platform::vk;
namespace mask = platform::hotkey_mask;

constexpr HotKeyAction kCapture = HotKeyAction::capture;
constexpr HotKeyAction kFullScreen = HotKeyAction::fullScreenCapture;
constexpr HotKeyAction kText = HotKeyAction::recognizeText;
constexpr HotKeyAction kPen = HotKeyAction::teachingPen;
constexpr HotKeyAction kRestore = HotKeyAction::restoreMostRecentlyHiddenPinnedImage;

HotKeySettings key(uint32_t code, uint32_t modifiers) {
    return {code, modifiers};
}

// A US layout for the keys the tests use.
std::optional<std::string> usCharacters(uint32_t keyCode) {
    static const std::map<uint32_t, std::string> table = {{vk::S, "s"},    {vk::Z, "z"},   {vk::Grave, "`"},
                                                          {vk::One, "1"},  {vk::Two, "2"}, {vk::Three, "3"},
                                                          {vk::Nine, "9"}, {vk::K, "k"},   {vk::Seven, "7"}};
    // A key outside the table has no character. Escape is one of these, so its conflict with the
    // toolbar has to be found without a character.
    auto it = table.find(keyCode);
    return it == table.end() ? std::nullopt : std::optional(it->second);
}

class CaptureHotKeyControllerTest : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureApplication(); }

    CaptureHotKeyController& make() {
        // The store and registrar stay under the test's control after this, so a test can make a
        // later save or grab fail.
        controller = std::make_unique<CaptureHotKeyController>(
            store, registrar, handlers(), [this](const HotKeySettings& s) { feedback.push_back(s); },
            usCharacters);
        // Connected after construction, so stateChanges counts only what happens once the
        // controller exists.
        controller->onStateChange = [this] { ++stateChanges; };
        return *controller;
    }

    CaptureHotKeyController::Handlers handlers() {
        CaptureHotKeyController::Handlers result;
        for (HotKeyAction action : allHotKeyActions) {
            // The action is captured by value because the loop variable is gone by the time a
            // handler runs.
            result[action] = [this, action] { handled.push_back(action); };
        }
        return result;
    }

    // Members are destroyed in reverse order, so the controller goes before the store and
    // registrar it works with.
    MemorySettingsStore store;
    FakeRegistrar registrar;
    std::unique_ptr<CaptureHotKeyController> controller;
    std::vector<HotKeySettings> feedback;
    std::vector<HotKeyAction> handled;
    int stateChanges = 0;
};

TEST_F(CaptureHotKeyControllerTest, RegistersTheFiveDefaultsAtCreation) {
    auto& c = make();
    for (HotKeyAction action : allHotKeyActions) {
        EXPECT_TRUE(c.isRegistered(action)) << toRaw(action);
        EXPECT_EQ(registrar.activeShortcut(action), defaultShortcut(action));
    }
    EXPECT_TRUE(c.errors().empty());
    EXPECT_EQ(stateChanges, 0);
}

TEST_F(CaptureHotKeyControllerTest, StoredShortcutRegistersFirstAndWinsOverADefault) {
    // Command+Grave is also the default of the capture action, so the two actions compete for one
    // combination. Stored shortcuts register ahead of defaults, which gives it to the teaching
    // pen.
    store.settings.hotkeys["teachingPen"] = key(vk::Grave, mask::command);
    auto& c = make();
    EXPECT_EQ(c.registrationOrder().front(), kPen);
    EXPECT_EQ(registrar.registerCalls.front(), kPen);
    EXPECT_TRUE(c.isRegistered(kPen));
    EXPECT_FALSE(c.isRegistered(kCapture));
    // The fake registrar would accept the same combination twice, so this error comes from the
    // controller's own check.
    EXPECT_EQ(c.errors().at(kCapture), HotKeyConfigurationError::duplicate());
}

TEST_F(CaptureHotKeyControllerTest, DisabledActionsAreNotRegisteredAndUnknownNamesIgnored) {
    store.settings.disabledHotkeys = {"recognizeText", "noSuchAction"};
    auto& c = make();
    EXPECT_EQ(c.disabledActions(), std::set{kText});
    EXPECT_FALSE(c.isRegistered(kText));
    EXPECT_TRUE(c.isRegistered(kCapture));
}

TEST_F(CaptureHotKeyControllerTest, RefusedGrabIsRecordedWithoutBreakingTheOthers) {
    registrar.refused.push_back({defaultShortcut(kCapture), 10});
    auto& c = make();
    EXPECT_FALSE(c.isRegistered(kCapture));
    // The registrar's status is carried unchanged in the error, and retrying later depends on it.
    EXPECT_EQ(c.errors().at(kCapture), HotKeyConfigurationError::registrationFailed(10));
    for (HotKeyAction action : {kFullScreen, kText, kPen, kRestore}) EXPECT_TRUE(c.isRegistered(action));
}

// A combination another client held at start is grabbed again once it is free; refusals of
// another kind are not retried.
TEST_F(CaptureHotKeyControllerTest, TakenShortcutIsRetried) {
    // The two refusals differ only in status: 10 counts as taken by another client and is tried
    // again, -9870 is not.
    registrar.refused = {{defaultShortcut(kCapture), 10}, {defaultShortcut(kText), -9870}};
    store.settings.disabledHotkeys = {"teachingPen"};
    // The pen is disabled, so its refusal must not count as a taken shortcut; otherwise
    // hasTakenShortcuts would stay true after the capture key is free.
    registrar.refused.push_back({defaultShortcut(kPen), 10});
    auto& c = make();
    EXPECT_TRUE(c.hasTakenShortcuts());
    c.retryTakenShortcuts();  // still held
    EXPECT_TRUE(c.hasTakenShortcuts());
    // A retry that gains nothing is silent, so repeated retries do not disturb the observer.
    EXPECT_EQ(stateChanges, 0);

    registrar.refused.erase(registrar.refused.begin());  // the capture key is free now
    // Drops the calls from creation and from the failed retry, so the next check shows exactly
    // what the second retry attempted.
    registrar.registerCalls.clear();
    c.retryTakenShortcuts();
    EXPECT_EQ(registrar.registerCalls, std::vector{kCapture});
    EXPECT_TRUE(c.isRegistered(kCapture));
    EXPECT_FALSE(c.errors().contains(kCapture));
    EXPECT_FALSE(c.hasTakenShortcuts());
    EXPECT_EQ(c.errors().at(kText), HotKeyConfigurationError::registrationFailed(-9870));
    EXPECT_FALSE(c.isRegistered(kPen));
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(CaptureHotKeyControllerTest, PressShowsFeedbackThenRunsTheHandlerOnALaterTurn) {
    make();
    // Calls the function the controller gave the registrar, as a real key press would. It only
    // queues the work, so no handler has run when it returns.
    registrar.callback(kText);
    EXPECT_TRUE(handled.empty());
    test::processEvents();
    ASSERT_EQ(handled, std::vector{kText});
    ASSERT_EQ(feedback, std::vector{defaultShortcut(kText)});
}

TEST_F(CaptureHotKeyControllerTest, PressAfterTheControllerIsGoneDoesNothing) {
    make();
    auto callback = registrar.callback;
    // The press is queued while the controller lives, but the loop runs only after it is
    // destroyed. The queued work therefore has to detect that its controller is gone.
    callback(kCapture);
    controller.reset();
    test::processEvents();
    EXPECT_TRUE(handled.empty());
}

struct RefusalCase {
    // Becomes part of the generated test name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    HotKeySettings shortcut;
    HotKeyConfigurationError expected;
};

class UpdateRefusalTest : public CaptureHotKeyControllerTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdateRefusalTest, RefusesWithoutTouchingState) {
    auto& c = make();
    // The copy includes the handles. A grab that was released and made again would get a higher
    // handle, so equality shows that no grab was touched, even briefly.
    const auto before = registrar.active;
    auto result = c.updateShortcut(GetParam().shortcut, kCapture);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().expected);
    EXPECT_EQ(registrar.active, before);
    EXPECT_EQ(store.saveCount, 0);
    EXPECT_EQ(stateChanges, 0);
}

// The toolbar check comes before the modifier check: plain S has no modifier either, yet it
// reports the rectangle conflict, while plain K, which no toolbar command uses, reports the
// missing modifier. Shift does not set S apart from the tool key, but it does turn Command+Z from
// undo into redo.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRefusalTest,
    ::testing::Values(
        RefusalCase{"Escape", key(vk::Escape, mask::command | mask::shift),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::cancel)},
        RefusalCase{"CommandS", key(vk::S, mask::command),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::save)},
        RefusalCase{"CommandZ", key(vk::Z, mask::command),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::undo)},
        RefusalCase{"ShiftCommandZ", key(vk::Z, mask::command | mask::shift),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::redo)},
        RefusalCase{"S", key(vk::S, 0),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::rectangle)},
        RefusalCase{"ShiftS", key(vk::S, mask::shift),
                    HotKeyConfigurationError::fixedToolbarConflict(FixedToolbarShortcut::rectangle)},
        RefusalCase{"K", key(vk::K, 0), HotKeyConfigurationError::missingModifier()},
        RefusalCase{"CommandOneOfRestore", key(vk::One, mask::command),
                    HotKeyConfigurationError::configurableConflict(kRestore)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CaptureHotKeyControllerTest, ControlSPassesTheToolbarCheck) {
    auto& c = make();
    // The toolbar claims S alone, with Shift and with Command, but not with Control, and Control
    // is enough as a modifier.
    EXPECT_TRUE(c.updateShortcut(key(vk::S, mask::control), kCapture));
    EXPECT_EQ(registrar.activeShortcut(kCapture), key(vk::S, mask::control));
}

TEST_F(CaptureHotKeyControllerTest, ReplacingAnotherActionDisablesAndSavesIt) {
    auto& c = make();
    const HotKeySettings commandOne = key(vk::One, mask::command);
    // Taking a combination from another action needs that action named as the third argument.
    // Without it, or with the wrong action, the update is refused and the error names the real
    // holder.
    ASSERT_EQ(c.updateShortcut(commandOne, kFullScreen).error(),
              HotKeyConfigurationError::configurableConflict(kRestore));
    ASSERT_EQ(c.updateShortcut(commandOne, kFullScreen, kCapture).error(),
              HotKeyConfigurationError::configurableConflict(kRestore));
    // Nobody holds this combination, as the capture action is on Command+Grave. Naming an action
    // to replace that is not in conflict is refused too, so an outdated confirmation cannot
    // disable it.
    ASSERT_EQ(c.updateShortcut(key(vk::Nine, mask::command | mask::option), kFullScreen, kCapture).error(),
              HotKeyConfigurationError::configurableConflict(kCapture));

    ASSERT_TRUE(c.updateShortcut(commandOne, kFullScreen, kRestore));
    EXPECT_TRUE(c.disabledActions().contains(kRestore));
    EXPECT_FALSE(c.isRegistered(kRestore));
    EXPECT_EQ(registrar.activeShortcut(kFullScreen), commandOne);
    EXPECT_TRUE(store.settings.disabledHotkeys.contains("restoreMostRecentlyHiddenPinnedImage"));
    // The replaced action is saved as disabled and without a shortcut, so the combination is
    // stored for one action only.
    EXPECT_FALSE(store.settings.hotkeys.contains("restoreMostRecentlyHiddenPinnedImage"));
    EXPECT_EQ(store.settings.hotkeys.at("fullScreenCapture"), commandOne);
    EXPECT_EQ(store.settings.hotkeys.at("capture"), defaultShortcut(kCapture));  // defaults are written out
    // Two actions changed, but the observer is told once.
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(CaptureHotKeyControllerTest, DisabledActionsShortcutIsNoConflict) {
    // The disabled action would otherwise hold Command+1 by default; only enabled actions take
    // part in the conflict check.
    store.settings.disabledHotkeys = {"restoreMostRecentlyHiddenPinnedImage"};
    auto& c = make();
    EXPECT_TRUE(c.updateShortcut(key(vk::One, mask::command), kFullScreen));
}

TEST_F(CaptureHotKeyControllerTest, SameShortcutAgainSucceedsSilently) {
    auto& c = make();
    // Asking for the shortcut an action already has ends early, without a conflict with itself, a
    // save or a notice.
    EXPECT_TRUE(c.updateShortcut(defaultShortcut(kText), kText));
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(store.saveCount, 0);
}

TEST_F(CaptureHotKeyControllerTest, RefusedRegistrationDuringUpdateRollsBack) {
    auto& c = make();
    const HotKeySettings taken = key(vk::Seven, mask::command);
    // Added after creation, so only the new combination is refused and the old one can be grabbed
    // again.
    registrar.refused.push_back({taken, 10});
    auto result = c.updateShortcut(taken, kCapture);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HotKeyConfigurationError::registrationFailed(10));
    EXPECT_EQ(registrar.activeShortcut(kCapture), defaultShortcut(kCapture));
    // The failure goes back to the caller and is not kept in errors(), because the action works
    // again with its old shortcut.
    EXPECT_TRUE(c.errors().empty());
    // The observer is told even though the update failed and the old state is back.
    EXPECT_EQ(stateChanges, 1);
}

TEST_F(CaptureHotKeyControllerTest, FailedSaveDuringUpdateKeepsThePreviousShortcut) {
    auto& c = make();
    store.failSaves = true;
    auto result = c.updateShortcut(key(vk::Seven, mask::command), kCapture);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), HotKeyConfigurationError::persistenceFailed());
    EXPECT_EQ(c.shortcut(kCapture), defaultShortcut(kCapture));
    EXPECT_EQ(registrar.activeShortcut(kCapture), defaultShortcut(kCapture));
    // A sixth entry would mean that the grab for the new combination was left behind when the save
    // failed.
    EXPECT_EQ(registrar.active.size(), 5u);
}

TEST_F(CaptureHotKeyControllerTest, DisablingFreesACombinationForAnActionThatLostIt) {
    store.settings.hotkeys["teachingPen"] = key(vk::Grave, mask::command);
    auto& c = make();
    ASSERT_FALSE(c.isRegistered(kCapture));
    // Disabling the holder makes the controller try again for the action that lost the combination
    // at creation, and its duplicate error goes away once it is registered.
    ASSERT_TRUE(c.disableShortcut(kPen));
    EXPECT_TRUE(c.isRegistered(kCapture));
    EXPECT_FALSE(c.isRegistered(kPen));
    EXPECT_FALSE(c.errors().contains(kCapture));
    const int saves = store.saveCount;
    EXPECT_TRUE(c.disableShortcut(kPen));  // already disabled: no save
    EXPECT_EQ(store.saveCount, saves);
}

TEST_F(CaptureHotKeyControllerTest, FailedSaveWhileDisablingRestoresTheRegistration) {
    auto& c = make();
    store.failSaves = true;
    EXPECT_EQ(c.disableShortcut(kText).error(), HotKeyConfigurationError::persistenceFailed());
    EXPECT_TRUE(c.isRegistered(kText));
    EXPECT_FALSE(c.disabledActions().contains(kText));
    // Unlike the refused registration in an update, this failure is also kept in errors(),
    // although the shortcut is registered again.
    EXPECT_EQ(c.errors().at(kText), HotKeyConfigurationError::persistenceFailed());
}

TEST_F(CaptureHotKeyControllerTest, CaptureSessionSuspendsTheRestoreKeyAndRefusesChanges) {
    auto& c = make();
    const HotKeySettings commandOne = key(vk::One, mask::command);
    ASSERT_TRUE(c.isRegisteredShortcut(commandOne));
    // Only the grab is paused: the restore action keeps its shortcut and comes back when the
    // session ends.
    c.setCaptureSessionActive(true);
    EXPECT_FALSE(c.isRegistered(kRestore));
    EXPECT_FALSE(c.isRegisteredShortcut(commandOne));
    // Command+7 is free, so the running session is the only reason for this refusal.
    EXPECT_EQ(c.updateShortcut(key(vk::Seven, mask::command), kText).error(),
              HotKeyConfigurationError::captureInProgress());
    EXPECT_EQ(c.disableShortcut(kText).error(), HotKeyConfigurationError::captureInProgress());
    EXPECT_EQ(c.resetToDefaults().error(), HotKeyConfigurationError::captureInProgress());
    c.setCaptureSessionActive(false);
    EXPECT_TRUE(c.isRegistered(kRestore));
    // One notice for the start of the session and one for its end; the three refused changes in
    // between add none.
    EXPECT_EQ(stateChanges, 2);
    c.setCaptureSessionActive(false);  // unchanged: nothing told
    EXPECT_EQ(stateChanges, 2);
}

TEST_F(CaptureHotKeyControllerTest, ResetRestoresDefaultsOrRollsBack) {
    store.settings.hotkeys["capture"] = key(vk::Seven, mask::command);
    store.settings.disabledHotkeys = {"teachingPen"};
    auto& c = make();

    // Set after creation, so the text action is registered at first and the refusal meets the
    // reset when it grabs the defaults anew.
    registrar.refused.push_back({defaultShortcut(kText), 10});
    EXPECT_EQ(c.resetToDefaults().error(), HotKeyConfigurationError::registrationFailed(10));
    // One refused default undoes the whole reset: the custom shortcut returns and the pen stays
    // disabled.
    EXPECT_EQ(c.shortcut(kCapture), key(vk::Seven, mask::command));
    EXPECT_TRUE(c.disabledActions().contains(kPen));

    registrar.refused.clear();
    ASSERT_TRUE(c.resetToDefaults());
    EXPECT_TRUE(c.disabledActions().empty());
    EXPECT_TRUE(c.errors().empty());
    for (HotKeyAction action : allHotKeyActions)
        EXPECT_EQ(registrar.activeShortcut(action), defaultShortcut(action));
    EXPECT_TRUE(store.settings.disabledHotkeys.empty());
    // A reset saves the defaults as explicit entries and does not just remove the stored ones.
    EXPECT_EQ(store.settings.hotkeys.at("capture"), defaultShortcut(kCapture));
}

}  // namespace
}  // namespace tarnix
