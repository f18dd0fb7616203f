#pragma once
// The shared bilingual texts of the capture road, and the titles of the overlay's tools and
// toolbar items. English for `english`, Simplified Chinese otherwise.

#include <optional>
#include <string>
#include <string_view>

#include "settings/app_language.h"

namespace tarnix {

struct L10n {
    enum class Key {
        toolbarScrollCapture,
        finishScrollCapture,
        cancel,
        scrollCaptureLowConfidence,
        scrollCaptureNoMovement,
        scrollCaptureResourceLimit,
        scrollCaptureMaximumHeight,
        scrollCaptureFailure,
        scrollCaptureSuperLongTitle,
        scrollCaptureSuperLongDetail,
        scrollCaptureSuperLongBody,
        scrollCaptureSuperLongNote,
        scrollCaptureSuperLongLimit,
        scrollCaptureSuperLongContinue,
        scrollCaptureSaveTitle,
        scrollCaptureSaveStage,
        scrollCaptureSaveEscapeNote,
        scrollCaptureSaveCancel,
        scrollCaptureSaveCancelling,
        longImageCopy,
        longImageSave,
        longImagePin,
        longImageFinish,
        longImageClose,
        longImageEditorTitle,
        fullScreenCaptureEditorTitle,
        longImageEditorUnavailable,
        longImageEditorUnavailableDetail,
        later,
        confirm,
        colorSamplerCopyHex,
        colorSamplerCopyRgb,
        colorSamplerCopySuccess,
        colorSamplerSwitchMode,
        cornerRadius,
        textOutlineWidth,
        // "{folder}" in these stands for a folder (of the saved PNG, or of the temporary
        // files), "{reason}" for why it cannot be used.
        scrollCaptureDiskFull,
        scrollCaptureTemporaryStorageFull,
        scrollCaptureStorageUnusableTitle,
        scrollCaptureStorageUnusableDetail,
        scrollCaptureDestinationUnwritable,
        scrollCaptureSaveStorageUnusable,
    };
    static constexpr int keyCount = 42;

    AppLanguage language = AppLanguage::zhHans;

    friend bool operator==(const L10n&, const L10n&) = default;

    std::string text(Key key) const;

    // The title of a tool or toolbar item by its identifier (case-sensitive); absent for
    // identifiers without one ("watermark", "finishScrollCapture").
    static std::optional<std::string> toolbarTitle(std::string_view key, AppLanguage language);
};

}  // namespace tarnix
