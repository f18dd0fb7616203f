/*
 * Turns a recognition outcome into a sound and a floating card, and takes the card down again by
 * fade or by click. The two success entries play the sound and hand on to present(), which removes
 * the previous card, builds the new window with its view and starts the fade timer. panel_ holds
 * the current card and fadeWorkItem_ the timer started for it, so a new presentation must deal
 * with both before it replaces them. Callbacks that run later reach the controller through a weak
 * pointer to self_, which expires with the controller.
 */
#include "recognition/ocr_result_presentation_controller.h"

#include <QUrl>
#include <algorithm>

#include "platform/ui/floating_panel.h"
#include "platform/ui/workspace.h"
#include "recognition/ocr_result_view.h"

namespace tarnix {

using platform::Rect;

namespace {

// ASCII blanks only. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so none of
// them can match and no character is cut in half.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's memory and lives no longer than it; text made of blanks
// alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

double intersectionArea(const Rect& a, const Rect& b) {
    const double width =
        std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    const double height =
        std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    // Both sides must be tested before multiplying: rectangles apart in both directions give, say,
    // -10 and -20, whose product would pass for an overlap of 200.
    return width > 0 && height > 0 ? width * height : 0;
}

// The union of the screens' visible frames; the zero rectangle without screens.
Rect screensVisibleFrameUnion(const std::vector<platform::Screen>& screens) {
    if (screens.empty()) return Rect();
    double minX = screens.front().visibleFrame.origin.x, minY = screens.front().visibleFrame.origin.y;
    double maxX = minX + screens.front().visibleFrame.size.width;
    double maxY = minY + screens.front().visibleFrame.size.height;
    for (const platform::Screen& screen : screens) {
        const Rect& f = screen.visibleFrame;
        minX = std::min(minX, f.origin.x);
        minY = std::min(minY, f.origin.y);
        maxX = std::max(maxX, f.origin.x + f.size.width);
        maxY = std::max(maxY, f.origin.y + f.size.height);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

std::string joined(const std::string& title, const std::optional<std::string>& detail) {
    return detail ? title + "\n" + *detail : title;
}

}  // namespace

// self_ is a shared cell holding the plain this pointer. Only the controller keeps it alive, so a
// callback's weak pointer fails to lock once the controller is gone. The cell is tied to this one
// address, which is why the class must not be copied.
OCRResultPresentationController::OCRResultPresentationController(LanguageProvider languageProvider,
                                                                 SuccessSoundPlayer successSoundPlayer,
                                                                 OpenURLHandler openURLHandler,
                                                                 ScreenProvider screenProvider,
                                                                 DelayedScheduler scheduler)
    : languageProvider_(std::move(languageProvider)),
      successSoundPlayer_(std::move(successSoundPlayer)),
      openURLHandler_(std::move(openURLHandler)),
      screenProvider_(std::move(screenProvider)),
      scheduler_(std::move(scheduler)),
      self_(std::make_shared<OCRResultPresentationController*>(this)) {
    // Tests the member, since the parameter of almost the same name has already been moved from.
    if (!successSoundPlayer_) successSound_ = platform::loadResourceSound("notification", "wav");
}

// Stops a fade that has not started; the completion of one already running finds self_ expired and
// leaves the controller alone.
OCRResultPresentationController::~OCRResultPresentationController() {
    if (fadeWorkItem_) fadeWorkItem_->cancel();
}

void OCRResultPresentationController::defaultOpenURL(const std::string& address) {
    platform::openURL(address);
}

void OCRResultPresentationController::presentTextSuccess(bool playsSound, bool showsNotification,
                                                         const Rect& selectionRect) {
    if (playsSound) playSuccessSound();
    if (showsNotification) present(OCRResultKind::text, std::nullopt, selectionRect);
}

// Sound and card are independent switches. The payload is searched for a link only when a card is
// shown; without a link the card still appears, with its ordinary detail line and no button.
void OCRResultPresentationController::presentQRCodeSuccess(std::string_view payload, bool playsSound,
                                                           bool showsNotification,
                                                           const Rect& selectionRect) {
    if (playsSound) playSuccessSound();
    if (showsNotification) present(OCRResultKind::qrCode, detectLink(payload), selectionRect);
}

void OCRResultPresentationController::playSuccessSound() {
    if (successSoundPlayer_) {
        successSoundPlayer_();
    } else if (successSound_) {
        successSound_->play();
    }
}

std::optional<OCRResultLink> OCRResultPresentationController::detectLink(std::string_view payload) {
    const std::string_view text = trimmed(payload);
    // Blanks or control characters inside would be dropped or encoded by a lenient parser and
    // could make the opened address differ from what the code holds.
    const bool hasInnerControl = std::any_of(text.begin(), text.end(), [](char c) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xE4 would be negative there
        // and count as a control character.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
    if (text.empty() || hasInnerControl) return std::nullopt;
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return std::nullopt;
    // Address and host come from the same parsed URL in the same encoding, so the host on the card
    // is the one in the address that gets opened.
    OCRResultLink link{url.toString(QUrl::FullyEncoded).toStdString(), host.toStdString()};
    // Checks the encoded address, the very string handed to the opener, rather than the raw
    // payload.
    if (!platform::isOpenableWebAddress(link.address)) return std::nullopt;
    return link;
}

// Only the QR-code kind sets openLinkTitle, and a failure has no detail, so its accessibility
// label is the title alone. Every language other than English gets the Chinese texts.
OCRResultPresentationController::Copy OCRResultPresentationController::copy(OCRResultKind kind,
                                                                            AppLanguage language) {
    const bool english = language == AppLanguage::english;
    Copy copy;
    switch (kind) {
        case OCRResultKind::text:
            copy.title = english ? "Recognition Successful" : "识别成功";
            copy.detail = english ? "Copied to Clipboard" : "已复制到剪切板";
            break;
        case OCRResultKind::qrCode:
            copy.title = english ? "QR Code Recognized" : "二维码识别成功";
            copy.detail = english ? "Copied to Clipboard" : "已复制到剪切板";
            copy.openLinkTitle = english ? "Open Link" : "打开链接";
            break;
        case OCRResultKind::failure:
            copy.title = english ? "Recognition Failed" : "识别失败";
            break;
    }
    copy.accessibilityLabel = joined(copy.title, copy.detail);
    return copy;
}

OCRResultPresentationController::Copy OCRResultPresentationController::copy(
    OCRResultKind kind, AppLanguage language, const std::optional<OCRResultLink>& link) {
    Copy result = copy(kind, language);
    // openLinkTitle marks the kinds that can carry a link, so a link passed with another kind
    // changes nothing. The label has to be joined again because it already contains the old
    // detail.
    if (link && result.openLinkTitle) {
        result.detail = link->host;
        result.accessibilityLabel = joined(result.title, result.detail);
    }
    return result;
}

std::optional<size_t> OCRResultPresentationController::screenIndex(
    const std::vector<platform::Screen>& screens, const Rect& selectionRect) {
    if (screens.empty()) return std::nullopt;
    size_t best = 0;
    double bestArea = intersectionArea(screens[0].frame, selectionRect);
    for (size_t i = 1; i < screens.size(); ++i) {
        const double area = intersectionArea(screens[i].frame, selectionRect);
        // Strictly greater, so overlaps of 400, 900 and 900 choose index 1, and with no overlap at
        // all index 0 stands.
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

platform::Size OCRResultPresentationController::cardSize(AppLanguage language) {
    // The view fits its texts into this width less its side insets: 208 points in English, 136
    // otherwise. Longer wording needs a wider card or it is elided.
    return language == AppLanguage::english ? platform::Size(248, 132) : platform::Size(176, 124);
}

// The origin is at the lower left, so adding to y moves the card up. An area 1920 wide at the
// origin puts the English card at x = 960 - 124 = 836, y = 100.
Rect OCRResultPresentationController::cardFrame(const Rect& area, AppLanguage language) {
    const platform::Size size = cardSize(language);
    return Rect(area.origin.x + area.size.width / 2 - size.width / 2, area.origin.y + kBottomOffset,
                size.width, size.height);
}

Rect OCRResultPresentationController::cardArea(const Rect& selectionRect) const {
    const std::vector<platform::Screen> screens = screenProvider_();
    // The screen is chosen by its full frame, but the card is placed in its visible frame. The
    // index is valid only for the list it was computed from, so the list is fetched once.
    if (const auto index = screenIndex(screens, selectionRect)) return screens[*index].visibleFrame;
    if (const auto main = platform::Screen::main()) return main->visibleFrame;
    return screensVisibleFrameUnion(screens);
}

void OCRResultPresentationController::present(OCRResultKind kind, const std::optional<OCRResultLink>& link,
                                              const Rect& selectionRect) {
    platform::assertMainThread();
    // The old timer goes first, then the old card, so that nothing of the previous presentation is
    // pending when the new one starts.
    if (fadeWorkItem_) fadeWorkItem_->cancel();
    if (panel_) {
        panel_->orderOut();
        panel_.reset();
    }
    // Read once, so that the texts and the card's size agree on the language.
    const AppLanguage language = languageProvider_();
    const Copy texts = copy(kind, language, link);
    const Rect frame = cardFrame(cardArea(selectionRect), language);

    platform::WindowStyle style;
    style.borderless = true;
    style.takesNoFocus = true;
    // Only a card with a link has anything to click; otherwise clicks go to what lies below.
    style.ignoresMouseEvents = !link.has_value();
    style.hasShadow = true;
    style.isOpaque = false;
    style.excludedFromCapture = true;
    style.level = platform::WindowLevel::overlay;
    style.identifier = kIdentifier;
    auto card = std::make_shared<platform::Window>(frame, style);

    std::function<void()> action;
    if (link) {
        // The address is copied because link belongs to the caller, while the action lives as long
        // as the view. Without a link the action stays empty and the view makes no button.
        action = [weak = std::weak_ptr(self_), address = link->address] {
            if (auto self = weak.lock()) (*self)->openLink(address);
        };
    }
    card->setContentView(std::make_unique<OCRResultView>(kind, texts, std::move(action), frame.size));
    card->setFrame(frame);
    // Without a compositing manager the card's clear corners would show black: its window shows
    // only the rounded card, and round it the screen as it is now.
    if (!platform::windowsCanBeTranslucent())
        card->setOutputRegion(
            platform::roundedRectRows(Rect(platform::Point(), frame.size), OCRResultView::kCornerRadius));
    card->setAlphaValue(1);
    card->orderFrontRegardless();
    panel_ = card;
    scheduleFade(card);
}

// address refers to the string inside the button's action, which the card owns. It stays valid
// here because the card outlives this call.
void OCRResultPresentationController::openLink(const std::string& address) {
    openURLHandler_(address);
    if (!panel_) return;
    panel_->orderOut();
    // The click that got here runs inside the card's own button: the card is released on a
    // later turn of the main loop, never under its running handler.
    platform::MainQueue::async([card = std::move(panel_)] {});
    panel_.reset();
}

void OCRResultPresentationController::scheduleFade(const std::shared_ptr<platform::Window>& card) {
    platform::WorkItem item([weakSelf = std::weak_ptr(self_), weakCard = std::weak_ptr(card)] {
        auto fading = weakCard.lock();
        if (!fading) return;
        // 2650 ms of waiting and 0.35 s of fading make up the 3000 ms of kLifetime; a change to
        // one of the three constants must be matched in the others.
        fading->animateAlpha(0, kFadeDuration, [weakSelf, weakCard] {
            auto faded = weakCard.lock();
            if (faded) faded->orderOut();
            auto self = weakSelf.lock();
            if (!self) return;
            OCRResultPresentationController& controller = **self;
            // A newer card may have taken over during the fade. The comparison lets go of panel_
            // only if it still holds the card that faded.
            if (controller.panel_ == faded) controller.panel_.reset();
        });
    });
    // Stored before scheduling, so that present() and the destructor have a handle to cancel.
    fadeWorkItem_ = item;
    scheduler_(kFadeDelay, item);
}

}  // namespace tarnix
