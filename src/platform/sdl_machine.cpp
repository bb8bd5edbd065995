// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl_machine.h"

#include "platform/codepage.h"
#include "platform/screen_rgb.h"
#include "platform/sdl_speaker.h"
#include "platform/sdl_window_icon.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <X11/Xlib.h>
#include <langinfo.h>
#include <unistd.h>

namespace {
constexpr uint64_t US_PER_SECOND = 1000000;
// A program that only polls (see POLLING_GAP_US) sleeps until the next window event or the
// next thing that it can see change.
// A program that reads the clock to the microsecond is woken this often while it waits.
constexpr uint64_t FINE_TIME_NAP_US = 1000;
// The longest sleep, even with nothing due: signals and whatever else wants the program's
// attention are seen within it.
constexpr uint64_t LONGEST_SLEEP_US = 100000;
// The window system's wait counts in milliseconds: it is asked to wake this much before the
// due time, and the rest is slept exactly.
constexpr uint64_t EVENT_WAIT_MARGIN_US = 1500;
// A wait for the retrace, which is when a fade's next step is due, sleeps until this much
// before the retrace and spins the rest: waking from a sleep takes longer than that at times.
constexpr uint64_t RETRACE_SPIN_US = 300;
// A moment at which a frame may be drawn is not slept up to, since a wake-up comes late at
// times: the machine sleeps until this much before it and polls without a pause for the rest.
// Such moments are the one a tick handler has said it waits for and, while tick handlers are
// installed (an animation plays), each tick.
constexpr uint64_t MOMENT_SPIN_US = 1000;
// A tick handler's first reads of the clock are its own reckoning, not yet a wait: for one
// step of the count after it starts, its pumps do not sleep.
constexpr uint64_t HANDLER_RECKONING_US = CLOCKS_PER_COUNT_STEP * US_PER_SECOND / PIT_HZ;
// A frame of an animation is drawn by a tick handler: what would be shown this close before
// the next tick waits for it, so that the frame is drawn on time and shown at once.
constexpr uint64_t PRESENT_BEFORE_TICK_US = 3000;

// When to stop sleeping for such a moment: a while before it, or at once when it is close.
uint64_t spin_from_us(uint64_t moment, uint64_t now) {
    return moment > now + MOMENT_SPIN_US ? moment - MOMENT_SPIN_US : now;
}

uint64_t wall_time_of_day_us() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    uint64_t day_seconds = static_cast<uint64_t>(local.tm_hour) * 3600 +
                           static_cast<uint64_t>(local.tm_min) * 60 +
                           static_cast<uint64_t>(local.tm_sec % 60);
    return day_seconds * US_PER_SECOND + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

// Left to itself SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display is there; the player would face an invisible window. Unless the user has chosen a
// driver, only the ones that reach a screen are tried.
void choose_real_video_drivers() {
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Without a compositor's socket the Wayland probe only prints a complaint.
        if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("WAYLAND_SOCKET"))
            continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    // An empty list would let SDL try every driver again: name one that cannot exist.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

// The window's class is the menu entry's StartupWMClass, so that the desktop groups the
// window under its entry and icon (SDL would take the program's file name, parlas).
// SDL reads the class from its environment variables; one the user set wins.
void name_window_class() {
    setenv("SDL_VIDEO_X11_WMCLASS", "parlaso", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "parlaso", 0);
}

// The window system's input method turns key presses into text, dead keys and compose
// sequences included, in the character set of the locale it was opened in. Opened in a UTF-8
// locale it hands over every character, whatever locale the program runs in otherwise.
struct Utf8InputLocale {
    std::string previous;
    bool changed = false;
    Utf8InputLocale() {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        previous = current ? current : "C";
        if (is_utf8()) return;
        changed = true;
        if (std::setlocale(LC_CTYPE, "") && is_utf8()) return;
        if (std::setlocale(LC_CTYPE, "C.UTF-8") && is_utf8()) return;
        std::setlocale(LC_CTYPE, "en_US.UTF-8");
    }
    ~Utf8InputLocale() {
        if (changed) std::setlocale(LC_CTYPE, previous.c_str());
    }
    static bool is_utf8() {
        const char* set = nl_langinfo(CODESET);
        return set && std::strcmp(set, "UTF-8") == 0;
    }
};

uint16_t button_bit(int button) {
    if (button == SDL_BUTTON_LEFT) return 1;
    if (button == SDL_BUTTON_RIGHT) return 2;
    return 0;
}

// Cursor and function keys: the PC scan code that follows the 0 in the keyboard buffer.
int extended_scan_code(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return 59 + static_cast<int>(sym - SDLK_F1);
    return 0;
}

// The keypad's cursor keys while Num Lock is off.
int keypad_scan_code(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    default: return 0;
    }
}

int character_key_code(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return -1;
    }
}
}  // namespace

// ---- the machine ---------------------------------------------------------------------------

SdlMachine::SdlMachine(SdlOptions options)
    : options_(options), counter_start_(SDL_GetPerformanceCounter()),
      counter_hz_(SDL_GetPerformanceFrequency()), start_time_of_day_us_(wall_time_of_day_us()),
      speaker_(std::make_unique<SdlSpeaker>()) {
    if (counter_hz_ == 0) counter_hz_ = 1;
    if (options_.scale < 1) options_.scale = 1;
}

SdlMachine::~SdlMachine() {
    speaker_.reset();
    destroy_display();
}

uint64_t SdlMachine::now_us() const {
    uint64_t ticks = SDL_GetPerformanceCounter() - counter_start_;
    return ticks / counter_hz_ * US_PER_SECOND + ticks % counter_hz_ * US_PER_SECOND / counter_hz_;
}

// A program that only polls sleeps until what it watches can change; one that has just got
// its retrace, or that did some work since the last pump, goes on at once.
void SdlMachine::advance_after_pump() {
    uint64_t now = now_us();
    nap_from_us_ = now;
    if (just_retraced_)
        just_retraced_ = false;
    else if (now - last_pump_end_us_ < POLLING_GAP_US)
        sleep_until(next_due_us(now));
    last_pump_end_us_ = now_us();
}

// The earliest moment at which a program that only polls could see something change, input
// aside: a timer tick, a retrace's start or end, a held-back button release, a screen that is
// still to be shown.
uint64_t SdlMachine::next_due_us(uint64_t now) const {
    unsigned watch = watching();
    uint64_t due = now + LONGEST_SLEEP_US;
    if (in_tick_handler())
        due = std::min(due, handler_due_us(now));
    else if (watch & WATCH_FINE_TIME)
        due = std::min(due, now + FINE_TIME_NAP_US);
    if (tick_handlers_installed() && !in_tick_handler()) {
        uint64_t tick = tick_waiting() ? now : next_count_us(now, CLOCKS_PER_TICK);
        due = std::min(due, spin_from_us(tick, now));
    } else if ((watch & WATCH_TICKS) || tick_handlers_installed()) {
        due = std::min(due, next_count_us(now, CLOCKS_PER_TICK));
    }
    if (watch & WATCH_RETRACE) due = std::min(due, next_retrace_edge_us(now));
    for (uint64_t release : release_due_us_)
        if (release) due = std::min(due, release);
    // Inside a tick handler nothing is shown, so the screen need not be compared.
    if (renderer_ && !in_tick_handler() &&
        (redraw_ || upload_needed_ || screen_differs_from_shown()))
        due = std::min(due, retrace_start_us(retrace_period_index(now) + 1));
    return due;
}

// A tick handler waits, if at all, for a moment within its tick. When it has said which, it
// meets it closely (MOMENT_SPIN_US); otherwise it is woken at every step of the count it
// reads, so that it meets its moment when it comes.
uint64_t SdlMachine::handler_due_us(uint64_t now) const {
    uint64_t end = handler_wait_end_us();
    if (end > now) return spin_from_us(end, now);
    if (end == 0 && now < handler_start_us() + HANDLER_RECKONING_US) return now;
    return next_count_us(now, CLOCKS_PER_COUNT_STEP);
}

// Whether the program polls up to a moment it must meet closely (MOMENT_SPIN_US), or has
// reached a tick whose handlers have still to run.
bool SdlMachine::close_to_moment(uint64_t now) const {
    if (in_tick_handler()) {
        uint64_t end = handler_wait_end_us();
        return end > now && end <= now + MOMENT_SPIN_US;
    }
    return tick_handlers_installed() &&
           (tick_waiting() || next_count_us(now, CLOCKS_PER_TICK) <= now + MOMENT_SPIN_US);
}

// Waits for a window event until just before the due time, then sleeps the rest exactly. An
// event that ends the wait is taken at once, so the program reads the input it woke for.
void SdlMachine::sleep_until(uint64_t due) {
    uint64_t now = now_us();
    if (due <= now) return;
    if (window_ && due - now > EVENT_WAIT_MARGIN_US) {
        int ms = static_cast<int>((due - now - EVENT_WAIT_MARGIN_US) / 1000);
        if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms)) {
            poll_input();
            return;
        }
    }
    now = now_us();
    if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
}

// When the machine's clock reaches the next multiple of `step` input clocks, counted from the
// midnight before the start as the ticks are dispatched (a step of 65536: the next tick).
uint64_t SdlMachine::next_count_us(uint64_t now, uint64_t step) const {
    uint64_t since_midnight = start_time_of_day_us_ + now;
    uint64_t clocks = since_midnight / US_PER_SECOND * PIT_HZ +
                      since_midnight % US_PER_SECOND * PIT_HZ / US_PER_SECOND;
    uint64_t next = (clocks / step + 1) * step;
    uint64_t next_us =
        next / PIT_HZ * US_PER_SECOND + (next % PIT_HZ * US_PER_SECOND + PIT_HZ - 1) / PIT_HZ;
    return next_us - start_time_of_day_us_;
}

// The wait is for the first retrace after the program asked for it: a nap of the pump before
// may already have reached that retrace's start.
void SdlMachine::advance_to_retrace() {
    uint64_t now = now_us();
    uint64_t asked = nap_from_us_ < now ? nap_from_us_ : now;
    uint64_t target = retrace_start_us(retrace_period_index(asked) + 1);
    while (now + RETRACE_SPIN_US < target) {
        std::this_thread::sleep_for(std::chrono::microseconds(target - RETRACE_SPIN_US - now));
        now = now_us();
    }
    while (now < target) now = now_us();
    last_pump_end_us_ = now;
    just_retraced_ = true;
}

void SdlMachine::window_size(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
}

bool SdlMachine::fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SdlMachine::sound_open() const {
    return speaker_ && speaker_->is_open();
}

void SdlMachine::tone(uint32_t hz) {
    tone_hz_ = hz;
    if (speaker_) speaker_->play(hz);
}

void SdlMachine::start_sound(const std::vector<int16_t>& samples, int rate) {
    if (speaker_) speaker_->play_recording(samples, rate);
}

void SdlMachine::end_sound() {
    if (speaker_) speaker_->stop_recording();
}

// ---- the window ----------------------------------------------------------------------------

namespace {

// A window destroyed under the program (by another client) makes each later request on it
// fail: the first failure closes the window as the player would, and the rest are ignored
// rather than ending the process from inside Xlib.
bool x_requests_failed = false;

int on_x_error(Display*, XErrorEvent*) {
    x_requests_failed = true;
    Machine::request_close_from_signal();
    return 0;
}

// The connection to the display is gone: no pump will come back, and Xlib would end the
// process once this returns. The program saves and says goodbye first.
int on_x_connection_lost(Display*) {
    Machine::end_for_lost_display();
}

bool on_x11 = false;

// Set again before each round of events: SDL puts handlers of its own in place for a while
// at times, and one of them may hand back Xlib's, which ends the process.
void catch_x_failures() {
    if (!on_x11) {
        const char* driver = SDL_GetCurrentVideoDriver();
        on_x11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    }
    if (!on_x11) return;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_connection_lost);
}

}  // namespace

bool SdlMachine::open_display(std::string& why) {
    if (!video_started_) {
        // The first click into an inactive window is a click, as it would be on the PC.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        choose_real_video_drivers();
        name_window_class();
        Utf8InputLocale input_locale;  // the input method opens with the video subsystem
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = std::string("no window can be opened (") + SDL_GetError() + ")";
            return false;
        }
        video_started_ = true;
    }
    int scale = options_.scale;
    int width = 0, height = 0;
    window_size_for_scale(scale, width, height);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        while (scale > 1 && (width > usable.w || height > usable.h)) {
            --scale;
            window_size_for_scale(scale, width, height);
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Parlaso", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) {
        why = std::string("no window can be opened (") + SDL_GetError() + ")";
        destroy_display();
        return false;
    }
    catch_x_failures();
    if (SDL_Surface* icon = make_window_icon()) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
    if (!create_renderer(why)) {
        destroy_display();
        return false;
    }
    // After the renderer: making an OpenGL renderer may recreate the window, which forgets a
    // minimum size given before.
    int min_width = 0, min_height = 0;
    window_size_for_scale(1, min_width, min_height);
    SDL_SetWindowMinimumSize(window_, min_width, min_height);
    // Made now for the window's first size, so that a renderer without the texture fails here.
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    if (!prepare_picture(letterbox_4_3(out_w, out_h))) {
        why = std::string("no texture for the screen (") + SDL_GetError() + ")";
        destroy_display();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    upload_needed_ = true;
    redraw_ = true;
    compared_once_ = false;
    return true;
}

// An OpenGL driver that draws with the processor (Mesa's llvmpipe, softpipe or swrast, as
// under a virtual X server) spends more on each present than SDL's own software renderer,
// which draws the same picture.
bool SdlMachine::renderer_is_software_gl() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned GL_RENDERER_NAME = 0x1F01;
    const unsigned char* name = get_string ? get_string(GL_RENDERER_NAME) : nullptr;
    if (!name) return false;
    std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos ||
           text.find("softpipe") != std::string::npos ||
           text.find("Software Rasterizer") != std::string::npos;
}

bool SdlMachine::create_renderer(std::string& why) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (renderer_ && !(chosen && *chosen) && renderer_is_software_gl()) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // Or SDL would pass the software renderer's pictures through that OpenGL driver too.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    }
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        why = std::string("no renderer for the window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_RendererInfo info{};
    software_renderer_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    return true;
}

void SdlMachine::destroy_textures() {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    picture_w_ = picture_h_ = 0;
    picture_stale_ = true;
}

void SdlMachine::destroy_display() {
    destroy_textures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    // Ending the video puts Xlib's own error handler back, which ends the process at the next
    // failed request: once the window was destroyed elsewhere, the connection is left to the
    // end of the process instead.
    if (video_started_ && !x_requests_failed) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
    motion_pending_ = false;
    buttons_down_ = 0;
    for (auto& release : release_due_us_) release = 0;
    set_buttons(0);
    set_shift(false);
}

void SdlMachine::close_display() {
    destroy_display();
}

void SdlMachine::toggle_fullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

// ---- showing the screen --------------------------------------------------------------------

// Made at the size the view needs and filled from the last frame uploaded; the texture's
// pixels are written where they lie, without a copy in between.
bool SdlMachine::prepare_picture(const ViewRect& view) {
    int w = view.w, h = view.h;
    if (!software_renderer_) {
        w = SCREEN_WIDTH * crisp_factor(SCREEN_WIDTH, view.w);
        h = SCREEN_HEIGHT * crisp_factor(SCREEN_HEIGHT, view.h);
    }
    if (!picture_ || w != picture_w_ || h != picture_h_) {
        destroy_textures();
        // In the window's own format the software renderer's copy is a plain one.
        Uint32 format =
            SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888 && software_renderer_
                ? SDL_PIXELFORMAT_RGB888
                : SDL_PIXELFORMAT_ARGB8888;
        picture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!picture_) return false;
        SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(picture_,
                                software_renderer_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        picture_w_ = w;
        picture_h_ = h;
    }
    if (!picture_stale_ || frame_.size() != static_cast<size_t>(SCREEN_BYTES)) return true;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return false;
    scaler_.scale(frame_.data(), w, h, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(picture_);
    picture_stale_ = false;
    return true;
}

// The black around a picture of another shape than the window's. A graphics card's next
// frame starts undefined; the software renderer's stays as drawn until the window changes.
void SdlMachine::draw_bars(const ViewRect& view, int out_w, int out_h) {
    SDL_Rect bars[4];
    int count = 0;
    if (view.y > 0) bars[count++] = {0, 0, out_w, view.y};
    if (view.y + view.h < out_h)
        bars[count++] = {0, view.y + view.h, out_w, out_h - view.y - view.h};
    if (view.x > 0) bars[count++] = {0, view.y, view.x, view.h};
    if (view.x + view.w < out_w)
        bars[count++] = {view.x + view.w, view.y, out_w - view.x - view.w, view.h};
    if (count == 0) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRects(renderer_, bars, count);
}

// One copy of the picture into the window, and the bars when they need drawing.
void SdlMachine::draw_frame() {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    ViewRect view = letterbox_4_3(out_w, out_h);
    if (view.w <= 0 || view.h <= 0 || !prepare_picture(view)) return;
    if (redraw_ || !software_renderer_) draw_bars(view, out_w, out_h);
    SDL_Rect dest{view.x, view.y, view.w, view.h};
    SDL_RenderCopy(renderer_, picture_, nullptr, &dest);
    SDL_RenderPresent(renderer_);
}

void SdlMachine::upload_screen() {
    frame_.resize(SCREEN_BYTES);
    screen_to_argb(video, dac(), frame_.data());
    picture_stale_ = true;
}

// Shown at most once per retrace period, and only when something changed or the window
// needs drawing again.
void SdlMachine::present() {
    // At the start of a retrace the program gets the processor first (to write the DAC, as it
    // would on the PC); the screen is shown at the next pump, within the same retrace. A tick
    // handler may be waiting for its moment to draw: the screen is shown once it has returned.
    if (!renderer_ || just_retraced_ || in_tick_handler()) return;
    uint64_t now = now_us();
    if (tick_handlers_installed() &&
        next_count_us(now, CLOCKS_PER_TICK) - now < PRESENT_BEFORE_TICK_US)
        return;
    uint64_t period = retrace_period_index(now);
    if (compared_once_ && period == last_compare_period_) return;
    compared_once_ = true;
    last_compare_period_ = period;
    bool changed = screen_changed_since_present();
    if (!changed && !redraw_ && !upload_needed_) return;
    if (changed || upload_needed_) upload_screen();
    draw_frame();
    upload_needed_ = false;
    redraw_ = false;
}

// After a lost rendering device the picture is made again from the last frame shown.
void SdlMachine::recover_renderer() {
    destroy_textures();
    if (frame_.size() != static_cast<size_t>(SCREEN_BYTES)) upload_needed_ = true;
    redraw_ = true;
}

// ---- input ---------------------------------------------------------------------------------

void SdlMachine::flush_motion() {
    if (!motion_pending_ || !window_) return;
    motion_pending_ = false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    int kit_x = 0, kit_y = 0;
    window_to_kit(letterbox_4_3(w, h), motion_x_, motion_y_, kit_x, kit_y);
    move_click_point(kit_x, kit_y);
}

void SdlMachine::handle_button(int button, bool down, int x, int y) {
    motion_pending_ = true;
    motion_x_ = x;
    motion_y_ = y;
    flush_motion();
    uint16_t bit = button_bit(button);
    if (!bit) return;
    int index = bit == 1 ? 0 : 1;
    uint64_t now = now_us();
    if (down) {
        buttons_down_ |= bit;
        pressed_at_us_[index] = now;
        release_due_us_[index] = 0;
    } else if (buttons_down_ & bit) {
        uint64_t shown_until = pressed_at_us_[index] + MIN_PRESS_US;
        if (now >= shown_until)
            buttons_down_ &= static_cast<uint16_t>(~bit);
        else
            release_due_us_[index] = shown_until;
    }
    set_buttons(buttons_down_);
}

void SdlMachine::release_due_buttons() {
    uint64_t now = now_us();
    for (int index = 0; index < 2; ++index) {
        if (release_due_us_[index] && now >= release_due_us_[index]) {
            release_due_us_[index] = 0;
            buttons_down_ &= static_cast<uint16_t>(~(1u << index));
        }
    }
    set_buttons(buttons_down_);
}

void SdlMachine::handle_key(int sym, int scancode, unsigned mods, bool repeat) {
    bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if (sym == SDLK_F11 || (enter && (mods & KMOD_ALT))) {
        if (!repeat) toggle_fullscreen();
        return;
    }
    if (sym == SDLK_F2) {
        if (!repeat) set_voice(!voice_on());
        return;
    }
    // Letters, digits and the space bar come as text (SDL_TEXTINPUT), not here.
    int code = character_key_code(sym);
    if (code >= 0) {
        push_key(static_cast<uint8_t>(code));
        return;
    }
    int scan = extended_scan_code(sym);
    if (!scan && !(mods & KMOD_NUM)) scan = keypad_scan_code(static_cast<SDL_Scancode>(scancode));
    if (scan) push_extended_key(static_cast<uint8_t>(scan));
}

void SdlMachine::handle_text(const char* utf8) {
    for (char c : utf8_to_cp850(utf8)) push_key(static_cast<uint8_t>(c));
}

void SdlMachine::handle_window_event(int event) {
    switch (event) {
    case SDL_WINDOWEVENT_CLOSE: request_close(); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: redraw_ = true; break;
    default: break;
    }
}

void SdlMachine::poll_input() {
    if (!window_) return;
    // A tick handler that waits for its moment pumps every step of the timer's count: the
    // window's events are taken as often as elsewhere, not at each of those pumps. Close to a
    // moment that must be met they wait for it: taking them can take longer than that.
    uint64_t now = now_us();
    if (in_tick_handler() && now - last_input_us_ < FINE_TIME_NAP_US) return;
    if (close_to_moment(now)) return;
    last_input_us_ = now;
    catch_x_failures();
    release_due_buttons();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: request_close(); break;
        case SDL_WINDOWEVENT: handle_window_event(e.window.event); break;
        case SDL_MOUSEMOTION:
            motion_pending_ = true;
            motion_x_ = e.motion.x;
            motion_y_ = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handle_button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            break;
        case SDL_KEYDOWN:
            handle_key(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod,
                       e.key.repeat != 0);
            break;
        case SDL_TEXTINPUT: handle_text(e.text.text); break;
        case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
        case SDL_RENDER_DEVICE_RESET: recover_renderer(); break;
        default: break;
        }
    }
    flush_motion();
    set_shift((SDL_GetModState() & KMOD_SHIFT) != 0);
}

void SdlMachine::show_failure(const std::string& title, const std::string& text) {
    // Whoever reads standard error on a terminal has the message already.
    if (isatty(STDERR_FILENO)) return;
    trace("failure shown: %s", title.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}
