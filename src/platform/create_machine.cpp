#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "platform/sdl_machine.h"
#include "platform/settings.h"

#include <string>

namespace {
// The window's settings are checked on either machine, so that a wrong one is never silent.
SdlOptions window_options() {
    SdlOptions options;
    options.scale =
        static_cast<int>(setting_number("PARLASO_SCALE", 3, 1, 16, "a window scale from 1 to 16"));
    options.fullscreen = setting_flag("PARLASO_FULLSCREEN", false);
    return options;
}
}  // namespace

std::unique_ptr<Machine> create_sdl_machine_from_environment() {
    auto machine = std::make_unique<SdlMachine>(window_options());
    apply_common_environment(*machine);
    return machine;
}

std::unique_ptr<Machine> create_machine_from_environment() {
    std::string video = setting_text("PARLASO_VIDEO");
    if (video.empty() || video == "sdl") return create_sdl_machine_from_environment();
    if (video != "headless") bad_setting("PARLASO_VIDEO", video, "sdl or headless");
    window_options();
    return create_headless_machine_from_environment();
}
