#pragma once
// Tool styles and tool options the annotation editors remember per editing context, stored as
// one JSON value per context in the user defaults under
// "tarnix.annotation-tool-preferences.v1.<context>".
//
// Decoding is strict about structure (a missing required key or a value of the wrong JSON type
// makes the whole value unreadable, which reads as nothing stored); out-of-range values are
// repaired only when a persisted style is applied back over a fallback style: a stored stroke
// width is limited to what the options toolbars offer, so that a hand-edited value never
// makes a shape thicker than its own size.

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "annotation/annotation_tool_preferences_context.h"
#include "annotation/capture_annotation.h"
#include "platform/drawing/color.h"

namespace tarnix {

namespace platform {
class UserDefaults;
class SerialQueue;
}  // namespace platform

// The stroke widths a persisted style may bring back: from the thinnest line to the widest
// brush any options toolbar offers (the mosaic brush's 35).
inline constexpr double kMinimumPersistedStrokeWidth = 1;
inline constexpr double kMaximumPersistedStrokeWidth = 35;

struct PersistedAnnotationColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const PersistedAnnotationColor&, const PersistedAnnotationColor&) = default;

    static PersistedAnnotationColor from(const platform::Color& color);
    // The colour, or nothing unless every component is finite and within 0...1.
    std::optional<platform::Color> color() const;
};

struct PersistedAnnotationStyle {
    std::optional<PersistedAnnotationColor> strokeColor;
    double strokeWidth = 3;
    int strokePattern = 0;
    bool fillEnabled = false;
    std::optional<PersistedAnnotationColor> fillColor;
    double cornerRadius = 0;
    double textSize = 24;
    std::optional<std::string> textFontFamily;
    bool textBold = false;
    bool textItalic = false;
    std::optional<bool> textOutlineEnabled;
    std::optional<PersistedAnnotationColor> textOutlineColor;
    std::optional<double> textOutlineWidth;
    friend bool operator==(const PersistedAnnotationStyle&, const PersistedAnnotationStyle&) = default;

    PersistedAnnotationStyle() = default;
    explicit PersistedAnnotationStyle(const CaptureAnnotationStyle& style);
    // This style laid over a fallback, with the clamps of each field.
    CaptureAnnotationStyle resolved(const CaptureAnnotationStyle& fallback) const;
};

struct AnnotationToolPreferences {
    PersistedAnnotationStyle shapeStyle;
    PersistedAnnotationStyle arrowStyle;
    PersistedAnnotationStyle brushStyle;
    PersistedAnnotationStyle markerStyle;
    PersistedAnnotationStyle mosaicStyle;
    PersistedAnnotationStyle textStyle;
    PersistedAnnotationStyle numberStyle;
    PersistedAnnotationStyle magnifierStyle;
    std::string preferredShapeKind = "rectangle";
    std::string preferredMosaicKind = "rectangle";
    int startArrowType = 0;
    int endArrowType = 4;
    std::string eraserMode = "point";
    std::string magnifierShape = "circle";
    double magnifierZoom = 2;
    std::string numberMarkType = "number";
    std::string mosaicRedactionType = "pixel";
    int gaussianBlurValue = 8;
    int pixelMosaicValue = 8;
    std::optional<PersistedAnnotationColor> customColor;
    friend bool operator==(const AnnotationToolPreferences&, const AnnotationToolPreferences&) = default;

    // How the overlay reads the stored options back.
    CaptureAnnotationKind resolvedShapeKind() const;
    CaptureAnnotationKind resolvedMosaicKind() const;
    CaptureArrowType resolvedStartArrowType() const;
    CaptureArrowType resolvedEndArrowType() const;
    bool eraserIsRectangleMode() const;
    CaptureMagnifierShape resolvedMagnifierShape() const;
    // The nearest of 1.5, 2, 3 and 4; a tie goes to the smaller.
    double resolvedMagnifierZoom() const;
    CaptureNumberMarkType resolvedNumberMarkType() const;
    CaptureMosaicRedactionType resolvedMosaicRedactionType() const;
    int resolvedGaussianBlurValue() const;  // 5...20
    int resolvedPixelMosaicValue() const;   // 5...20
    std::optional<platform::Color> resolvedCustomColor() const;

    // The JSON text; nothing when a number is not finite.
    std::optional<std::string> encoded() const;
    // Nothing when the text is not JSON or its structure does not match.
    static std::optional<AnnotationToolPreferences> decoded(std::string_view json);
};

enum class AnnotationToolPreferencesStoreError {
    encodingFailed,  // a number is not finite
    writeFailed,     // the user defaults could not be written
};
const char* describe(AnnotationToolPreferencesStoreError error);

class AnnotationToolPreferencesStoring {
  public:
    virtual ~AnnotationToolPreferencesStoring() = default;
    virtual std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext context) const = 0;
    virtual std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext context) = 0;
};

// Tool styles kept in memory only: what an editing session uses when the application gave it
// no store, so the styles last as long as the process and nothing is written.
class InMemoryAnnotationToolPreferences final : public AnnotationToolPreferencesStoring {
  public:
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext) const override {
        return stored_;
    }
    std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext) override {
        stored_ = preferences;
        return {};
    }

  private:
    std::optional<AnnotationToolPreferences> stored_;
};

// The store over the user defaults. The editors save after every finished annotation and
// every style change, and a write of the defaults (lock, read, parse, write, fsync, rename) is
// far too slow for the interface thread, so:
// - a save equal to what the context last loaded or saved writes nothing;
// - a changed value is written by a thread of the store's own, in order, the newest value of
//   each context replacing one still waiting; each write is the defaults' atomic replace
//   under their lock;
// - load() answers a value still waiting to be written;
// - flush() and the destructor wait until everything saved is written, so nothing is lost when
//   the application quits.
// A write that fails on the store's thread is said in the system log, and the context's next
// save writes again. Main thread (load and save); flush from any thread but the store's.
class AnnotationToolPreferencesStore : public AnnotationToolPreferencesStoring {
  public:
    static constexpr std::string_view defaultKeyPrefix = "tarnix.annotation-tool-preferences.v1";

    AnnotationToolPreferencesStore(platform::UserDefaults& userDefaults,
                                   std::string keyPrefix = std::string(defaultKeyPrefix));
    ~AnnotationToolPreferencesStore() override;
    AnnotationToolPreferencesStore(const AnnotationToolPreferencesStore&) = delete;
    AnnotationToolPreferencesStore& operator=(const AnnotationToolPreferencesStore&) = delete;

    std::string key(AnnotationToolPreferencesContext context) const;
    std::optional<AnnotationToolPreferences> load(AnnotationToolPreferencesContext context) const override;
    // Nothing stored changes when the preferences cannot be encoded or the defaults cannot be
    // written at all (their folder takes no files); the write itself happens later.
    std::expected<void, AnnotationToolPreferencesStoreError> save(
        const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext context) override;
    // Returns once every value saved before the call is written (or failed).
    void flush();

  private:
    void writePending();

    platform::UserDefaults& userDefaults_;
    std::string keyPrefix_;
    mutable std::mutex mutex_;
    // Per context: the value the defaults hold as far as this store knows (what it loaded or
    // saved last), and the encoded values waiting for the writer.
    mutable std::map<AnnotationToolPreferencesContext, AnnotationToolPreferences> known_;
    std::map<AnnotationToolPreferencesContext, std::string> pending_;
    bool writeQueued_ = false;
    std::unique_ptr<platform::SerialQueue> writer_;
};

}  // namespace tarnix
