#pragma once
// Finds the help document and its images among the application's resources for an interface
// language. English looks for its own document and images first and falls back to the Chinese
// ones (image by image); a document that exists but fails its checks is never replaced by
// the other language's.

#include <QImage>
#include <expected>
#include <optional>
#include <string_view>

#include "help/help_document.h"
#include "platform/core/bundle.h"
#include "settings/app_language.h"

namespace tarnix {

class HelpContentLoading {
  public:
    virtual ~HelpContentLoading() = default;
    // The checked document, or why there is none.
    virtual std::expected<HelpDocument, HelpContentError> loadDocument(AppLanguage language) = 0;
    // The image of that name, or nothing when no folder holds a readable PNG of it.
    virtual std::optional<QImage> loadImage(std::string_view name, AppLanguage language) = 0;
};

class HelpContentLoader final : public HelpContentLoading {
  public:
    // The bundle must outlive the loader.
    explicit HelpContentLoader(const platform::Bundle& bundle) : bundle_(bundle) {}

    std::expected<HelpDocument, HelpContentError> loadDocument(AppLanguage language) override;
    std::optional<QImage> loadImage(std::string_view name, AppLanguage language) override;

  private:
    const platform::Bundle& bundle_;
};

}  // namespace tarnix
