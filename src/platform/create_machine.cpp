#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "platform/sdl_machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

[[noreturn]] void bad_setting(const char* name, const std::string& value, const char* allowed) {
    std::fprintf(stderr, "parlas: %s=%s is not understood (%s)\n", name, value.c_str(), allowed);
    std::exit(2);
}

// A whole number from min to max; unset or empty gives the default.
int number_setting(const char* name, int fallback, int min, int max, const char* allowed) {
    std::string value = environment(name);
    if (value.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (!end || *end != 0 || n < min || n > max) bad_setting(name, value, allowed);
    return static_cast<int>(n);
}
}  // namespace

std::unique_ptr<Machine> create_sdl_machine_from_environment() {
    SdlOptions options;
    options.scale = number_setting("PARLASO_SCALE", 3, 1, 16, "a window scale from 1 to 16");
    options.fullscreen = number_setting("PARLASO_FULLSCREEN", 0, 0, 1, "0 or 1") == 1;
    auto machine = std::make_unique<SdlMachine>(options);
    apply_common_environment(*machine);
    return machine;
}

std::unique_ptr<Machine> create_machine_from_environment() {
    std::string video = environment("PARLASO_VIDEO");
    if (video.empty() || video == "sdl") return create_sdl_machine_from_environment();
    if (video == "headless") return create_headless_machine_from_environment();
    bad_setting("PARLASO_VIDEO", video, "sdl or headless");
}
