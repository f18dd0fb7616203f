/*
 * Checks the text lookup for two languages. An L10n object carries a language, and text() picks
 * the English or Chinese string for a key; toolbar titles take another path, a static lookup by
 * string that can answer nullopt. Sample rows pin exact wording, and a loop over the key range
 * finds keys without a proper pair of texts.
 */
#include "settings/l10n.h"

#include <gtest/gtest.h>

namespace tarnix {
namespace {

using Key = L10n::Key;

TEST(L10n, ChoosesTheLanguage) {
    struct Row {
        Key key;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {Key::toolbarScrollCapture, "Scroll Capture", "滚动截图"},
        {Key::cancel, "Cancel", "取消"},
        {Key::scrollCaptureFailure, "Capture failed. Please try again.", "截图失败，请重试"},
        {Key::scrollCaptureSaveCancelling, "Cancelling…", "正在取消…"},
        {Key::longImageFinish, "Finish", "完成编辑"},
        {Key::longImageEditorTitle, "Long Capture Editor", "长截图编辑"},
        {Key::fullScreenCaptureEditorTitle, "Full Screen Capture Editor", "全屏截图编辑"},
        {Key::confirm, "OK", "确定"},
        {Key::colorSamplerCopyHex, "Press C to copy HEX", "按 C 复制HEX颜色值"},
        {Key::textOutlineWidth, "Outline Width", "描边粗细"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(L10n{AppLanguage::english}.text(r.key), r.english);
        EXPECT_EQ(L10n{AppLanguage::zhHans}.text(r.key), r.chinese);
    }
    // An object built without a language answers in Simplified Chinese.
    EXPECT_EQ(L10n().language, AppLanguage::zhHans);
}

TEST(L10n, EveryKeyHasBothTexts) {
    // The cast relies on the keys being numbered from 0 to keyCount - 1 without gaps.
    for (int i = 0; i < L10n::keyCount; ++i) {
        const Key key = static_cast<Key>(i);
        EXPECT_FALSE(L10n{AppLanguage::english}.text(key).empty()) << i;
        EXPECT_FALSE(L10n{AppLanguage::zhHans}.text(key).empty()) << i;
        // Equal texts count as a missing translation, so a key that reads the same in both
        // languages fails here.
        EXPECT_NE(L10n{AppLanguage::english}.text(key), L10n{AppLanguage::zhHans}.text(key)) << i;
    }
}

TEST(L10n, ExtraLongDetailJoinsThreeTexts) {
    for (AppLanguage language : {AppLanguage::english, AppLanguage::zhHans}) {
        const L10n l{language};
        // The long text must stay the exact join of its three parts, with a blank line between
        // them.
        EXPECT_EQ(l.text(Key::scrollCaptureSuperLongDetail),
                  l.text(Key::scrollCaptureSuperLongBody) + "\n\n" + l.text(Key::scrollCaptureSuperLongNote) +
                      "\n\n" + l.text(Key::scrollCaptureSuperLongLimit));
    }
}

TEST(L10n, ToolbarTitles) {
    struct Row {
        const char* key;
        std::optional<std::string> english;
        std::optional<std::string> chinese;
    };
    // Two keys may share a title in one language: mosaic and mosaicPixel are both 马赛克, but Redact
    // and Pixelate in English. An unknown key, even one that differs only in case such as "Copy",
    // gives nullopt rather than the key itself.
    const Row rows[] = {
        {"eyedropper", "Color Picker | Measure", "取色 ｜ 测距"},
        {"copy", "Copy to Clipboard", "复制到剪切板"},
        {"mosaic", "Redact", "马赛克"},
        {"mosaicPixel", "Pixelate", "马赛克"},
        {"aspectRatioLockedOff", "Lock Aspect Ratio (Off)", "锁定长宽比(关)"},
        {"refreshCapture", "Refresh Capture", "刷新截图"},
        {"watermark", std::nullopt, std::nullopt},
        {"finishScrollCapture", std::nullopt, std::nullopt},
        {"Copy", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(L10n::toolbarTitle(r.key, AppLanguage::english), r.english) << r.key;
        EXPECT_EQ(L10n::toolbarTitle(r.key, AppLanguage::zhHans), r.chinese) << r.key;
    }
}

}  // namespace
}  // namespace tarnix
