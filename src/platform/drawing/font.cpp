#include "platform/drawing/font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace tarnix::platform {

namespace {

QFont::Weight qtWeight(SystemFontWeight weight) {
    switch (weight) {
        case SystemFontWeight::regular:
            return QFont::Normal;
        case SystemFontWeight::medium:
            return QFont::Medium;
        case SystemFontWeight::semibold:
            return QFont::DemiBold;
        case SystemFontWeight::bold:
            return QFont::Bold;
    }
    return QFont::Normal;
}

// A font manager's 0...15 weight scale onto Qt's 100...900.
QFont::Weight qtWeight(int managerWeight) {
    if (managerWeight <= 1) return QFont::Thin;
    if (managerWeight <= 2) return QFont::ExtraLight;
    if (managerWeight <= 4) return QFont::Light;
    if (managerWeight == 5) return QFont::Normal;
    if (managerWeight <= 7) return QFont::Medium;
    if (managerWeight == 8) return QFont::DemiBold;
    if (managerWeight == 9) return QFont::Bold;
    if (managerWeight <= 11) return QFont::ExtraBold;
    return QFont::Black;
}

QFont sized(QFont font, double size) {
    // Point size at the 72-dpi layout device is the size in layout units.
    font.setPointSizeF(size > 0 && std::isfinite(size) ? size : 1.0);
    font.setKerning(true);
    // A style strategy of its own keeps these fonts' engines apart from the interface's. Qt
    // shares one engine among the requests of one pixel size, and the engine keeps the point
    // size of the request that made it: 12 layout units here and the 9-point interface font on
    // a 96-dpi screen are both 12 pixels, and a menu drawn after the overlay's text would read
    // 12 points from QFontInfo, draw its titles that large and cut them short with an ellipsis.
    // PreferQuality only steers the choice among the sizes of bitmap fonts.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferQuality));
    return font;
}

QFontMetricsF metrics(const QFont& font) {
    return QFontMetricsF(font, layoutDevice());
}

bool familyHasStyle(const QString& family, bool (*test)(const QString& family, const QString& style)) {
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(), [&](const QString& s) { return test(family, s); });
}

bool digitsHaveEqualAdvance(const QFont& font) {
    QFontMetricsF m = metrics(font);
    const double zero = m.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c) {
        if (std::fabs(m.horizontalAdvance(QLatin1Char(c)) - zero) > 1e-6) return false;
    }
    return true;
}

}  // namespace

QPaintDevice* layoutDevice() {
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
        const int dotsPerMeter = qRound(72.0 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

Font Font::system(double size, SystemFontWeight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(qtWeight(weight));
    font.setItalic(false);
    return Font(sized(font, size), size);
}

Font Font::monospacedDigitSystem(double size, SystemFontWeight weight) {
    Font font = system(size, weight);
    if (digitsHaveEqualAdvance(font.font_)) return font;
    // Most sans faces have tabular digits by default; take the first installed one that does.
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "Nimbus Sans"}) {
        if (!QFontDatabase::hasFamily(QString::fromLatin1(family))) continue;
        QFont candidate(QString::fromLatin1(family));
        candidate.setWeight(qtWeight(weight));
        candidate = sized(candidate, size);
        if (digitsHaveEqualAdvance(candidate)) return Font(candidate, size);
    }
    return font;
}

std::optional<Font> Font::ofFamily(std::string_view family, double size, int managerWeight) {
    const QString wanted = QString::fromUtf8(family.data(), qsizetype(family.size()));
    if (wanted.trimmed().isEmpty()) return std::nullopt;
    const QStringList families = QFontDatabase::families();
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const QString& f) { return f.compare(wanted, Qt::CaseInsensitive) == 0; });
    if (it == families.end()) return std::nullopt;
    QFont font(*it);
    font.setWeight(qtWeight(managerWeight));
    font.setItalic(false);
    return Font(sized(font, size), size);
}

Font Font::withBoldTrait() const {
    if (isBold()) return *this;
    const QString family = QFontInfo(font_).family();
    if (!familyHasStyle(family, [](const QString& f, const QString& s) {
            return QFontDatabase::weight(f, s) >= QFont::Bold;
        })) {
        return *this;
    }
    QFont font = font_;
    font.setWeight(QFont::Bold);
    return Font(font, size_);
}

Font Font::withItalicTrait() const {
    if (isItalic()) return *this;
    const QString family = QFontInfo(font_).family();
    if (!familyHasStyle(family, [](const QString& f, const QString& s) {
            // Oblique faces count as italic, as a font manager's italic trait does.
            return QFontDatabase::italic(f, s) || s.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
        })) {
        return *this;
    }
    QFont font = font_;
    font.setItalic(true);
    return Font(font, size_);
}

std::string Font::familyName() const {
    return QFontInfo(font_).family().toStdString();
}
bool Font::isBold() const {
    return font_.weight() >= QFont::Bold;
}
bool Font::isItalic() const {
    return font_.italic();
}

double Font::ascender() const {
    return metrics(font_).ascent();
}
double Font::descender() const {
    return -metrics(font_).descent();
}
double Font::leading() const {
    return std::max(0.0, metrics(font_).leading());
}

double Font::width(std::string_view text) const {
    return metrics(font_).horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::string Font::identifier() const {
    QFontInfo info(font_);
    return (info.family() + QLatin1Char('-') + info.styleName() + QLatin1Char('-') +
            QString::number(font_.weight()) + (font_.italic() ? QStringLiteral("-italic") : QString()))
        .toStdString();
}

std::vector<std::string> installedFontFamilies() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family)) continue;
        names.push_back(family.toStdString());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace tarnix::platform
