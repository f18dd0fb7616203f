/*
 * Maps each kind of refused hot-key change to a fixed Chinese message, leaving the payload out of
 * the text.
 */
#include "settings/hot_key_configuration_error.h"

namespace tarnix {

std::string_view HotKeyConfigurationError::description() const {
    switch (kind) {
        case Kind::fixedToolbarConflict:
            return "快捷键与截图工具栏快捷键冲突";
        case Kind::configurableConflict:
            return "快捷键已被其他动作使用";
        case Kind::registrationFailed:
            return "快捷键注册失败";
        case Kind::captureInProgress:
            return "截图进行中";
        case Kind::missingModifier:
            return "快捷键必须包含修饰键";
        // Shares its wording with configurableConflict, so the two kinds cannot be told apart by
        // their text.
        case Kind::duplicate:
            return "快捷键已被其他动作使用";
        case Kind::persistenceFailed:
            return "快捷键保存失败";
    }
    return "";
}

}  // namespace tarnix
