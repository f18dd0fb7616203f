#pragma once
// Reports the outcome of a text or QR-code recognition: an optional short success sound and
// a small card that floats above everything on the screen that held the selection, says what
// happened in the interface language, and fades out 3 seconds after it appeared. A QR code
// holding a web address gives the card an "Open Link" button and shows the address's host, so
// the user sees where the button leads. The card never takes focus nor activates the
// application; without a link it lets every click through.
//
// At most one card is on screen: each presentation removes the previous card at once. The
// pending fade and the Open Link action hold the controller and the card weakly. Main thread
// only; nothing blocks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/geometry.h"
#include "platform/core/screen.h"
#include "platform/ui/sound_player.h"
#include "platform/ui/window.h"
#include "recognition/ocr_result_kind.h"
#include "recognition/ocr_result_presenting.h"
#include "settings/app_language.h"

namespace tarnix {

class OCRResultPresentationController final : public OCRResultPresenting {
  public:
    // The texts of one card.
    struct Copy {
        std::string title;
        std::optional<std::string> detail;
        std::string accessibilityLabel;
        std::optional<std::string> openLinkTitle;
        friend bool operator==(const Copy&, const Copy&) = default;
    };

    using LanguageProvider = std::function<AppLanguage()>;
    using SuccessSoundPlayer = std::function<void()>;
    using OpenURLHandler = std::function<void(const std::string& address)>;
    using ScreenProvider = std::function<std::vector<platform::Screen>()>;
    using DelayedScheduler = std::function<void(std::chrono::milliseconds, platform::WorkItem)>;

    static constexpr std::chrono::milliseconds kLifetime{3000};
    static constexpr double kFadeDuration = 0.35;                 // seconds
    static constexpr std::chrono::milliseconds kFadeDelay{2650};  // lifetime minus the fade
    static constexpr double kBottomOffset = 100;
    static constexpr const char* kIdentifier = "tarnix.ocr-copy-success";

    // Without a sound player the built-in sound (resource "notification") is loaded; when it
    // is missing nothing sounds. The opener defaults to the desktop's browser, web addresses
    // only. The screen list and the scheduler are the platform's unless a test replaces them.
    explicit OCRResultPresentationController(LanguageProvider languageProvider,
                                             SuccessSoundPlayer successSoundPlayer = {},
                                             OpenURLHandler openURLHandler = defaultOpenURL,
                                             ScreenProvider screenProvider = platform::Screen::screens,
                                             DelayedScheduler scheduler = platform::mainQueueAsyncAfter);
    ~OCRResultPresentationController() override;
    OCRResultPresentationController(const OCRResultPresentationController&) = delete;
    OCRResultPresentationController& operator=(const OCRResultPresentationController&) = delete;

    void presentTextSuccess(bool playsSound, bool showsNotification,
                            const platform::Rect& selectionRect) override;
    void presentQRCodeSuccess(std::string_view payload, bool playsSound, bool showsNotification,
                              const platform::Rect& selectionRect) override;
    void present(OCRResultKind kind, const std::optional<OCRResultLink>& link,
                 const platform::Rect& selectionRect) override;

    // An http or https address with a host, after trimming white space at both ends; nothing
    // for any other scheme, a missing host, or white space or control characters inside.
    static std::optional<OCRResultLink> detectLink(std::string_view payload);
    static Copy copy(OCRResultKind kind, AppLanguage language);
    // The texts of a card with a link: the detail line is the link's host.
    static Copy copy(OCRResultKind kind, AppLanguage language, const std::optional<OCRResultLink>& link);
    // The index of the screen whose frame shares the largest area with the selection; ties
    // and a selection outside every screen go to the earlier screen. Nothing without screens.
    static std::optional<size_t> screenIndex(const std::vector<platform::Screen>& screens,
                                             const platform::Rect& selectionRect);
    static platform::Size cardSize(AppLanguage language);
    // Centred horizontally in the area, its lower edge 100 points above the area's bottom.
    static platform::Rect cardFrame(const platform::Rect& area, AppLanguage language);

    // The card on screen, if any.
    platform::Window* panel() const { return panel_.get(); }
    static void defaultOpenURL(const std::string& address);

  private:
    void playSuccessSound();
    platform::Rect cardArea(const platform::Rect& selectionRect) const;
    void openLink(const std::string& address);
    void scheduleFade(const std::shared_ptr<platform::Window>& card);

    std::shared_ptr<platform::Window> panel_;
    std::optional<platform::WorkItem> fadeWorkItem_;
    LanguageProvider languageProvider_;
    SuccessSoundPlayer successSoundPlayer_;
    OpenURLHandler openURLHandler_;
    std::unique_ptr<platform::SoundPlayer> successSound_;
    ScreenProvider screenProvider_;
    DelayedScheduler scheduler_;
    std::shared_ptr<OCRResultPresentationController*> self_;
};

}  // namespace tarnix
