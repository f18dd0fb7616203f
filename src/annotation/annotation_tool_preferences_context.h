#pragma once
// The editing context that keys the stored tool styles and the stored watermark settings.

#include <array>
#include <string_view>

namespace tarnix {

enum class AnnotationToolPreferencesContext { capture, longImage, pinnedImage, teachingPen };

inline constexpr std::array<AnnotationToolPreferencesContext, 4> allAnnotationToolPreferencesContexts = {
    AnnotationToolPreferencesContext::capture, AnnotationToolPreferencesContext::longImage,
    AnnotationToolPreferencesContext::pinnedImage, AnnotationToolPreferencesContext::teachingPen};

// The suffix of the context's storage keys: "capture", "longImage", "pinnedImage", "teachingPen".
constexpr std::string_view keySuffix(AnnotationToolPreferencesContext context) {
    switch (context) {
        case AnnotationToolPreferencesContext::capture:
            return "capture";
        case AnnotationToolPreferencesContext::longImage:
            return "longImage";
        case AnnotationToolPreferencesContext::pinnedImage:
            return "pinnedImage";
        case AnnotationToolPreferencesContext::teachingPen:
            return "teachingPen";
    }
    return "capture";
}

}  // namespace tarnix
