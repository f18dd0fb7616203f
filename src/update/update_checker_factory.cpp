/*
 * Picks the update checker for this build and connects it to a Qt presenter. makeUpdateCheckers()
 * looks for a configuration, then for the controller module's entry function, then for a
 * controller; failing at any of these gives a checker with a null controller.
 */
#include "update/update_checker_factory.h"

#include "platform/core/loadable_module.h"
#include "settings/settings_store.h"
#include "update/update_build_configuration.h"
#include "update/update_controller_module.h"
#include "update/update_presenter_qt.h"

namespace tarnix {

namespace {

// Handed on as a function, not as a value, so the settings are read again whenever a text is
// needed.
AppLanguage currentLanguage() {
    return SettingsStore().load().language;
}

}  // namespace

void NoUpdateServiceChecker::present(const UpdateCheckResult&, bool userInitiated) {
    // Automatic checks stay silent.
    if (!userInitiated) return;
    const bool english = language_() == AppLanguage::english;
    presenter_->runAlert({english ? "No Update Service" : "没有更新服务",
                          english
                              ? "This build of Tarnix has no update service. Updates come with a new build."
                              : "此版本的 Tarnix 未配置更新服务，请通过新的安装包更新。",
                          {english ? "OK" : "确定"}});
}

UpdateCheckers makeUpdateCheckers() {
    auto presenter = std::make_shared<UpdatePresenterQt>();
    auto configuration = UpdateBuildConfiguration::fromBuild();
    if (!configuration)
        return {std::make_shared<NoUpdateServiceChecker>(presenter, currentLanguage), nullptr};
    // A module that cannot be loaded (logged by the loader) leaves the inert checker, as a
    // service that cannot be used does.
    const auto entry = platform::moduleSymbol(kUpdateControllerModuleName, kUpdateControllerModuleSymbol);
    if (!entry) return {std::make_shared<UnavailableUpdateChecker>(), nullptr};
    // The cast is valid only while the module exports exactly the function declared in its header,
    // so both must change together.
    const UpdateControllerModule* module =
        reinterpret_cast<decltype(&tarnix_update_controller_module)>(*entry)();
    auto controller = module->makeController(*configuration, presenter, currentLanguage);
    if (!controller) return {std::make_shared<UnavailableUpdateChecker>(), nullptr};
    // Both fields share one object.
    return {controller, controller};
}

}  // namespace tarnix
