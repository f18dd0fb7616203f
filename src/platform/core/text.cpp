/*
 * Gives UTF-8 callers Qt's Unicode handling: input becomes a QString, the work is done on UTF-16,
 * and text results are converted back. Grapheme functions share one boundary walk that calls a
 * visitor for each cluster. Regex searches yield UTF-16 positions, which a table built from the
 * same QString turns into byte offsets; these fit the caller's string only if it was valid UTF-8.
 * Replacement works on UTF-16 throughout and needs no table.
 */
#include "platform/core/text.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>

namespace tarnix::platform {

namespace {

QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStdString(QStringView text) {
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Calls visit(start, end) for each grapheme cluster of text, in UTF-16 offsets; stops when
// visit returns false.
template <typename Visit>
void forEachGrapheme(const QString& text, Visit visit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary; taking the rest as one cluster
        // keeps the loop moving forward. For "e", a combining acute and "a", the visits are (0,2)
        // and (2,3).
        if (end <= start) end = text.size();
        if (!visit(start, end)) return;
        start = end;
    }
}

// UTF-8 byte offset of every UTF-16 offset of text (one more entry than code units), so
// match positions can be reported in bytes of the caller's string.
std::vector<size_t> utf8Offsets(const QString& text) {
    std::vector<size_t> offsets(size_t(text.size()) + 1, 0);
    size_t bytes = 0;
    // For "aé😀" the entries are 0, 1, 3, 3, 7: one byte, two bytes, then a surrogate pair whose
    // two units share the offset 3.
    for (qsizetype i = 0; i < text.size(); ++i) {
        offsets[size_t(i)] = bytes;
        char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            offsets[size_t(i) + 1] = bytes;  // inside the pair; never a match boundary
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    // The extra entry lets a match that ends at the end of the text be looked up like the others.
    offsets[size_t(text.size())] = bytes;
    return offsets;
}

}  // namespace

size_t graphemeCount(std::string_view utf8) {
    size_t count = 0;
    forEachGrapheme(toQString(utf8), [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

std::vector<std::string> graphemes(std::string_view utf8) {
    // Kept in a named local because the views taken below point into its storage.
    const QString text = toQString(utf8);
    std::vector<std::string> result;
    forEachGrapheme(text, [&](qsizetype start, qsizetype end) {
        result.push_back(toStdString(QStringView(text).sliced(start, end - start)));
        return true;
    });
    return result;
}

std::string prefixGraphemes(std::string_view utf8, size_t count) {
    const QString text = toQString(utf8);
    qsizetype cut = 0;
    size_t taken = 0;
    forEachGrapheme(text, [&](qsizetype, qsizetype end) {
        // Tested before the cluster is taken, so a count of 0 leaves cut at 0 and gives an empty
        // string. With "abc" and 2, the third visit stops the walk and "ab" remains; a count past
        // the end gives the whole text.
        if (taken == count) return false;
        ++taken;
        cut = end;
        return true;
    });
    return toStdString(QStringView(text).first(cut));
}

bool isLetter(char32_t c) {
    return QChar::isLetter(c);
}
bool isNumber(char32_t c) {
    // Covers more than decimal digits: characters such as "½" and "Ⅷ" count too, so a true result
    // does not mean the character can be parsed as a digit.
    return QChar::isNumber(c);
}
bool isWhitespace(char32_t c) {
    return QChar::isSpace(c);
}

std::u32string toUtf32(std::string_view utf8) {
    // A surrogate pair becomes one element, but a base letter and its combining mark stay two, so
    // the length can exceed graphemeCount().
    const QList<uint> units = toQString(utf8).toUcs4();
    return std::u32string(units.begin(), units.end());
}

std::string toUtf8(std::u32string_view text) {
    return toStdString(QString::fromUcs4(text.data(), qsizetype(text.size())));
}

std::string lowercased(std::string_view utf8) {
    return toStdString(toQString(utf8).toLower());
}
std::string uppercased(std::string_view utf8) {
    // The result can have more characters than the input, as "ß" becomes "SS", so positions in one
    // do not carry over to the other.
    return toStdString(toQString(utf8).toUpper());
}
std::string trimmed(std::string_view utf8) {
    return toStdString(toQString(utf8).trimmed());
}

// ---- Regex

struct Regex::Impl {
    QRegularExpression expression;
};

Regex::Regex(std::string_view pattern, Option options) : impl_(std::make_unique<Impl>()) {
    // With this option classes such as \w and \d follow Unicode properties, so \w matches "é". A
    // malformed pattern does not throw; it shows up in isValid().
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (options == Option::caseInsensitive) flags |= QRegularExpression::CaseInsensitiveOption;
    impl_->expression = QRegularExpression(toQString(pattern), flags);
}

// Defaulted here, after Impl is complete, because the unique_ptr needs the full type to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::isValid() const {
    // impl_ is null after a move, so a moved-from Regex counts as invalid, and the search and
    // replace methods, which test this first, do nothing with it.
    return impl_ && impl_->expression.isValid();
}

bool Regex::matches(std::string_view text) const {
    // The search is not anchored: "b+" matches "abbc". A pattern must carry its own anchors to
    // test the whole text.
    return firstMatch(text).has_value();
}

namespace {

Regex::Match toMatch(const QRegularExpressionMatch& m, const QString& text,
                     const std::vector<size_t>& offsets) {
    Regex::Match match;
    // The offsets must come from this same text. Matching \d in "é=1" gives UTF-16 start 2 and end
    // 3, which map to bytes 3 and 4, so offset is 3 and length 1.
    const size_t start = offsets[size_t(m.capturedStart(0))];
    match.offset = start;
    match.length = offsets[size_t(m.capturedEnd(0))] - start;
    // captureCount() leaves out group 0, hence <=; groups[0] is the whole match and each index
    // equals its group number. A group that matched nothing but took part gives an empty string,
    // not nullopt.
    for (int i = 0; i <= m.regularExpression().captureCount(); ++i) {
        if (m.capturedStart(i) < 0) {
            match.groups.emplace_back(std::nullopt);  // the group took no part in the match
        } else {
            match.groups.emplace_back(
                toStdString(QStringView(text).sliced(m.capturedStart(i), m.capturedLength(i))));
        }
    }
    return match;
}

}  // namespace

std::optional<Regex::Match> Regex::firstMatch(std::string_view utf8) const {
    if (!isValid()) return std::nullopt;
    const QString text = toQString(utf8);
    QRegularExpressionMatch m = impl_->expression.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return toMatch(m, text, utf8Offsets(text));
}

std::vector<Regex::Match> Regex::allMatches(std::string_view utf8) const {
    std::vector<Match> result;
    if (!isValid()) return result;
    const QString text = toQString(utf8);
    // Built once and shared by all matches, since each build walks the whole text.
    const std::vector<size_t> offsets = utf8Offsets(text);
    auto it = impl_->expression.globalMatch(text);
    while (it.hasNext()) result.push_back(toMatch(it.next(), text, offsets));
    return result;
}

namespace {

// Expands a replacement template: "$n" is group n (as many digits as still name a group,
// so "$10" is group 10 only when there are ten groups), "\" makes the next character
// literal, a "$" not followed by a digit stands for itself. A group that took no part
// in the match, or that does not exist, gives nothing.
void appendExpanded(QString& out, QStringView tmpl, const QRegularExpressionMatch& m, int groupCount) {
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        // A backslash that ends the template has nothing to escape and is copied as it is.
        if (c == u'\\' && i + 1 < tmpl.size()) {
            out.append(tmpl[++i]);
        } else if (c == u'$' && i + 1 < tmpl.size() && tmpl[i + 1].unicode() >= '0' &&
                   tmpl[i + 1].unicode() <= '9') {
            int group = tmpl[++i].unicode() - '0';
            while (i + 1 < tmpl.size() && tmpl[i + 1].unicode() >= '0' && tmpl[i + 1].unicode() <= '9') {
                // With one group, "$12" stops at 12 > 1 and gives group 1 followed by a literal
                // "2"; with twelve groups it gives group 12. The first digit is always consumed,
                // so "$5" with two groups leaves nothing in the output.
                const int longer = group * 10 + (tmpl[i + 1].unicode() - '0');
                if (longer > groupCount) break;
                group = longer;
                ++i;
            }
            if (group <= groupCount) out.append(m.capturedView(group));
        } else {
            out.append(c);
        }
    }
}

}  // namespace

std::string Regex::replaceAll(std::string_view utf8, std::string_view replacementTemplate) const {
    if (!isValid()) return std::string(utf8);
    const QString text = toQString(utf8);
    const QString tmpl = toQString(replacementTemplate);
    const int groupCount = impl_->expression.captureCount();
    QString out;
    qsizetype copied = 0;
    auto it = impl_->expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the stretch between the previous match and this one. Replacing \d in "a1b2" with
        // "<$0>" appends "a", "<1>", "b", "<2>"; inserted text is never searched again.
        out.append(QStringView(text).sliced(copied, m.capturedStart(0) - copied));
        appendExpanded(out, tmpl, m, groupCount);
        copied = m.capturedEnd(0);
    }
    // The tail after the last match, or the whole text when nothing matched and copied is still 0.
    out.append(QStringView(text).sliced(copied));
    return toStdString(out);
}

}  // namespace tarnix::platform
