/*
 * Tests the result card from its texts, link detection and screen choice to its display, fading
 * and rendering. The static functions are checked with tables of cases, while the fixture builds a
 * controller whose callbacks read and record the fixture's own fields. Scheduled fades are stored
 * instead of run, so a test decides when a fade starts, and the event loop then carries it to its
 * end. Widget checks need a QApplication, which is made once and shared by the tests.
 */
#include "recognition/ocr_result_presentation_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdlib>

#include "recognition/ocr_result_view.h"

namespace tarnix {
namespace {

using platform::Rect;
using Controller = OCRResultPresentationController;
using namespace std::chrono_literals;

void ensureApplication() {
    // The application is made once and never deleted. QApplication keeps references to argc and
    // argv for its whole life, which is why they are static.
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "ocr_result_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Runs the event loop until the condition holds or the timeout passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is tested before the deadline, so it is evaluated at least once, even with a
    // timeout of zero. Events run in slices of about 5 ms between checks.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The visible frame is the part of the screen that cards are placed in; the full frame is what
// selections are matched against.
platform::Screen screen(Rect frame, Rect visible) {
    platform::Screen s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}

// The card's top-level widget, found by its identifier.
QWidget* cardWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == Controller::kIdentifier && widget->isVisible()) return widget;
    }
    return nullptr;
}

// Labels without text are skipped, so the lists compared in the tests hold only the words on the
// card.
QStringList labelTexts(const platform::Window& card) {
    QStringList texts;
    for (QLabel* label : card.contentView()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

class OCRResultTest : public ::testing::Test {
  protected:
    void SetUp() override { ensureApplication(); }

    // Replaces any controller made earlier in the test. The callbacks capture the fixture, so a
    // language changed after this call is used by the next card.
    Controller& make() {
        controller = std::make_unique<Controller>(
            [this] { return language; }, [this] { ++sounds; },
            [this](const std::string& address) { opened.push_back(address); }, [this] { return screens; },
            [this](std::chrono::milliseconds delay, platform::WorkItem item) {
                // Nothing is run here: the delay and the item are stored, and the test calls
                // perform() itself instead of waiting. The stored item also shows whether the
                // controller has cancelled it.
                delays.push_back(delay);
                fades.push_back(item);
            });
        return *controller;
    }

    AppLanguage language = AppLanguage::english;
    // The second screen's visible frame starts 30 above its bottom edge, so a card placed from the
    // full frame would come out 30 too low.
    std::vector<platform::Screen> screens{screen(Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050)),
                                          screen(Rect(1920, 0, 1280, 1024), Rect(1920, 30, 1280, 994))};
    int sounds = 0;
    std::vector<std::string> opened;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<platform::WorkItem> fades;
    // Declared last so that it is destroyed first, while the fields its callbacks refer to still
    // exist.
    std::unique_ptr<Controller> controller;
};

TEST(OCRResultCopyTest, TextsOfEveryKindInBothLanguages) {
    struct Case {
        OCRResultKind kind;
        AppLanguage language;
        Controller::Copy copy;
    };
    // A failure has no detail, so its accessibility label is the title alone, without a line
    // break. A QR code has its button title even when no link is given.
    const Case cases[] = {
        {OCRResultKind::text,
         AppLanguage::english,
         {"Recognition Successful",
          "Copied to Clipboard",
          "Recognition Successful\nCopied to Clipboard",
          {}}},
        {OCRResultKind::text,
         AppLanguage::zhHans,
         {"识别成功", "已复制到剪切板", "识别成功\n已复制到剪切板", {}}},
        {OCRResultKind::qrCode,
         AppLanguage::english,
         {"QR Code Recognized", "Copied to Clipboard", "QR Code Recognized\nCopied to Clipboard",
          "Open Link"}},
        {OCRResultKind::qrCode,
         AppLanguage::zhHans,
         {"二维码识别成功", "已复制到剪切板", "二维码识别成功\n已复制到剪切板", "打开链接"}},
        {OCRResultKind::failure, AppLanguage::english, {"Recognition Failed", {}, "Recognition Failed", {}}},
        {OCRResultKind::failure, AppLanguage::zhHans, {"识别失败", {}, "识别失败", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy.title);
        EXPECT_EQ(Controller::copy(c.kind, c.language), c.copy);
        EXPECT_EQ(Controller::copy(c.kind, c.language, std::nullopt), c.copy);
    }
    // With a link the detail line names the host the button leads to.
    const OCRResultLink link{"https://example.org/a", "example.org"};
    // The host takes the place of the clipboard message in both the detail and the accessibility
    // label, so the two must change together.
    const Controller::Copy qr = Controller::copy(OCRResultKind::qrCode, AppLanguage::zhHans, link);
    EXPECT_EQ(qr.detail, "example.org");
    EXPECT_EQ(qr.accessibilityLabel, "二维码识别成功\nexample.org");
    EXPECT_EQ(qr.openLinkTitle, "打开链接");
}

TEST(OCRResultLinkTest, OnlyWebAddressesWithAHostAreLinks) {
    struct Case {
        std::string payload;
        std::optional<std::string> host;
    };
    // White space around the payload is dropped, but inside it rules out a link, as does a control
    // character. The scheme may be in any case but must be http or https and be followed by "//"
    // and a host. The expected host is in lower case, without its port, and in its ASCII form for
    // international names.
    const Case cases[] = {
        {"https://example.com/path?q=1", "example.com"},
        {"  \n\tHTTPS://Example.COM/x \r\n", "example.com"},
        {"http://192.168.1.1:8080/", "192.168.1.1"},
        {"https://bücher.example/", "xn--bcher-kva.example"},
        {"javascript:alert(1)", {}},
        {"JavaScript://example.com/%0Aalert(1)", {}},
        {"file:///etc/passwd", {}},
        {"data:text/html,<script>alert(1)</script>", {}},
        {"ftp://example.com/file", {}},
        {"mailto:someone@example.com", {}},
        {"http://", {}},
        {"https:///path", {}},
        {"http:example.com", {}},
        {"https://example.com\njavascript:alert(1)", {}},
        {"https://example.com/a b", {}},
        {"https://exa mple.com/", {}},
        {"plain text", {}},
        {"", {}},
        {"   ", {}},
        {"https://example.com/\x01", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto link = Controller::detectLink(c.payload);
        // An assertion rather than an expectation, because the lines below dereference both
        // optionals when a link was found.
        ASSERT_EQ(link.has_value(), c.host.has_value());
        if (!link) continue;
        EXPECT_EQ(link->host, *c.host);
        EXPECT_TRUE(link->address.starts_with("http"));
        EXPECT_EQ(link->address.find_first_of(" \t\r\n"), std::string::npos);
    }
}

TEST(OCRResultScreenTest, LargestIntersectionWinsAndTiesGoToTheEarlierScreen) {
    // Two 100 x 100 screens side by side, with a 200 x 100 screen above them.
    const std::vector<platform::Screen> screens{screen(Rect(0, 0, 100, 100), Rect(0, 0, 100, 90)),
                                                screen(Rect(100, 0, 100, 100), Rect(100, 0, 100, 90)),
                                                screen(Rect(0, 100, 200, 100), Rect(0, 100, 200, 90))};
    struct Case {
        Rect selection;
        size_t index;
    };
    // The overlap area decides. The selection at (110, 90) sized 20 x 40 covers 20 x 10 = 200 of
    // the second screen and 20 x 30 = 600 of the third, so index 2 wins. At (90, 10), 20 x 20
    // covers 200 of each of the first two, and the earlier one is kept. A selection that overlaps
    // nothing falls back to index 0.
    const Case cases[] = {
        {Rect(10, 10, 20, 20), 0},      // inside the first
        {Rect(150, 10, 20, 20), 1},     // inside the second
        {Rect(90, 10, 40, 20), 1},      // mostly on the second
        {Rect(90, 10, 20, 20), 0},      // equal parts on the first two
        {Rect(110, 90, 20, 40), 2},     // mostly on the third
        {Rect(5000, 5000, 10, 10), 0},  // on no screen
        {Rect(100, 10, 0, 20), 0},      // empty selection
        {Rect(99.5, 10, 1.5, 20), 1},   // fractional overlap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.origin.x);
        EXPECT_EQ(Controller::screenIndex(screens, c.selection), c.index);
    }
    // Index 0 would be out of range without screens, so the result is empty instead.
    EXPECT_EQ(Controller::screenIndex({}, Rect(0, 0, 10, 10)), std::nullopt);
}

TEST_F(OCRResultTest, CardIsCentredAboveTheBottomOfTheSelectionsScreen) {
    auto& p = make();
    p.present(OCRResultKind::text, std::nullopt, Rect(2000, 500, 400, 200));
    ASSERT_NE(p.panel(), nullptr);
    // The visible frame is 1280 wide from 1920, so its centre is at 2560 and a card 248 wide
    // starts at 2436. Its lower edge lies 100 above the visible bottom at 30, which gives 130.
    EXPECT_EQ(p.panel()->frame(), Rect(1920 + 640 - 124, 30 + 100, 248, 132));

    // The same controller is used on purpose: the language must be read anew for each card. The
    // Chinese card is 176 wide, so on the first screen it starts at 960 - 88 = 872.
    language = AppLanguage::zhHans;
    p.presentQRCodeSuccess("https://example.com", false, true, Rect(10, 10, 50, 50));
    ASSERT_NE(p.panel(), nullptr);
    // The size depends on the language only, never on the button.
    EXPECT_EQ(p.panel()->frame(), Rect(960 - 88, 100, 176, 124));
    EXPECT_TRUE(p.panel()->isVisible());
    EXPECT_EQ(p.panel()->frame(), Controller::cardFrame(screens[0].visibleFrame, AppLanguage::zhHans));
}

TEST_F(OCRResultTest, SoundAndCardFollowTheirSwitchesAndFailuresNeverSound) {
    struct Case {
        bool playsSound, showsNotification;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << c.playsSound << c.showsNotification);
        // A new controller for each case starts without a card, so a null panel below really means
        // that this call showed none.
        auto& p = make();
        sounds = 0;
        p.presentTextSuccess(c.playsSound, c.showsNotification, Rect(0, 0, 10, 10));
        EXPECT_EQ(sounds, c.playsSound ? 1 : 0);
        EXPECT_EQ(p.panel() != nullptr, c.showsNotification);
        // The count continues from the text result: with sound on it goes from 1 to 2, and the
        // failure that follows must leave it at 2.
        p.presentQRCodeSuccess("hello", c.playsSound, c.showsNotification, Rect(0, 0, 10, 10));
        EXPECT_EQ(sounds, c.playsSound ? 2 : 0);
        p.present(OCRResultKind::failure, std::nullopt, Rect(0, 0, 10, 10));
        EXPECT_EQ(sounds, c.playsSound ? 2 : 0);
        // The failure is presented directly, without the notification switch, so its card appears
        // even in the cases where that switch is off.
        ASSERT_NE(p.panel(), nullptr);
        EXPECT_EQ(labelTexts(*p.panel()), QStringList{"Recognition Failed"});
    }
}

TEST_F(OCRResultTest, CardFadesOutAfterThreeSecondsAndANewCardReplacesTheOldAtOnce) {
    auto& p = make();
    p.present(OCRResultKind::text, std::nullopt, Rect(0, 0, 10, 10));
    platform::Window* first = p.panel();
    // The delay runs until the fade begins, not until the card is gone.
    ASSERT_EQ(delays, std::vector{2650ms});

    // The first card's fade has started when the second arrives: the first goes at once and
    // its late completion leaves the second in place.
    fades[0].perform();
    p.present(OCRResultKind::failure, std::nullopt, Rect(0, 0, 10, 10));
    platform::Window* second = p.panel();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Presenting a new card cancels the pending item of the old one, even though that item has
    // already been performed here.
    EXPECT_TRUE(fades[0].isCancelled());
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[1], 2650ms);
    // Gives a late completion of the first fade a chance to run. It must neither clear the panel
    // nor lower the opacity of the second card.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.panel(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_DOUBLE_EQ(second->alphaValue(), 1);

    fades[1].perform();
    EXPECT_EQ(p.panel(), second);  // fading, still on screen
    // The fade itself runs on the event loop in real time, so the test has to pump events; 2000 ms
    // is only an upper limit.
    ASSERT_TRUE(waitFor([&] { return p.panel() == nullptr; }, 2000ms));
    EXPECT_EQ(cardWidget(), nullptr);
}

TEST_F(OCRResultTest, WithoutALinkClicksPassThroughAndNothingTakesFocus) {
    auto& p = make();
    // None of these payloads counts as a link. Each pass also replaces the previous card, which
    // must be hidden at once for cardWidget() to find the new one.
    for (const char* payload : {"javascript:alert(1)", "file:///etc/passwd", "http://", "just text"}) {
        SCOPED_TRACE(payload);
        p.presentQRCodeSuccess(payload, false, true, Rect(0, 0, 10, 10));
        QWidget* card = cardWidget();
        ASSERT_NE(card, nullptr);
        // With no button to press, the whole window lets mouse input through to whatever lies
        // beneath it.
        EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(card->property("tarnixExcludedFromCapture").toBool());
        EXPECT_EQ(p.panel()->contentView()->findChild<QPushButton*>(), nullptr);
        EXPECT_TRUE(labelTexts(*p.panel()).contains("Copied to Clipboard"));
    }
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

TEST_F(OCRResultTest, OpenLinkShowsTheHostOpensTheAddressAndRemovesTheCard) {
    auto& p = make();
    p.presentQRCodeSuccess(" HTTPS://Login.Example.COM/reset?x=1\n", true, true, Rect(0, 0, 10, 10));
    QWidget* card = cardWidget();
    ASSERT_NE(card, nullptr);
    // The card now has to receive the click on its button, but it still refuses focus so that the
    // user's active window stays active.
    EXPECT_FALSE(card->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(card->property("tarnixExcludedFromCapture").toBool());
    EXPECT_EQ(labelTexts(*p.panel()), (QStringList{"QR Code Recognized", "login.example.com"}));
    auto* button = p.panel()->contentView()->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open Link");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    // click() runs the handler before it returns, so the address is recorded and the panel cleared
    // without any events being processed.
    button->click();
    // The opened address is the normalised one: trimmed, with scheme and host in lower case and
    // the path and query kept.
    EXPECT_EQ(opened, std::vector<std::string>{"https://login.example.com/reset?x=1"});
    EXPECT_EQ(p.panel(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(cardWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    // The fade scheduled for the removed card changes nothing.
    fades.back().perform();
    QCoreApplication::processEvents();
    EXPECT_EQ(p.panel(), nullptr);
}

TEST(OCRResultViewTest, CardsRenderTheirIconsOnTheLightCard) {
    // This test does not use the fixture, so it has to make sure itself that an application exists
    // before any widget is created.
    ensureApplication();
    // An unset variable gives a null pointer, which Qt turns into an empty string; no images are
    // then written and only the checks run.
    const QString output = QString::fromLocal8Bit(std::getenv("TARNIX_TEST_OUTPUT"));
    struct Case {
        OCRResultKind kind;
        AppLanguage language;
        bool link;
        QRgb icon;
        const char* name;
    };
    const Case cases[] = {
        {OCRResultKind::text, AppLanguage::english, false, qRgb(0x2f, 0xb2, 0x5a), "text-en"},
        {OCRResultKind::qrCode, AppLanguage::english, true, qRgb(0x2f, 0xb2, 0x5a), "qr-link-en"},
        {OCRResultKind::failure, AppLanguage::english, false, qRgb(0xe5, 0x48, 0x4d), "failure-en"},
        {OCRResultKind::text, AppLanguage::zhHans, false, qRgb(0x2f, 0xb2, 0x5a), "text-zh"},
        {OCRResultKind::qrCode, AppLanguage::zhHans, true, qRgb(0x2f, 0xb2, 0x5a), "qr-link-zh"},
        {OCRResultKind::failure, AppLanguage::zhHans, false, qRgb(0xe5, 0x48, 0x4d), "failure-zh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<OCRResultLink> link =
            c.link ? std::optional(OCRResultLink{"https://example.com/", "example.com"}) : std::nullopt;
        const platform::Size size = Controller::cardSize(c.language);
        // The view takes its texts, click handler and size directly, so no controller or card
        // window is needed. Cases without a link pass an empty function and must end up without a
        // button.
        OCRResultView view(c.kind, Controller::copy(c.kind, c.language, link),
                           c.link ? [] {} : std::function<void()>(), size);
        view.resize(int(size.width), int(size.height));
        // grab() renders the widget into a pixmap without showing it on screen.
        const QImage image = view.grab().toImage();
        if (!output.isEmpty() && QDir().mkpath(output)) image.save(output + "/ocr-card-" + c.name + ".png");
        EXPECT_EQ(view.openLinkButton() != nullptr, c.link);
        // The card's fill beside the content, and the icon's colour somewhere in the top half.
        const QRgb fill = image.pixel(8, image.height() / 2);
        // The fill may be slightly translucent, so the limits ask for a nearly opaque, light pixel
        // rather than an exact colour.
        EXPECT_GT(qAlpha(fill), 230);
        EXPECT_GE(qGray(fill), 235);
        bool iconFound = false;
        // Both loops stop at the first pixel of exactly the icon's colour. One match is enough,
        // since smoothed edges blend with the card and differ from it.
        for (int y = 0; y < image.height() / 2 && !iconFound; ++y) {
            for (int x = 0; x < image.width() && !iconFound; ++x) iconFound = image.pixel(x, y) == c.icon;
        }
        EXPECT_TRUE(iconFound);
    }
    EXPECT_EQ(OCRResultView::resultIcon(OCRResultKind::failure, 1).size(), QSize(30, 30));
}

}  // namespace
}  // namespace tarnix
