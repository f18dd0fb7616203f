#pragma once
// The update checker as the shell, the status menu and the preferences window see it, and
// the inert checker used when no update service can be built. The self-update subsystem
// implements the real one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/date.h"
#include "platform/core/task.h"

namespace tarnix {

// The release a policy offers (the self-update subsystem decodes and verifies it).
struct AppUpdateRelease {
    std::string version;
    int64_t buildNumber = 0;
    std::string downloadURL;
    std::string sha256;
    std::string releaseNotes;

    friend bool operator==(const AppUpdateRelease&, const AppUpdateRelease&) = default;
};

struct UpdateCheckResult {
    enum class Kind { available, grace, required, upToDate, unavailable };

    UpdateCheckResult() = default;
    UpdateCheckResult(Kind resultKind, std::optional<platform::Date> graceDeadline = std::nullopt,
                      std::optional<AppUpdateRelease> offeredRelease = std::nullopt)
        : kind(resultKind), deadline(graceDeadline), release(std::move(offeredRelease)) {}

    Kind kind = Kind::unavailable;
    std::optional<platform::Date> deadline;   // for grace and required
    std::optional<AppUpdateRelease> release;  // for available, grace and required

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
    // False when this build has no update service at all (no checks, no network traffic).
    virtual bool hasUpdateService() const { return true; }
};

// Never requires an update, answers every check with `unavailable`, presents nothing.
class UnavailableUpdateChecker final : public UpdateChecking {
  public:
    bool isUpdateRequired() override { return false; }
    platform::Task<UpdateCheckResult> check() override { co_return UpdateCheckResult{}; }
    void present(const UpdateCheckResult&, bool) override {}
    void presentRequiredUpdateIfNeeded() override {}
    bool hasUpdateService() const override { return false; }
};

}  // namespace tarnix
