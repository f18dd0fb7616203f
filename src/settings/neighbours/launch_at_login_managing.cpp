/*
 * Words a failed autostart change for a desktop user: the operation errors map to fixed bilingual
 * texts, and a service error passes through with its own description.
 */
#include "settings/neighbours/launch_at_login_managing.h"

namespace tarnix {

std::string launchAtLoginErrorMessage(LaunchAtLoginOperationError error, AppLanguage language) {
    // Each enumerator returns from its own case, so a new one needs a text here or it falls
    // through to the empty string at the end.
    switch (error) {
        case LaunchAtLoginOperationError::requiresApproval:
            return std::string(
                pick(language,
                     "Allow Tarnix in your desktop's startup applications to finish enabling this option.",
                     "需要在桌面的“自启动应用程序”设置中允许 Tarnix。"));
        case LaunchAtLoginOperationError::invalidSignature:
            return std::string(
                pick(language,
                     "This copy of Tarnix cannot be added to the autostart entries. Please reinstall "
                     "Tarnix.",
                     "当前 Tarnix 无法添加为自启动项。请重新安装 Tarnix。"));
        case LaunchAtLoginOperationError::serviceUnavailable:
            return std::string(pick(
                language, "The autostart folder could not be reached. Try again after restarting Tarnix.",
                "暂时无法访问自启动文件夹，请重新启动 Tarnix 后重试。"));
    }
    return {};
}

std::string launchAtLoginErrorMessage(const LaunchAtLoginFailure& failure, AppLanguage language) {
    // get_if yields null instead of throwing when the variant holds the service error.
    if (const auto* mapped = std::get_if<LaunchAtLoginOperationError>(&failure)) {
        return launchAtLoginErrorMessage(*mapped, language);
    }
    // The language has no effect on this path, and the error's code is not part of the message.
    return std::get<LaunchAtLoginServiceError>(failure).description;
}

}  // namespace tarnix
