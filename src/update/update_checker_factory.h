#pragma once
// The shell's choice of update checker: the controller when this build has an update service
// and it can be built, the inert checker when it cannot, and a checker that says this build
// has no update service (and sends nothing) when it was built without one.

#include <memory>

#include "settings/neighbours/update_checking.h"
#include "update/update_controlling.h"
#include "update/update_presenting.h"

namespace tarnix {

// Answers every check with `unavailable`; a check the user asked for says that this build
// has no update service.
class NoUpdateServiceChecker final : public UpdateChecking {
  public:
    explicit NoUpdateServiceChecker(std::shared_ptr<UpdatePresenting> presenter,
                                    std::function<AppLanguage()> language)
        : presenter_(std::move(presenter)), language_(std::move(language)) {}
    bool isUpdateRequired() override { return false; }
    platform::Task<UpdateCheckResult> check() override { co_return UpdateCheckResult{}; }
    void present(const UpdateCheckResult& result, bool userInitiated) override;
    void presentRequiredUpdateIfNeeded() override {}
    bool hasUpdateService() const override { return false; }

  private:
    std::shared_ptr<UpdatePresenting> presenter_;
    std::function<AppLanguage()> language_;
};

struct UpdateCheckers {
    std::shared_ptr<UpdateChecking> checker;        // what the rest of the system holds
    std::shared_ptr<UpdateControlling> controller;  // set only when a controller exists
};

UpdateCheckers makeUpdateCheckers();

}  // namespace tarnix
