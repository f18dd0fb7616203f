#pragma once
// Shared by the help tests: a QApplication for the widgets, small documents written as JSON,
// a loader that serves documents and images from memory, and a settings store in memory.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "help/help_content_loader.h"
#include "settings/settings_store.h"
#include "support/memory_settings_store.h"
#include "support/widget_test_support.h"

namespace tarnix::testing {

// A chapter object with the given id and blocks (a JSON array text).
inline std::string chapterJSON(const std::string& id, const std::string& blocks = "[]",
                               const std::string& title = "Title") {
    return R"({"id":")" + id + R"(","navigationTitle":")" + title + R"(","title":")" + title +
           R"(","introduction":"","tableOfContents":[],"shortcuts":[],"blocks":)" + blocks + "}";
}

inline std::string documentJSON(const std::string& chapters) {
    return R"({"version":1,"language":"en","windowTitle":"Help","chapters":[)" + chapters + "]}";
}

class MemoryHelpLoader final : public HelpContentLoading {
  public:
    std::map<AppLanguage, std::string> documents;
    std::map<std::string, QImage> images;
    int documentLoads = 0;

    std::expected<HelpDocument, HelpContentError> loadDocument(AppLanguage language) override {
        ++documentLoads;
        auto it = documents.find(language);
        if (it == documents.end())
            return std::unexpected(
                HelpContentError{HelpContentErrorCode::missingResource, "Help/zh-Hans.json"});
        return decodeHelpDocument(std::span<const char>(it->second.data(), it->second.size()));
    }
    std::optional<QImage> loadImage(std::string_view name, AppLanguage) override {
        auto it = images.find(std::string(name));
        if (it == images.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace tarnix::testing

#include <QDir>
#include <QWidget>
#include <cstdlib>

namespace tarnix::testing {

// Saves what a widget shows to $TARNIX_TEST_OUTPUT (or /tmp), for a person to look at.
inline void savePictureOf(QWidget& widget, const std::string& name) {
    const char* dir = std::getenv("TARNIX_TEST_OUTPUT");
    const QString folder = QString::fromUtf8(dir ? dir : "/tmp");
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace tarnix::testing
