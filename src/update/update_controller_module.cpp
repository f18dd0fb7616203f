// The entry of the module tarnix-update (built only into the module, see CMakeLists.txt).
#include "update/update_controller_module.h"

extern "C" __attribute__((visibility("default"))) const tarnix::UpdateControllerModule*
tarnix_update_controller_module() {
    static const tarnix::UpdateControllerModule module{.makeController = tarnix::makeUpdateController};
    return &module;
}
