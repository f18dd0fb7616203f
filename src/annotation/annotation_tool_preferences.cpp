/*
 * Turns the tool styles and options of the annotation editors into JSON text and back, maps stored
 * values onto the drawing types, and keeps one such text per editing context in the user defaults.
 * Decoding checks structure only; ranges and unknown names are dealt with later, by color() and
 * the resolved methods. A save goes through the encoder, waits in pending_ and is written by the
 * store's serial queue, while load looks in pending_ before it asks the defaults. mutex_ guards
 * known_, pending_ and writeQueued_, and is not held during encoding or the write itself.
 */
#include "annotation/annotation_tool_preferences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/core/dispatch.h"
#include "platform/core/json_nesting.h"
#include "platform/core/system_log.h"
#include "platform/core/text.h"
#include "platform/core/user_defaults.h"

namespace tarnix {

using nlohmann::json;

namespace {

// Exactly 0 and exactly 1 pass; NaN and the infinities fail.
bool inUnitRange(double v) {
    return std::isfinite(v) && v >= 0 && v <= 1;
}

// Structure errors while decoding; caught at the top and reported as nothing stored.
struct Unreadable {};

// Throws instead of returning null, so the decoders can nest calls without checks. A key that is
// present with a JSON null passes here and fails in the type check around the call.
const json& required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw Unreadable{};
    return *it;
}

// An absent key and a JSON null both give nullptr; a present value of the wrong type still throws
// in the as... call that reads it. The pointer refers into the object and is valid only while that
// object lives.
const json* optional(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Whole numbers count too: a stored 3 reads as 3.0.
double asDouble(const json& v) {
    if (!v.is_number()) throw Unreadable{};
    return v.get<double>();
}

int asInt(const json& v) {
    if (v.is_number_integer()) {
        // The parser keeps non-negative integers as unsigned, so they are compared in that type
        // first; read as int64_t, a value above its maximum would wrap to a negative number.
        // 3000000000 is over the int maximum of 2147483647 and is unreadable.
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > uint64_t(std::numeric_limits<int>::max())) throw Unreadable{};
            return int(u);
        }
        auto i = v.get<int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) throw Unreadable{};
        return int(i);
    }
    // A number written with a fraction part of zero still reads as an integer.
    if (v.is_number_float()) {
        // 4.0 reads as 4, while 4.5 falls through to the throw. The range is tested before the
        // cast because converting a double outside the range of int is undefined.
        double d = v.get<double>();
        if (std::trunc(d) == d && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            return int(d);
    }
    throw Unreadable{};
}

bool asBool(const json& v) {
    if (!v.is_boolean()) throw Unreadable{};
    return v.get<bool>();
}

std::string asString(const json& v) {
    if (!v.is_string()) throw Unreadable{};
    return v.get<std::string>();
}

const json& asObject(const json& v) {
    if (!v.is_object()) throw Unreadable{};
    return v;
}

// All four components must be present, alpha too, although the struct has a default for it. Ranges
// are not checked: a red of 1.5 decodes here and is turned down later by color().
PersistedAnnotationColor decodeColor(const json& v) {
    const json& o = asObject(v);
    return {asDouble(required(o, "red")), asDouble(required(o, "green")), asDouble(required(o, "blue")),
            asDouble(required(o, "alpha"))};
}

std::optional<PersistedAnnotationColor> decodeOptionalColor(const json& o, const char* key) {
    const json* v = optional(o, key);
    if (!v) return std::nullopt;
    return decodeColor(*v);
}

// The optional members stay empty when their key is absent or null, so text without them still
// decodes. A new member read with required() would make every value stored before it existed
// unreadable.
PersistedAnnotationStyle decodeStyle(const json& v) {
    const json& o = asObject(v);
    PersistedAnnotationStyle s;
    s.strokeColor = decodeOptionalColor(o, "strokeColor");
    s.strokeWidth = asDouble(required(o, "strokeWidth"));
    s.strokePattern = asInt(required(o, "strokePattern"));
    s.fillEnabled = asBool(required(o, "fillEnabled"));
    s.fillColor = decodeOptionalColor(o, "fillColor");
    s.cornerRadius = asDouble(required(o, "cornerRadius"));
    s.textSize = asDouble(required(o, "textSize"));
    if (const json* f = optional(o, "textFontFamily")) s.textFontFamily = asString(*f);
    s.textBold = asBool(required(o, "textBold"));
    s.textItalic = asBool(required(o, "textItalic"));
    if (const json* e = optional(o, "textOutlineEnabled")) s.textOutlineEnabled = asBool(*e);
    s.textOutlineColor = decodeOptionalColor(o, "textOutlineColor");
    if (const json* w = optional(o, "textOutlineWidth")) s.textOutlineWidth = asDouble(*w);
    return s;
}

// Non-finite numbers have no JSON form; encoding them fails as a whole.
struct Unencodable {};

// The library would write a non-finite number as null, which asDouble refuses on reading, so the
// whole encoding is given up instead.
json number(double v) {
    if (!std::isfinite(v)) throw Unencodable{};
    return v;
}

json encodeColor(const PersistedAnnotationColor& c) {
    return {{"red", number(c.red)},
            {"green", number(c.green)},
            {"blue", number(c.blue)},
            {"alpha", number(c.alpha)}};
}

// Empty optionals are left out rather than written as null; decodeStyle reads both the same way.
// The key names and types here must stay in step with that function.
json encodeStyle(const PersistedAnnotationStyle& s) {
    json o = json::object();
    if (s.strokeColor) o["strokeColor"] = encodeColor(*s.strokeColor);
    o["strokeWidth"] = number(s.strokeWidth);
    o["strokePattern"] = s.strokePattern;
    o["fillEnabled"] = s.fillEnabled;
    if (s.fillColor) o["fillColor"] = encodeColor(*s.fillColor);
    o["cornerRadius"] = number(s.cornerRadius);
    o["textSize"] = number(s.textSize);
    if (s.textFontFamily) o["textFontFamily"] = *s.textFontFamily;
    o["textBold"] = s.textBold;
    o["textItalic"] = s.textItalic;
    if (s.textOutlineEnabled) o["textOutlineEnabled"] = *s.textOutlineEnabled;
    if (s.textOutlineColor) o["textOutlineColor"] = encodeColor(*s.textOutlineColor);
    if (s.textOutlineWidth) o["textOutlineWidth"] = number(*s.textOutlineWidth);
    return o;
}

// Both encoded() and decoded() walk this table, so a style added here is written and also required
// on reading. The strings are part of the stored format: after a rename, text stored under the old
// key no longer decodes.
constexpr std::array<std::pair<const char*, PersistedAnnotationStyle AnnotationToolPreferences::*>, 8>
    kStyles = {{
        {"shapeStyle", &AnnotationToolPreferences::shapeStyle},
        {"arrowStyle", &AnnotationToolPreferences::arrowStyle},
        {"brushStyle", &AnnotationToolPreferences::brushStyle},
        {"markerStyle", &AnnotationToolPreferences::markerStyle},
        {"mosaicStyle", &AnnotationToolPreferences::mosaicStyle},
        {"textStyle", &AnnotationToolPreferences::textStyle},
        {"numberStyle", &AnnotationToolPreferences::numberStyle},
        {"magnifierStyle", &AnnotationToolPreferences::magnifierStyle},
    }};

}  // namespace

// ---- PersistedAnnotationColor

PersistedAnnotationColor PersistedAnnotationColor::from(const platform::Color& c) {
    // Copies the components without a range check; color() makes that check on the way back.
    return {c.red, c.green, c.blue, c.alpha};
}

std::optional<platform::Color> PersistedAnnotationColor::color() const {
    // One bad component drops the whole colour instead of being clamped: a red of 1.2 beside three
    // valid values gives nothing, and resolved() then takes the fallback colour.
    if (!inUnitRange(red) || !inUnitRange(green) || !inUnitRange(blue) || !inUnitRange(alpha))
        return std::nullopt;
    // Negative zero counts as zero.
    return platform::Color{red + 0.0, green + 0.0, blue + 0.0, alpha + 0.0};
}

// ---- PersistedAnnotationStyle

PersistedAnnotationStyle::PersistedAnnotationStyle(const CaptureAnnotationStyle& style)
    : strokeColor(PersistedAnnotationColor::from(style.strokeColor)),
      strokeWidth(style.strokeWidth),
      strokePattern(toRaw(style.strokePattern)),
      fillEnabled(style.fillEnabled),
      fillColor(PersistedAnnotationColor::from(style.fillColor)),
      cornerRadius(style.cornerRadius),
      textSize(style.textSize),
      textFontFamily(style.textFontFamily),
      textBold(style.textBold),
      textItalic(style.textItalic),
      textOutlineEnabled(style.textOutlineEnabled),
      textOutlineColor(PersistedAnnotationColor::from(style.textOutlineColor)),
      textOutlineWidth(style.textOutlineWidth) {}

CaptureAnnotationStyle PersistedAnnotationStyle::resolved(const CaptureAnnotationStyle& f) const {
    // A colour that was never stored and one that color() turns down both end at the fallback.
    auto colorOr = [](const std::optional<PersistedAnnotationColor>& c, const platform::Color& fallback) {
        if (c)
            if (auto color = c->color()) return *color;
        return fallback;
    };
    // Starting from a copy of the fallback leaves any field not assigned below at the fallback's
    // value.
    CaptureAnnotationStyle s = f;
    s.strokeColor = colorOr(strokeColor, f.strokeColor);
    s.fillColor = colorOr(fillColor, f.fillColor);
    s.textOutlineColor = colorOr(textOutlineColor, f.textOutlineColor);
    // Finiteness is tested first because std::clamp would let NaN through. A stored 50 becomes 35,
    // 0.2 becomes 1, and NaN takes the fallback's width.
    s.strokeWidth = std::isfinite(strokeWidth)
                        ? std::clamp(strokeWidth, kMinimumPersistedStrokeWidth, kMaximumPersistedStrokeWidth)
                        : f.strokeWidth;
    // A raw value that matches no pattern takes the fallback's pattern.
    s.strokePattern = strokePatternFromRaw(strokePattern).value_or(f.strokePattern);
    s.fillEnabled = fillEnabled;
    s.textBold = textBold;
    s.textItalic = textItalic;
    s.cornerRadius = std::isfinite(cornerRadius) ? std::clamp(cornerRadius, 0.0, 30.0) : f.cornerRadius;
    s.textSize = std::isfinite(textSize) ? std::clamp(textSize, 3.0, 72.0) : f.textSize;
    // The fallback's font family is not inherited: a missing, empty or overlong name leaves the
    // field empty. Length is counted in graphemes, so a name of 200 is kept and one of 201
    // dropped.
    s.textFontFamily = std::nullopt;
    if (textFontFamily && !textFontFamily->empty() && platform::graphemeCount(*textFontFamily) <= 200)
        s.textFontFamily = textFontFamily;
    s.textOutlineEnabled = false;
    // A missing or non-finite width takes the fallback's; a stored 40 becomes 30.
    s.textOutlineWidth = (textOutlineWidth && std::isfinite(*textOutlineWidth))
                             ? std::clamp(*textOutlineWidth, 0.0, 30.0)
                             : f.textOutlineWidth;
    return s;
}

// ---- AnnotationToolPreferences

CaptureAnnotationKind AnnotationToolPreferences::resolvedShapeKind() const {
    // The comparison is exact, so text other than "ellipse", the empty string included, reads as a
    // rectangle.
    return preferredShapeKind == "ellipse" ? CaptureAnnotationKind::ellipse
                                           : CaptureAnnotationKind::rectangle;
}

// Unknown text gives the stroke kind here, not the rectangle that a default-constructed value
// names.
CaptureAnnotationKind AnnotationToolPreferences::resolvedMosaicKind() const {
    return preferredMosaicKind == "rectangle" ? CaptureAnnotationKind::mosaicRectangle
                                              : CaptureAnnotationKind::mosaicStroke;
}

// The two ends differ for an unknown raw value: the start falls back to no head, the end to the
// normal head.
CaptureArrowType AnnotationToolPreferences::resolvedStartArrowType() const {
    return arrowTypeFromRaw(startArrowType).value_or(CaptureArrowType::none);
}

CaptureArrowType AnnotationToolPreferences::resolvedEndArrowType() const {
    return arrowTypeFromRaw(endArrowType).value_or(CaptureArrowType::normal);
}

bool AnnotationToolPreferences::eraserIsRectangleMode() const {
    return eraserMode == "rectangle";
}

CaptureMagnifierShape AnnotationToolPreferences::resolvedMagnifierShape() const {
    return magnifierShape == "circle" ? CaptureMagnifierShape::circle : CaptureMagnifierShape::rectangle;
}

double AnnotationToolPreferences::resolvedMagnifierZoom() const {
    constexpr std::array<double, 4> steps = {1.5, 2, 3, 4};
    double best = steps[0];
    if (!std::isfinite(magnifierZoom)) return best;
    // The strict comparison over ascending steps keeps the smaller step on a tie: 2.5 is 0.5 away
    // from both 2 and 3 and stays at 2. The steps must stay sorted for this. A zoom of 10 gives 4,
    // and a non-finite one has already returned 1.5.
    for (double step : steps)
        if (std::fabs(step - magnifierZoom) < std::fabs(best - magnifierZoom)) best = step;
    return best;
}

CaptureNumberMarkType AnnotationToolPreferences::resolvedNumberMarkType() const {
    if (numberMarkType == "check") return CaptureNumberMarkType::check;
    if (numberMarkType == "cross") return CaptureNumberMarkType::cross;
    return CaptureNumberMarkType::number;
}

CaptureMosaicRedactionType AnnotationToolPreferences::resolvedMosaicRedactionType() const {
    return mosaicRedactionType == "blur" ? CaptureMosaicRedactionType::gaussianBlur
                                         : CaptureMosaicRedactionType::pixelMosaic;
}

// The stored number itself is left alone; only the value handed out is limited, so 3 reads as 5
// and 40 as 20.
int AnnotationToolPreferences::resolvedGaussianBlurValue() const {
    return std::clamp(gaussianBlurValue, 5, 20);
}
int AnnotationToolPreferences::resolvedPixelMosaicValue() const {
    return std::clamp(pixelMosaicValue, 5, 20);
}

std::optional<platform::Color> AnnotationToolPreferences::resolvedCustomColor() const {
    return customColor ? customColor->color() : std::nullopt;
}

std::optional<std::string> AnnotationToolPreferences::encoded() const {
    try {
        json o = json::object();
        for (const auto& [key, member] : kStyles) o[key] = encodeStyle(this->*member);
        o["preferredShapeKind"] = preferredShapeKind;
        o["preferredMosaicKind"] = preferredMosaicKind;
        o["startArrowType"] = startArrowType;
        o["endArrowType"] = endArrowType;
        o["eraserMode"] = eraserMode;
        o["magnifierShape"] = magnifierShape;
        o["magnifierZoom"] = number(magnifierZoom);
        o["numberMarkType"] = numberMarkType;
        o["mosaicRedactionType"] = mosaicRedactionType;
        o["gaussianBlurValue"] = gaussianBlurValue;
        o["pixelMosaicValue"] = pixelMosaicValue;
        if (customColor) o["customColor"] = encodeColor(*customColor);
        // dump() throws when a string is not valid UTF-8, which the json::exception handler below
        // turns into an empty result.
        return o.dump();
    } catch (const Unencodable&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<AnnotationToolPreferences> AnnotationToolPreferences::decoded(std::string_view text) {
    // A stored value nested past the limit would exhaust the stack while parsed.
    if (!platform::jsonNestingWithinLimit(text)) return std::nullopt;
    // With exceptions switched off, a syntax error comes back as a discarded value.
    json o = json::parse(text, nullptr, false);
    if (o.is_discarded()) return std::nullopt;
    try {
        // Text such as [] is valid JSON but not an object, and is refused before any key is looked
        // up.
        asObject(o);
        // Filled field by field and returned only after the last one succeeds, so a throw halfway
        // never hands out a mix of stored and default values.
        AnnotationToolPreferences p;
        for (const auto& [key, member] : kStyles) p.*member = decodeStyle(required(o, key));
        p.preferredShapeKind = asString(required(o, "preferredShapeKind"));
        p.preferredMosaicKind = asString(required(o, "preferredMosaicKind"));
        p.startArrowType = asInt(required(o, "startArrowType"));
        p.endArrowType = asInt(required(o, "endArrowType"));
        p.eraserMode = asString(required(o, "eraserMode"));
        p.magnifierShape = asString(required(o, "magnifierShape"));
        p.magnifierZoom = asDouble(required(o, "magnifierZoom"));
        p.numberMarkType = asString(required(o, "numberMarkType"));
        p.mosaicRedactionType = asString(required(o, "mosaicRedactionType"));
        p.gaussianBlurValue = asInt(required(o, "gaussianBlurValue"));
        p.pixelMosaicValue = asInt(required(o, "pixelMosaicValue"));
        p.customColor = decodeOptionalColor(o, "customColor");
        return p;
    } catch (const Unreadable&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// ---- AnnotationToolPreferencesStore

const char* describe(AnnotationToolPreferencesStoreError error) {
    switch (error) {
        case AnnotationToolPreferencesStoreError::encodingFailed:
            return "tool preferences could not be encoded";
        case AnnotationToolPreferencesStoreError::writeFailed:
            return "tool preferences could not be written";
    }
    return "unknown tool preferences error";
}

AnnotationToolPreferencesStore::AnnotationToolPreferencesStore(platform::UserDefaults& userDefaults,
                                                               std::string keyPrefix)
    : userDefaults_(userDefaults),
      keyPrefix_(std::move(keyPrefix)),
      writer_(std::make_unique<platform::SerialQueue>("tarnix.tool-preferences-writer")) {}

// writePending() uses the mutex and both maps, so the queue has to finish while those members
// still exist.
AnnotationToolPreferencesStore::~AnnotationToolPreferencesStore() {
    // The queue's destructor runs the writes still queued, then joins its thread.
    writer_.reset();
}

// Called from the writer's thread as well as from load(); it needs no lock because it only reads
// keyPrefix_, which is set at construction.
std::string AnnotationToolPreferencesStore::key(AnnotationToolPreferencesContext context) const {
    return keyPrefix_ + "." + std::string(keySuffix(context));
}

std::optional<AnnotationToolPreferences> AnnotationToolPreferencesStore::load(
    AnnotationToolPreferencesContext context) const {
    std::optional<std::string> data;
    {
        std::lock_guard lock(mutex_);
        // The waiting text is copied out under the lock, so the decoding below runs without it.
        if (auto it = pending_.find(context); it != pending_.end()) data = it->second;
    }
    // writePending() removes a waiting text only after its write returns, so a value that is no
    // longer waiting has already been offered to the defaults.
    if (!data) data = userDefaults_.data(key(context));
    std::optional<AnnotationToolPreferences> loaded;
    if (data) loaded = AnnotationToolPreferences::decoded(*data);
    std::lock_guard lock(mutex_);
    // When nothing usable was read the entry is removed, so the next save is not skipped as
    // unchanged.
    if (loaded)
        known_.insert_or_assign(context, *loaded);
    else
        known_.erase(context);
    return loaded;
}

std::expected<void, AnnotationToolPreferencesStoreError> AnnotationToolPreferencesStore::save(
    const AnnotationToolPreferences& preferences, AnnotationToolPreferencesContext context) {
    {
        std::lock_guard lock(mutex_);
        // Comparing the values saves encoding them at all when nothing changed.
        if (auto it = known_.find(context); it != known_.end() && it->second == preferences) return {};
    }
    auto text = preferences.encoded();
    if (!text) return std::unexpected(AnnotationToolPreferencesStoreError::encodingFailed);
    // Tested before either map is touched, so a refused save leaves known_ as it was and the same
    // preferences can be tried again.
    if (!userDefaults_.canWrite()) return std::unexpected(AnnotationToolPreferencesStoreError::writeFailed);
    std::lock_guard lock(mutex_);
    // Recorded before the write has happened; if that write fails, writePending() takes the entry
    // back out.
    known_.insert_or_assign(context, preferences);
    pending_.insert_or_assign(context, std::move(*text));
    // At most one job waits at a time. Three quick saves for one context queue a single job, which
    // writes only the third text.
    if (!writeQueued_) {
        writeQueued_ = true;
        writer_->async([this] { writePending(); });
    }
    return {};
}

void AnnotationToolPreferencesStore::writePending() {
    std::map<AnnotationToolPreferencesContext, std::string> batch;
    {
        std::lock_guard lock(mutex_);
        // A copy, not a move: load() must still find the texts in pending_ while they are being
        // written.
        batch = pending_;
        // Cleared together with taking the copy, so a save arriving after this point queues a job
        // of its own and is not missed.
        writeQueued_ = false;
    }
    for (const auto& [context, text] : batch) {
        // Done without the lock, so load() and save() do not wait for the disk.
        const bool written = userDefaults_.setData(key(context), text);
        std::lock_guard lock(mutex_);
        // A newer value saved meanwhile stays waiting for the write queued with it.
        const auto it = pending_.find(context);
        // If A is being written and B is saved meanwhile, the texts differ and B stays in pending_
        // for the next job.
        const bool superseded = it == pending_.end() || it->second != text;
        if (!superseded) pending_.erase(it);
        if (!written) {
            // Forgetting the value lets an equal save write again. When a newer value has replaced
            // it, known_ already describes that one and must stay.
            if (!superseded) known_.erase(context);
            platform::systemLogf("tarnix could not store the tool styles: %s",
                                 describe(AnnotationToolPreferencesStoreError::writeFailed));
        }
    }
}

void AnnotationToolPreferencesStore::flush() {
    // The queue runs its jobs in order, so an empty job can finish only after the writes queued
    // before it. Called on the queue's own thread it would wait for itself.
    writer_->sync([] {});
}

}  // namespace tarnix
