#pragma once
// The one error of the download, the integrity check, the installer and the command runner,
// and the bilingual text the failure alert shows for it.

#include <string>

#include "settings/app_language.h"

namespace tarnix {

struct AppUpdateInstallationError {
    enum class Kind {
        commandFailed,
        invalidDownload,
        checksumMismatch,
        invalidArchive,  // the update archive cannot be read or holds an unsafe entry
        applicationMissing,
        identityMismatch,
        versionMismatch,
        signatureInvalid,
        currentApplicationUnavailable,
        permissionDenied,
        commandTimedOut,
        cancelled,
        packageManaged,  // the running copy belongs to the system package manager
    };
    Kind kind = Kind::commandFailed;
    std::string message;  // commandFailed only

    static AppUpdateInstallationError of(Kind kind) { return {kind, {}}; }
    static AppUpdateInstallationError failed(std::string message) {
        return {Kind::commandFailed, std::move(message)};
    }

    friend bool operator==(const AppUpdateInstallationError&, const AppUpdateInstallationError&) = default;
};

// The English description of the error (the carried message for commandFailed).
std::string errorDescription(const AppUpdateInstallationError& error);
// The text the failure alert shows, English for `english`, Chinese otherwise.
std::string updateErrorMessage(const AppUpdateInstallationError& error, AppLanguage language);

}  // namespace tarnix
