#pragma once
// The help window: a fixed-width sidebar listing the chapters of the help document beside the
// content view showing the selected one. The document is loaded in the interface language
// each time the help is opened; while the window stays open the selected chapter and each
// chapter's scroll position are kept. Closing the window hides it for the next show().

#include <QColor>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "help/help_content_loader.h"
#include "help/help_content_view.h"
#include "help/help_image_preview_controller.h"
#include "settings/neighbours/help_window_controlling.h"
#include "settings/settings_store.h"

class QAbstractButton;
class QVBoxLayout;
class QWidget;

namespace tarnix {

class HelpWindowController final : public HelpWindowControlling {
  public:
    // Both collaborators must outlive the controller.
    HelpWindowController(AppSettingsStoring& settingsStore, HelpContentLoading& contentLoader);
    // Owning its loader (the application's: over the main bundle's resources).
    HelpWindowController(AppSettingsStoring& settingsStore,
                         std::unique_ptr<HelpContentLoading> contentLoader);
    ~HelpWindowController() override;

    void show() override;

    // Shows the chapter with that id; an unknown id does nothing.
    void selectChapter(const std::string& id);

    // What the window shows, for tests and the shell.
    QWidget* window() const;
    HelpContentView* contentView() const { return contentView_; }
    const std::optional<std::string>& selectedChapterID() const { return selectedChapterID_; }
    const std::vector<HelpChapter>& chapters() const { return chapters_; }
    bool isShowingError() const { return isShowingError_; }
    bool isSessionActive() const { return isSessionActive_; }
    // The sidebar's button for a chapter, if it has one.
    QAbstractButton* navigationButton(const std::string& id) const;
    HelpImagePreviewController* imagePreview() const { return imagePreviewController_.get(); }

  private:
    class HelpWindow;
    void buildWindow();
    void reloadContent();
    void rebuildNavigation();
    void updateNavigationSelection();
    void rememberScrollOffset();
    void renderSelectedChapter();
    void applyAccentColor();
    void presentImagePreview(const QImage& image, const std::string& caption, const std::string& label);
    void dismissImagePreview();
    void windowWillClose();
    QString text(std::string_view english, std::string_view chinese) const;

    std::unique_ptr<HelpContentLoading> ownedContentLoader_;
    AppSettingsStoring& settingsStore_;
    HelpContentLoading& contentLoader_;
    AppLanguage language_ = AppLanguage::zhHans;
    std::vector<HelpChapter> chapters_;
    std::optional<std::string> selectedChapterID_;
    std::map<std::string, double> scrollOffsets_;
    std::map<std::string, QPointer<QAbstractButton>> navigationButtons_;
    std::map<std::string, QPointer<QWidget>> navigationIndicatorViews_;
    std::unique_ptr<HelpWindow> window_;
    QWidget* sidebarView_ = nullptr;
    QVBoxLayout* navigationLayout_ = nullptr;
    HelpContentView* contentView_ = nullptr;
    // Declared after the window: released first, while its parent window still exists.
    std::unique_ptr<HelpImagePreviewController> imagePreviewController_;
    bool isSessionActive_ = false;
    bool isShowingError_ = false;
    std::shared_ptr<HelpWindowController*> self_;
};

}  // namespace tarnix
