// The font-family catalogue of SelectionToolbarState: asking the font database and sorting
// every name with a locale-aware comparison is slow, so the ordered list is cached until the
// preferred languages or the installed fonts change.

#include <QCollator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/core/text.h"
#include "settings/selection_toolbar_state.h"

namespace tarnix {

namespace {

// Keys match byte for byte, so "SimSun" is found and "simsun" is not. The table does two jobs:
// displayName takes labels from it, and isChineseFamily treats each key as Chinese, which puts the
// JP and KR families listed here in the Chinese group too. Adding an entry therefore also moves
// that family in the sorted list.
const std::map<std::string_view, std::string_view>& chineseFontFamilyNames() {
    static const std::map<std::string_view, std::string_view> names = {
        {"PingFang SC", "苹方-简"},
        {"PingFang TC", "蘋方-繁"},
        {"PingFang HK", "蘋方-港"},
        {"Songti SC", "宋体-简"},
        {"Songti TC", "宋體-繁"},
        {"Heiti SC", "黑体-简"},
        {"Heiti TC", "黑體-繁"},
        {"Kaiti SC", "楷体-简"},
        {"Kaiti TC", "楷體-繁"},
        {"STSong", "华文宋体"},
        {"STHeiti", "华文黑体"},
        {"STKaiti", "华文楷体"},
        {"STFangsong", "华文仿宋"},
        {"STYuanti", "华文圆体"},
        {"Hiragino Sans GB", "冬青黑体简体中文"},
        {"Microsoft YaHei", "微软雅黑"},
        {"Microsoft JhengHei", "微软正黑体"},
        {"SimSun", "宋体"},
        {"SimHei", "黑体"},
        {"KaiTi", "楷体"},
        {"FangSong", "仿宋"},
        // The CJK families of Linux distributions.
        {"Noto Sans CJK SC", "思源黑体-简"},
        {"Noto Sans CJK TC", "思源黑體-繁"},
        {"Noto Sans CJK HK", "思源黑體-港"},
        {"Noto Sans CJK JP", "思源黑体-日"},
        {"Noto Sans CJK KR", "思源黑体-韩"},
        {"Noto Sans Mono CJK SC", "思源等宽黑体-简"},
        {"Noto Sans Mono CJK TC", "思源等寬黑體-繁"},
        {"Noto Sans Mono CJK HK", "思源等寬黑體-港"},
        {"Noto Sans Mono CJK JP", "思源等宽黑体-日"},
        {"Noto Sans Mono CJK KR", "思源等宽黑体-韩"},
        {"Noto Serif CJK SC", "思源宋体-简"},
        {"Noto Serif CJK TC", "思源宋體-繁"},
        {"Noto Serif CJK HK", "思源宋體-港"},
        {"Noto Serif CJK JP", "思源宋体-日"},
        {"Noto Serif CJK KR", "思源宋体-韩"},
        {"Source Han Sans SC", "思源黑体"},
        {"Source Han Sans CN", "思源黑体 CN"},
        {"Source Han Sans TC", "思源黑體"},
        {"Source Han Sans TW", "思源黑體 TW"},
        {"Source Han Sans HC", "思源黑體 香港"},
        {"Source Han Serif SC", "思源宋体"},
        {"Source Han Serif CN", "思源宋体 CN"},
        {"Source Han Serif TC", "思源宋體"},
        {"Source Han Serif TW", "思源宋體 TW"},
        {"WenQuanYi Zen Hei", "文泉驿正黑"},
        {"WenQuanYi Zen Hei Mono", "文泉驿等宽正黑"},
        {"WenQuanYi Zen Hei Sharp", "文泉驿点阵正黑"},
        {"WenQuanYi Micro Hei", "文泉驿微米黑"},
        {"WenQuanYi Micro Hei Mono", "文泉驿等宽微米黑"},
        {"WenQuanYi Bitmap Song", "文泉驿点阵宋体"},
        {"AR PL UMing CN", "文鼎PL细上海宋 CN"},
        {"AR PL UMing TW", "文鼎PL細上海宋 TW"},
        {"AR PL UMing TW MBE", "文鼎PL細上海宋 TW MBE"},
        {"AR PL UMing HK", "文鼎PL細上海宋 HK"},
        {"AR PL UKai CN", "文鼎PL中楷 CN"},
        {"AR PL UKai TW", "文鼎PL中楷 TW"},
        {"AR PL UKai TW MBE", "文鼎PL中楷 TW MBE"},
        {"AR PL UKai HK", "文鼎PL中楷 HK"},
        {"Droid Sans Fallback", "Droid 黑体"},
        {"LXGW WenKai", "霞鹜文楷"},
        {"LXGW WenKai Mono", "霞鹜文楷等宽"},
    };
    return names;
}

// A family offered by several foundries is listed once per foundry, "Nimbus Sans [UKWN]" and
// "Nimbus Sans [URW ]": the name without the foundry is the one family the user chooses.
std::string withoutFoundry(std::string name) {
    // Only a bracket pair that closes the name is cut. In "Nimbus Sans [URW ]" the last " [" is at
    // 11 and the next bracket after it is the final character, so "Nimbus Sans" remains. A name
    // such as "Foo [a]b]" has an earlier bracket and stays whole, and open > 0 keeps a name that
    // starts with " [" from becoming empty.
    if (name.ends_with(']')) {
        const size_t open = name.rfind(" [");
        if (open != std::string::npos && open > 0 && name.find_first_of("[]", open + 2) == name.size() - 1)
            name.erase(open);
    }
    return platform::trimmed(name);
}

// The cast yields null both when no application exists and when it is a plain QCoreApplication.
// The font database needs a QGuiApplication, so code here asks this before using it.
bool hasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Empty means "no known system family"; displayName then recognises only the literal name
// "System".
std::string systemFamilyName() {
    if (!hasGuiApplication()) return {};
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    for (const QString& language : QLocale::system().uiLanguages())
        languages.push_back(language.toStdString());
    return languages;
}

// Only the first language counts: {"zh-Hant-TW", "en"} gives true, {"en-US", "zh-CN"} gives false,
// and so does an empty list.
bool prefersChinese(const std::vector<std::string>& languages) {
    return !languages.empty() && platform::lowercased(languages.front()).starts_with("zh");
}

bool isChineseFamily(const std::string& family, std::string_view systemFamily) {
    // A family missing from the table still counts as Chinese when its own name contains
    // ideographs. The system family does too, because its Chinese label is 系统.
    if (chineseFontFamilyNames().contains(family)) return true;
    return SelectionToolbarState::containsCJKIdeograph(
        SelectionToolbarState::displayName(family, AppLanguage::zhHans, systemFamily));
}

// The one shared catalogue. The lock is held for the whole computation so a second caller
// waits for the first instead of repeating it; the font database may announce a change on
// any thread.
class Catalog {
  public:
    static Catalog& shared() {
        // Never destroyed, so the `this` captured by the font-change connection stays valid even
        // while the process shuts down.
        static Catalog* catalog = new Catalog;  // lives for the whole process
        return *catalog;
    }

    // A cached list is reused only if the language list is identical, order included. Without a
    // GUI application the result is empty and nothing is cached, so a later call can still build
    // the real list.
    std::vector<std::string> families() {
        std::lock_guard lock(mutex_);
        if (!hasGuiApplication()) return {};
        // This has to come before the cache test, because it drops a list that was built under an
        // earlier application.
        connectOnce();
        std::vector<std::string> languages = preferredLanguages();
        if (cached_ && languages == languages_) return *cached_;
        std::vector<std::string> all;
        const std::string system = systemFamilyName();
        // The system family is added by hand in case the database does not list it;
        // orderedFamilies removes the duplicate when it does.
        if (!system.empty()) all.push_back(system);
        for (const QString& family : QFontDatabase::families()) all.push_back(family.toStdString());
        cached_ = SelectionToolbarState::TextFontCatalog::orderedFamilies(all, system, languages);
        languages_ = std::move(languages);
        return *cached_;
    }

    // Called from another thread during a computation, this waits for the lock and then drops the
    // list just stored, so the next families() call rebuilds it.
    void invalidate() {
        std::lock_guard lock(mutex_);
        cached_.reset();
    }

  private:
    // Listens to the current application; a new application (tests make several) is
    // listened to afresh and starts with an empty cache.
    void connectOnce() {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // The QPointer turns null when its application is destroyed, so a new application at the
        // same address is not mistaken for the old one.
        if (app == connectedApp_) return;
        // The application is also the context object, so the connection ends with it. The direct
        // connection drops the cache in the emitting thread before the signal returns, without
        // waiting for an event loop.
        QObject::connect(
            app, &QGuiApplication::fontDatabaseChanged, app, [this] { invalidate(); }, Qt::DirectConnection);
        connectedApp_ = app;
        cached_.reset();
    }

    // Recursive because families() holds it while calling into the font database; a change
    // signalled on the same thread enters invalidate() and would deadlock on a plain mutex.
    std::recursive_mutex mutex_;
    // No value means "not computed"; an empty vector would be a valid cached answer.
    std::optional<std::vector<std::string>> cached_;
    std::vector<std::string> languages_;
    QPointer<QGuiApplication> connectedApp_;
};

}  // namespace

std::vector<std::string> SelectionToolbarState::TextFontCatalog::fontFamilies() {
    return Catalog::shared().families();
}

// Works only on its arguments and the default locale, without touching the cache or the font
// database. Names are cleaned and deduplicated, then sorted into two groups, Chinese and other,
// with the user's own group first.
std::vector<std::string> SelectionToolbarState::TextFontCatalog::orderedFamilies(
    const std::vector<std::string>& families, std::string_view systemFamily,
    const std::vector<std::string>& preferredLanguages) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const std::string& family : families) {
        // Trimming comes first, since a trailing space would hide the closing bracket that
        // withoutFoundry looks for. The first of several equal names wins, so "Nimbus Sans [UKWN]"
        // and "Nimbus Sans [URW ]" leave one entry.
        std::string name = withoutFoundry(platform::trimmed(family));
        if (name.empty() || !seen.insert(name).second) continue;
        names.push_back(std::move(name));
    }
    const std::string system = platform::trimmed(systemFamily);
    const bool chineseFirst = prefersChinese(preferredLanguages);

    struct Keyed {
        bool late;
        QString name;
        std::string family;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        const bool chinese = isChineseFamily(name, system);
        // With English preferred, "SimSun" gives true != false and is late; with Chinese preferred
        // it gives true != true and comes first. The braces evaluate left to right, so the QString
        // is made before the name is moved away.
        keyed.push_back({chinese != chineseFirst, QString::fromStdString(name), std::move(name)});
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that differ only in case compare equal and keep their input order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.late != b.late) return !a.late;
        return collator.compare(a.name, b.name) < 0;
    });
    std::vector<std::string> ordered;
    ordered.reserve(keyed.size());
    for (Keyed& k : keyed) ordered.push_back(std::move(k.family));
    return ordered;
}

// Asks Qt for the system family on each call; a caller that labels many families can fetch it once
// and use the other overload.
std::string SelectionToolbarState::displayName(std::string_view fontFamily, AppLanguage language) {
    return displayName(fontFamily, language, systemFamilyName());
}

std::string SelectionToolbarState::displayName(std::string_view fontFamily, AppLanguage language,
                                               std::string_view systemFamily) {
    std::string name = platform::trimmed(fontFamily);
    if (name == "System" || (!systemFamily.empty() && name == platform::trimmed(systemFamily))) {
        return std::string(pick(language, "System", "系统"));
    }
    // Each language other than English gets the Chinese name from the table, or the trimmed family
    // name when there is no entry.
    if (language == AppLanguage::english) return name;
    auto it = chineseFontFamilyNames().find(name);
    return it != chineseFontFamilyNames().end() ? std::string(it->second) : name;
}

bool SelectionToolbarState::containsCJKIdeograph(std::string_view text) {
    // Decoded to code points first, since the range cannot be tested on UTF-8 bytes. Kana, Hangul
    // and ideographs outside this block do not count: "ヒラギノ" gives false, "ヒラギノ角ゴ" gives true
    // because of 角.
    for (char32_t c : platform::toUtf32(text)) {
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    }
    return false;
}

}  // namespace tarnix
