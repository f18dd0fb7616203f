#pragma once
// The update controller with its network, signature and archive code (Qt Network, OpenSSL,
// libarchive) lives in the module tarnix-update (platform/core/loadable_module.h): a build with an
// update service loads it when it makes the controller, a build without one never does. The
// module exports one C function that gives this table.

#include <functional>
#include <memory>

#include "settings/app_language.h"
#include "update/update_build_configuration.h"
#include "update/update_controlling.h"
#include "update/update_presenting.h"

namespace tarnix {

struct UpdateControllerModule {
    // The controller for this build's service; nothing when its origin or keys cannot be used.
    std::shared_ptr<UpdateControlling> (*makeController)(const UpdateBuildConfiguration& configuration,
                                                         std::shared_ptr<UpdatePresenting> presenter,
                                                         std::function<AppLanguage()> language);
};

inline constexpr const char* kUpdateControllerModuleName = "tarnix-update";
inline constexpr const char* kUpdateControllerModuleSymbol = "tarnix_update_controller_module";

// The controller made directly, in the module and in the programs that link the whole update
// library (tests, the install helper).
std::shared_ptr<UpdateControlling> makeUpdateController(const UpdateBuildConfiguration& configuration,
                                                        std::shared_ptr<UpdatePresenting> presenter,
                                                        std::function<AppLanguage()> language);

}  // namespace tarnix

extern "C" const tarnix::UpdateControllerModule* tarnix_update_controller_module();
