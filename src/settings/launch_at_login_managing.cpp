/*
 * Words a failed login-item change for the user: known operation errors get a bilingual text that
 * speaks of macOS, other failures keep the description they arrived with.
 */
#include "settings/launch_at_login_managing.h"

namespace tarnix {

std::string launchAtLoginErrorMessage(LaunchAtLoginOperationError error, AppLanguage language) {
    // Without a default label, compilers can warn when a new enumerator has no text here.
    switch (error) {
        case LaunchAtLoginOperationError::requiresApproval:
            return std::string(pick(language,
                                    "Allow Tarnix in System Settings to finish enabling this option.",
                                    "需要在系统设置中允许 Tarnix。"));
        case LaunchAtLoginOperationError::invalidSignature:
            return std::string(
                pick(language,
                     "This copy of Tarnix has an invalid code signature and cannot be added as a "
                     "login item. Please reinstall the official version.",
                     "当前 Tarnix 的代码签名无效，无法添加为登录项。请重新安装官方版本。"));
        case LaunchAtLoginOperationError::serviceUnavailable:
            return std::string(
                pick(language,
                     "macOS could not access the login item service. Try again after restarting "
                     "Tarnix.",
                     "macOS 暂时无法访问开机启动服务，请重新启动 Tarnix 后重试。"));
    }
    // Reached only by a value outside the enumerators; the message is then empty.
    return {};
}

std::string launchAtLoginErrorMessage(const LaunchAtLoginFailure& failure, AppLanguage language) {
    if (const auto* mapped = std::get_if<LaunchAtLoginOperationError>(&failure)) {
        // The dereferenced enum matches the other overload exactly, so this does not recurse.
        return launchAtLoginErrorMessage(*mapped, language);
    }
    // std::get throws if the variant holds neither type, so a further alternative needs its own
    // branch above.
    return std::get<LaunchAtLoginServiceError>(failure).description;
}

}  // namespace tarnix
