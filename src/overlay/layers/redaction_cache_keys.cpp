/*
 * Builds the text keys under which redacted pictures are cached, so what goes into a key decides
 * when a cached picture may be reused. Small helpers write numbers, points, colours and free text;
 * annotationCacheSignature strings them together for one annotation, and mosaicCompositeCacheKey
 * joins those signatures behind a background key that the caller passes in. Eraser masks are
 * matched to annotations by id and added last. The functions keep no state, so the same input
 * gives the same text, and a change to a format simply makes existing keys miss.
 */
#include "overlay/layers/redaction_cache_keys.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "overlay/core/annotation_geometry.h"

namespace tarnix {

namespace {

// The shortest decimal text that reads back as the same double ("12", "12.5", "1e+300").
void appendNumber(std::string& out, double value) {
    // The longest shortest-form double, such as "-2.2250738585072014e-308", takes 24 characters,
    // so 32 bytes suffice and the conversion cannot run out of room. Nothing terminates the text;
    // result.ptr marks its end.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

std::string number(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

// Free text inside a key: Base64, so no separator of the key can occur in it.
std::string encodedText(const std::string& text) {
    // fromRawData borrows the bytes of text without copying them, which holds because toBase64 has
    // read them all before this statement ends.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size())).toBase64().toStdString();
}

// The switch has no default, so a compiler can point out a new enumerator that lacks a name here.
// A value outside the three cases is written as "unknown".
std::string_view numberMarkTypeName(CaptureNumberMarkType type) {
    switch (type) {
        case CaptureNumberMarkType::number:
            return "number";
        case CaptureNumberMarkType::check:
            return "check";
        case CaptureNumberMarkType::cross:
            return "cross";
    }
    return "unknown";
}

// Points are separated by a comma and the coordinates inside a point by "x", so (1, 2) and (3, 4)
// give "1x2,3x4". An empty list gives an empty string.
std::string pointList(const std::vector<platform::Point>& points) {
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out += ',';
        out += pointSignature(points[i]);
    }
    return out;
}

// Every field of a watermark spec, as compact JSON with sorted keys, in Base64.
std::string watermarkSignature(const WatermarkSpec& spec) {
    QJsonObject o;
    o["enabled"] = spec.enabled;
    o["template"] = QString::fromStdString(spec.template_);
    // The time is cut to whole milliseconds, so two times that differ only below a millisecond can
    // give the same signature.
    o["timeBasis"] = QString::fromStdString(number(double(
        std::chrono::duration_cast<std::chrono::milliseconds>(spec.timeBasis.time_since_epoch()).count())));
    o["timeZoneOffsetMinutes"] = qint64(spec.timeZoneOffsetMinutes);
    // An unset family leaves the field out altogether, which keeps it distinct from a family set
    // to an empty string.
    if (spec.fontFamily) o["fontFamily"] = QString::fromStdString(*spec.fontFamily);
    // Numbers go in as text because JSON has no form for infinity or NaN and Qt would write both
    // as null; as text they stay distinct, and finite values keep their exact shortest form.
    o["fontSizePx"] = QString::fromStdString(number(spec.fontSizePx));
    o["red"] = QString::fromStdString(number(spec.red));
    o["green"] = QString::fromStdString(number(spec.green));
    o["blue"] = QString::fromStdString(number(spec.blue));
    o["opacity"] = QString::fromStdString(number(spec.opacity));
    o["placement"] = QString::fromUtf8(toRaw(spec.placement).data(), qsizetype(toRaw(spec.placement).size()));
    o["gapPercent"] = QString::fromStdString(number(spec.gapPercent));
    o["canvasPixelWidth"] = QString::fromStdString(number(spec.canvasPixelWidth));
    o["canvasPixelHeight"] = QString::fromStdString(number(spec.canvasPixelHeight));
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64().toStdString();
}

// Writes nothing when none of the five fields is set. Otherwise each slot keeps its place even
// when empty, so a value cannot be taken for its neighbour: a check mark with index 3, automatic,
// without group or text, gives ":number:check:3:auto::".
void appendNumberFields(std::string& out, const CaptureAnnotation& a) {
    if (!a.numberMarkType && !a.numberSequenceIndex && !a.numberSequenceGroupID && !a.numberDisplayText &&
        !a.numberSequenceIsManual)
        return;
    out += ":number:";
    if (a.numberMarkType) out += numberMarkTypeName(*a.numberMarkType);
    out += ':';
    if (a.numberSequenceIndex) out += std::to_string(*a.numberSequenceIndex);
    out += a.numberSequenceIsManual ? ":manual:" : ":auto:";
    if (a.numberSequenceGroupID) out += a.numberSequenceGroupID->uppercaseString();
    out += ':';
    // The "=" shows that a text is present, so an empty text ends in "=" while an absent one adds
    // nothing.
    if (a.numberDisplayText) out += "=" + encodedText(*a.numberDisplayText);
}

}  // namespace

std::string backgroundCacheKey(const platform::Image& background) {
    const platform::Size s = background.pointSize();
    // Converting an infinite or NaN double to an integer is undefined in C++, so those become "0".
    // A width of 1919.6 is written as "1919"; pictures whose sizes differ only in the fraction are
    // told apart by the identity that follows.
    auto whole = [](double v) { return std::isfinite(v) ? std::to_string(static_cast<long long>(v)) : "0"; };
    return "bg:" + whole(s.width) + "x" + whole(s.height) + "#" + std::to_string(background.identity());
}

std::string rectSignature(const platform::Rect& r) {
    std::string out;
    appendNumber(out, r.origin.x);
    out += ',';
    appendNumber(out, r.origin.y);
    out += ',';
    appendNumber(out, r.size.width);
    out += ',';
    appendNumber(out, r.size.height);
    return out;
}

std::string pointSignature(platform::Point p) {
    std::string out;
    appendNumber(out, p.x);
    out += 'x';
    appendNumber(out, p.y);
    return out;
}

std::string colorSignature(const platform::Color& c) {
    std::string out;
    appendNumber(out, c.red);
    out += ',';
    appendNumber(out, c.green);
    out += ',';
    appendNumber(out, c.blue);
    out += ',';
    appendNumber(out, c.alpha);
    return out;
}

// The slots have a fixed order and are written even when switched off: the fill colour still
// counts under "nofill". Two styles that look alike may therefore get different keys, which costs
// a cache miss but cannot deliver a wrong picture.
std::string styleSignature(const CaptureAnnotationStyle& s) {
    std::string out = colorSignature(s.strokeColor);
    out += '/' + number(s.strokeWidth);
    out += '/' + std::to_string(toRaw(s.strokePattern));
    out += s.fillEnabled ? "/fill/" : "/nofill/";
    out += colorSignature(s.fillColor);
    out += '/' + number(s.cornerRadius);
    out += '/' + number(s.textSize);
    // An absent family leaves the slot empty, while a present one begins with "=", even if its
    // name is empty.
    out += '/' + (s.textFontFamily ? "=" + encodedText(*s.textFontFamily) : std::string());
    out += s.textBold ? "/bold" : "/regular";
    out += s.textItalic ? "/italic" : "/roman";
    out += s.textOutlineEnabled ? "/outline/" : "/plain/";
    out += colorSignature(s.textOutlineColor);
    out += '/' + number(s.textOutlineWidth);
    return out;
}

std::string annotationCacheSignature(const CaptureAnnotation& a) {
    // A watermark returns early, so its kind, rotation and style stay out of the key. If one of
    // these is to affect how a watermark is drawn, it has to be added here.
    if (a.watermark) {
        return "watermark:" + a.id.uppercaseString() + ":" + rectSignature(a.rect) + ":" +
               watermarkSignature(*a.watermark);
    }
    // From here on the id is left out, so two annotations with equal content share one signature
    // whatever their ids. Ids enter a composite key through the eraser masks.
    std::string out(annotationKindName(a.kind));
    out += ':' + rectSignature(a.rect) + ':' + number(a.rotationAngle) + ':' + styleSignature(a.style);
    if (a.mosaicRedaction) {
        out += a.mosaicRedaction->type == CaptureMosaicRedactionType::gaussianBlur ? ":gaussianBlur:"
                                                                                   : ":pixelMosaic:";
        out += std::to_string(a.mosaicRedaction->value);
    }
    if (a.arrowLine) {
        const CaptureArrowLine& l = *a.arrowLine;
        out += ":arrow:" + pointSignature(l.start) + ">" + pointSignature(l.control) + ">" +
               pointSignature(l.end) + ":" + std::to_string(toRaw(l.startArrowType)) + "-" +
               std::to_string(toRaw(l.endArrowType));
    }
    if (a.brushPath) out += ":brush:" + pointList(a.brushPath->points);
    if (a.markerLine)
        out += ":marker:" + pointSignature(a.markerLine->start) + ">" + pointSignature(a.markerLine->end);
    // This section depends on the kind and not on a field being set. An unset zoom is written as 2
    // and so shares its key with an explicit zoom of 2.
    if (a.kind == CaptureAnnotationKind::magnifier) {
        const bool circle = a.magnifierShape == CaptureMagnifierShape::circle;
        out += std::string(":magnifier:") + (circle ? "circle" : "rectangle") + ":" +
               number(a.magnifierZoom.value_or(2));
    }
    if (a.mosaicStroke) out += ":mosaic:" + pointList(a.mosaicStroke->points);
    if (a.text) out += ":text:=" + encodedText(*a.text);
    appendNumberFields(out, a);
    return out;
}

std::string eraserMaskSignature(const EraserMask& mask) {
    std::vector<std::string> ids;
    for (const auto& id : mask.affectedAnnotationIDs) ids.push_back(id.uppercaseString());
    // Sorting makes the text independent of the order in which the ids are stored. The mask's
    // rectangle is standardized below for a similar reason: the direction in which it was drawn
    // must not matter.
    std::sort(ids.begin(), ids.end());
    std::string out = mask.id.uppercaseString() + ":" + rectSignature(mask.rect.standardized()) + ":";
    for (size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + ids[i];
    return out;
}

std::string eraserMaskCacheKey(const std::vector<CaptureAnnotation>& list,
                               const std::vector<EraserMask>& masks) {
    if (masks.empty()) return "no-mask";
    std::vector<std::pair<std::string, const EraserMask*>> affecting;
    // A mask that touches nothing in the list is dropped, so erasing elsewhere leaves this key
    // unchanged. A mask that is kept is signed with all its affected ids, including those outside
    // the list.
    for (const EraserMask& m : masks) {
        const bool affects = std::any_of(list.begin(), list.end(), [&](const CaptureAnnotation& a) {
            return m.affectedAnnotationIDs.contains(a.id);
        });
        if (affects) affecting.emplace_back(m.id.uppercaseString(), &m);
    }
    std::sort(affecting.begin(), affecting.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // If masks exist but none affects the list, the result is the bare "masks:", which differs
    // from "no-mask".
    std::string out = "masks:";
    for (size_t i = 0; i < affecting.size(); ++i)
        out += (i ? ";" : "") + eraserMaskSignature(*affecting[i].second);
    return out;
}

std::string mosaicCompositeCacheKey(const std::string& backgroundKey,
                                    const std::vector<CaptureAnnotation>& list,
                                    const std::vector<EraserMask>& masks) {
    std::string out = backgroundKey;
    // The list is not sorted, so the same annotations in another order give another key.
    for (const CaptureAnnotation& a : list) out += '|' + annotationCacheSignature(a);
    if (!masks.empty()) out += '|' + eraserMaskCacheKey(list, masks);
    return out;
}

}  // namespace tarnix
