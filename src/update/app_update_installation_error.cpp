/*
 * Turns an installation error into text through one table that holds three strings per kind. Both
 * public functions first return the carried message for commandFailed and consult the table for
 * the other kinds. One yields a fixed English description, the other the alert text in the chosen
 * language.
 */
#include "update/app_update_installation_error.h"

namespace tarnix {

namespace {

using Kind = AppUpdateInstallationError::Kind;

// The pointers refer to string literals, which live as long as the program, so a Texts can be
// copied and returned freely.
struct Texts {
    // Used by errorDescription; it can differ from the alert's English text, so a wording change
    // may need both.
    const char* description;
    const char* english;
    const char* chinese;
};

// The switch has no default, which lets a compiler warn when a new kind is added without texts.
Texts textsFor(Kind kind) {
    switch (kind) {
        // Empty because both callers handle this kind before they get here; its text exists only
        // in the error's message.
        case Kind::commandFailed:
            return {"", "", ""};
        case Kind::invalidDownload:
            return {"The update download is invalid.", "The downloaded file is invalid.",
                    "下载的更新文件无效。"};
        case Kind::checksumMismatch:
            return {"The downloaded update failed its integrity check.", "The file integrity check failed.",
                    "更新文件完整性校验未通过。"};
        case Kind::invalidArchive:
            return {"The update archive could not be opened.", "The update archive could not be opened.",
                    "无法打开更新包。"};
        case Kind::applicationMissing:
            return {"The update does not contain Tarnix.", "Tarnix was not found in the update.",
                    "更新包中没有找到 Tarnix。"};
        case Kind::identityMismatch:
            return {"The update belongs to a different application.",
                    "The update belongs to a different application.", "更新包的应用身份不匹配。"};
        case Kind::versionMismatch:
            return {"The downloaded version does not match the update information.",
                    "The update version does not match the server information.",
                    "更新包版本与服务器信息不一致。"};
        case Kind::signatureInvalid:
            return {"The update has an invalid signature.", "The update has an invalid signature.",
                    "更新包签名无效。"};
        case Kind::currentApplicationUnavailable:
            return {"This copy of Tarnix cannot be updated in place.",
                    "This copy of Tarnix cannot be updated in place. Install it from a release archive and "
                    "try again.",
                    "当前 Tarnix 无法就地更新，请从发布包安装后再试。"};
        case Kind::permissionDenied:
            return {"Administrator permission is required to install the update.",
                    "Installation permission was not granted.", "未获得覆盖安装所需的权限。"};
        case Kind::commandTimedOut:
            return {"The update command timed out.", "The update installer timed out. Please try again.",
                    "更新安装等待超时，请重试。"};
        case Kind::cancelled:
            return {"The update was cancelled.", "The update was cancelled.", "更新已取消。"};
        case Kind::packageManaged:
            return {"This copy of Tarnix is managed by the system package manager.",
                    "This copy of Tarnix was installed by the system package manager. Updates come from the "
                    "package "
                    "manager.",
                    "此 Tarnix 由系统软件包管理器安装，请通过软件包管理器更新。"};
    }
    // Reached only for a value outside the enumerators; it also gives every path a return value.
    return {"", "", ""};
}

}  // namespace

// For checksumMismatch this gives "The downloaded update failed its integrity check.", while
// updateErrorMessage in English gives "The file integrity check failed."
std::string errorDescription(const AppUpdateInstallationError& error) {
    if (error.kind == Kind::commandFailed) return error.message;
    return textsFor(error.kind).description;
}

std::string updateErrorMessage(const AppUpdateInstallationError& error, AppLanguage language) {
    // The carried message is shown as it is, whatever the language, because it has no translation.
    if (error.kind == Kind::commandFailed) return error.message;
    const Texts texts = textsFor(error.kind);
    return language == AppLanguage::english ? texts.english : texts.chinese;
}

}  // namespace tarnix
