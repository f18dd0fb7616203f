#pragma once
// The update checker as the shell, the status menu and the preferences window see it, and
// the inert checker used when no update service can be built. The self-update subsystem
// implements the real one.

#include <optional>

#include "platform/date.h"
#include "platform/task.h"

namespace tarnix {

struct UpdateCheckResult {
    enum class Kind { available, grace, required, upToDate, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<platform::Date> deadline;  // for grace and required

    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};

class UpdateChecking {
  public:
    virtual ~UpdateChecking() = default;
    // True while the checker's state is `required`.
    virtual bool isUpdateRequired() = 0;
    // Joins a check already running.
    virtual platform::Task<UpdateCheckResult> check() = 0;
    // Shows the outcome; automatic presentations skip "up to date" and "unavailable".
    virtual void present(const UpdateCheckResult& result, bool userInitiated) = 0;
    // Shows the mandatory-update alert again when an update is required.
    virtual void presentRequiredUpdateIfNeeded() = 0;
};

// Never requires an update, answers every check with `unavailable`, presents nothing.
class UnavailableUpdateChecker final : public UpdateChecking {
  public:
    bool isUpdateRequired() override { return false; }
    platform::Task<UpdateCheckResult> check() override { co_return UpdateCheckResult{}; }
    void present(const UpdateCheckResult&, bool) override {}
    void presentRequiredUpdateIfNeeded() override {}
};

}  // namespace tarnix
