#include "annotation/text_layout_cache.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <algorithm>
#include <bit>
#include <cstdio>

namespace tarnix::CaptureAnnotationRenderer {

namespace {

void appendNumber(std::string& out, double value) {
    // The exact bits, so two keys match only for equal attributes.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx|",
                  static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
    out += buffer;
}

// The styled string as a key: every attribute, then the characters.
std::string cacheKey(std::string_view text, const platform::TextAttributes& a) {
    std::string key = a.font.qfont().key().toStdString();
    key += '|';
    appendNumber(key, a.font.size());
    for (double v :
         {a.foreground.red, a.foreground.green, a.foreground.blue, a.foreground.alpha, a.obliqueness}) {
        appendNumber(key, v);
    }
    key += '\x1f';
    key.append(text);
    return key;
}

void clearMainThreadCache();

}  // namespace

uint64_t textLayoutCost(std::string_view text) {
    const qsizetype utf16 = QString::fromUtf8(text.data(), qsizetype(text.size())).size();
    return 64 * uint64_t(std::max<qsizetype>(1, utf16));
}

TextLayout makeTextLayout(std::string_view text, const platform::TextAttributes& attributes) {
    return TextLayout(text, attributes);
}

namespace {
void clearMainThreadCache() {
    threadTextLayoutCache().clear();
}
}  // namespace

BoundedCache<TextLayout>& threadTextLayoutCache() {
    thread_local BoundedCache<TextLayout> cache = [] {
        // Layouts hold Qt font engines, which must go before the application object does; the
        // main thread's cache would otherwise outlive it.
        auto* app = QCoreApplication::instance();
        if (app != nullptr && app->thread() == QThread::currentThread())
            qAddPostRoutine(clearMainThreadCache);
        return BoundedCache<TextLayout>(kTextLayoutCacheCountLimit, kTextLayoutCacheCostLimit);
    }();
    return cache;
}

TextLayout textLayout(std::string_view text, const platform::TextAttributes& attributes) {
    BoundedCache<TextLayout>& cache = threadTextLayoutCache();
    const std::string key = cacheKey(text, attributes);
    if (const TextLayout* hit = cache.find(key)) return *hit;
    TextLayout layout = makeTextLayout(text, attributes);
    cache.insert(key, layout, textLayoutCost(text));
    return layout;
}

}  // namespace tarnix::CaptureAnnotationRenderer
