#pragma once
// Pictures and screens for the capture tests: a root window whose every pixel is distinct,
// and screens described as the toolkit would; the coordinator's quiet collaborators.

#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/screen.h"
#include "platform/drawing/image.h"
#include "platform/x11/frontmost_application.h"
#include "settings/capture_filename_provider.h"
#include "settings/preferences_settings_store.h"

namespace tarnix::testing {

// Pixel (x, y) is (x mod 256, y mod 256, 40 * (x / 256) + 7, 255).
inline platform::Image distinctPixels(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = uchar(x & 255);
            row[4 * x + 1] = uchar(y & 255);
            row[4 * x + 2] = uchar(40 * (x >> 8) + 7);
            row[4 * x + 3] = 255;
        }
    }
    return platform::Image(image);
}

inline platform::Screen screen(platform::Rect frame, uint32_t displayNumber, double scale = 1) {
    platform::Screen s;
    s.frame = frame;
    s.visibleFrame = frame;
    s.displayNumber = displayNumber;
    s.backingScaleFactor = scale;
    return s;
}

// True when `part` equals the pixels of `whole` at (x, y).
inline bool samePixels(const platform::Image& part, const platform::Image& whole, int x, int y) {
    for (int row = 0; row < part.pixelHeight(); ++row)
        for (int column = 0; column < part.pixelWidth(); ++column)
            if (!(part.pixel(column, row) == whole.pixel(x + column, y + row))) return false;
    return true;
}

class MemoryPreferencesStore final : public PreferencesSettingsStoring {
  public:
    PreferencesSettings settings;
    PreferencesSettings load() override { return settings; }
    std::expected<void, SettingsStoreError> save(const PreferencesSettings&) override { return {}; }
};

class FixedFilename final : public CaptureFilenameProviding {
  public:
    explicit FixedFilename(std::string name = "tarnix_shot.png") : name_(std::move(name)) {}
    std::string filename(platform::Date, const platform::TimeZone&) override { return name_; }

  private:
    std::string name_;
};

// No other application in front: nothing to activate, no key to send.
class NoFrontmostApplication final : public platform::FrontmostApplication {
  public:
    std::optional<platform::RunningApplication> frontmost() override { return std::nullopt; }
    void activate(const platform::RunningApplication&) override {}
    bool postCommandR(const platform::RunningApplication&) override { return false; }
};

}  // namespace tarnix::testing
