#pragma once
// Pictures for the recognition tests: text drawn with the installed fonts on Qt's offscreen
// platform, QR codes from ZXing's writer, and a character error rate to compare readings.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/drawing/image.h"

namespace tarnix::test {

// Text drawing needs a QGuiApplication; one for the whole test program.
inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "recognition_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

struct DrawnLine {
    std::string text;
    const char* family = "DejaVu Sans";
};

// Lines drawn black on white, left-aligned, one under the other.
inline platform::Image drawnLines(const std::vector<DrawnLine>& lines, int width, int height,
                                  int pixelSize = 16, int lineSpacing = 0) {
    ensureGuiApplication();
    if (lineSpacing == 0) lineSpacing = pixelSize * 5 / 2;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    int baseline = lineSpacing;
    for (const auto& line : lines) {
        QFont font(QString::fromUtf8(line.family));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(20, baseline, QString::fromUtf8(line.text.c_str()));
        baseline += lineSpacing;
    }
    painter.end();
    return platform::Image(image);
}

// Columns of vertical writing: characters stacked top to bottom, columns drawn from right to
// left in the order given.
inline platform::Image drawnColumns(const std::vector<std::string>& columns, int width, int height,
                                    const char* family = "Noto Sans CJK SC", int pixelSize = 28) {
    ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    int x = width - 2 * pixelSize;
    for (const auto& column : columns) {
        int y = pixelSize * 2;
        for (const auto& character : platform::graphemes(column)) {
            painter.drawText(x, y, QString::fromUtf8(character.c_str()));
            y += pixelSize * 3 / 2;
        }
        x -= pixelSize * 3;
    }
    painter.end();
    return platform::Image(image);
}

// Edit distance over grapheme clusters divided by the expected length.
inline double characterErrorRate(const std::string& expected, const std::string& actual) {
    const auto a = platform::graphemes(expected), b = platform::graphemes(actual);
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min(
                {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return a.empty() ? (b.empty() ? 0.0 : 1.0) : double(previous[b.size()]) / double(a.size());
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (true) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return lines;
}

}  // namespace tarnix::test
