#pragma once
// What the update controller shows, behind one interface so that the controller runs
// without windows in tests: the modal update window, modal alerts, the floating progress
// window, termination and the relaunch of the installed program. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_language.h"
#include "settings/neighbours/update_checking.h"

namespace tarnix {

// The modal answers: 1000 for the first button, 1001 for the second (or a window closed).
inline constexpr int kFirstButtonResponse = 1000;
inline constexpr int kSecondButtonResponse = 1001;

struct UpdateAlert {
    enum class Style { warning, critical };
    std::string title;
    std::string informativeText;
    std::vector<std::string> buttons;
    Style style = Style::warning;
};

struct UpdateWindowContent {
    AppUpdateRelease release;
    std::string title;
    std::optional<std::string> notice;
    AppLanguage language = AppLanguage::zhHans;
    std::string currentVersion;
    int64_t currentBuild = 0;
};

struct UpdateProgressPhase {
    enum class Kind { downloading, verifying, installing };
    Kind kind = Kind::downloading;
    std::optional<double> fraction;  // downloading only; nothing while the size is unknown
};

// The whole percentage a fraction in steps of 0.01 stands for (0.29 is 29, not 28).
int wholePercent(double fraction);

class UpdateProgressPresenting {
  public:
    virtual ~UpdateProgressPresenting() = default;
    virtual void setOnCancel(std::function<void()> handler) = 0;
    virtual void apply(const UpdateProgressPhase& phase) = 0;
    virtual void show() = 0;
    virtual void close() = 0;
};

class UpdatePresenting {
  public:
    virtual ~UpdatePresenting() = default;
    virtual int runUpdateWindow(const UpdateWindowContent& content) = 0;
    virtual int runAlert(const UpdateAlert& alert) = 0;
    virtual std::unique_ptr<UpdateProgressPresenting> makeProgressWindow(AppLanguage language,
                                                                         const std::string& version) = 0;
    virtual void terminateApplication() = 0;
    // Starts the installed program once this process has ended; false when it cannot start.
    virtual bool relaunch(const std::filesystem::path& executable) = 0;
};

}  // namespace tarnix
