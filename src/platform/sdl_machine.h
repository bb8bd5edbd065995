// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL2 machine: the stand-in PC over a real window, the system mouse, the keyboard and the
// sound card. Only src/platform/sdl_*.cpp include SDL; this header names its types only.
#pragma once

#include "platform/crisp_scale.h"
#include "platform/machine.h"
#include "platform/view_geometry.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
class SdlSpeaker;

struct SdlOptions {
    int scale = 3;            // window width as a multiple of the screen's 320 pixels
    bool fullscreen = false;  // start full screen
};

class SdlMachine : public Machine {
public:
    explicit SdlMachine(SdlOptions options = {});
    ~SdlMachine() override;

    // For tests: the window's size in window units (0 x 0 while no window is open).
    void window_size(int& width, int& height) const;
    bool fullscreen() const;
    // For tests: the frequency the speaker plays (0: silent) and whether sound could open.
    uint32_t tone_hz() const { return tone_hz_; }
    bool sound_open() const;

    void show_failure(const std::string& title, const std::string& text) override;

protected:
    uint64_t now_us() const override;
    void poll_input() override;
    void advance_after_pump() override;
    void advance_to_retrace() override;
    bool open_display(std::string& why) override;
    void close_display() override;
    void present() override;
    void tone(uint32_t hz) override;
    void start_sound(const std::vector<int16_t>& samples, int rate) override;
    void end_sound() override;
    uint64_t start_time_of_day_us() const override { return start_time_of_day_us_; }

private:
    uint64_t next_count_us(uint64_t now, uint64_t step) const;
    uint64_t next_due_us(uint64_t now) const;
    uint64_t handler_due_us(uint64_t now) const;
    bool close_to_moment(uint64_t now) const;
    void sleep_until(uint64_t due);
    bool create_renderer(std::string& why);
    bool renderer_is_software_gl() const;
    bool prepare_picture(const ViewRect& view);
    void destroy_textures();
    void destroy_display();
    void recover_renderer();
    void upload_screen();
    void draw_bars(const ViewRect& view, int out_w, int out_h);
    void draw_frame();
    void toggle_fullscreen();
    void flush_motion();
    void release_due_buttons();
    void handle_window_event(int event);
    void handle_key(int sym, int scancode, unsigned mods, bool repeat);
    void handle_text(const char* utf8);
    void handle_button(int button, bool down, int x, int y);

    SdlOptions options_;
    uint64_t counter_start_ = 0;
    uint64_t counter_hz_ = 1;
    uint64_t start_time_of_day_us_ = 0;
    uint64_t last_pump_end_us_ = 0;
    uint64_t nap_from_us_ = 0;          // when the last pump's nap began
    uint64_t last_input_us_ = 0;        // when the window's events were last taken
    bool just_retraced_ = false;        // the next pump does not nap
    uint64_t last_compare_period_ = 0;  // the screen is compared once per retrace period
    bool compared_once_ = false;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool software_renderer_ = false;  // draws with the processor, into the window's memory
    // The screen enlarged crisply: to the picture's size in the window for the software
    // renderer, which copies it as it is; to a whole multiple of the screen for a graphics
    // card, which scales it smoothly the rest of the way as it draws.
    SDL_Texture* picture_ = nullptr;
    int picture_w_ = 0, picture_h_ = 0;
    bool picture_stale_ = true;  // the texture does not hold the last frame yet
    CrispScaler scaler_;
    std::vector<uint32_t> frame_;  // the last screen uploaded, as ARGB
    bool video_started_ = false;
    bool upload_needed_ = false;  // frame_ does not hold the screen yet
    bool redraw_ = false;         // the window needs drawing even if the screen did not change

    bool motion_pending_ = false;
    int motion_x_ = 0, motion_y_ = 0;
    uint16_t buttons_down_ = 0;
    uint64_t pressed_at_us_[2] = {};
    uint64_t release_due_us_[2] = {};  // a quick click's release, held back until then

    std::unique_ptr<SdlSpeaker> speaker_;
    uint32_t tone_hz_ = 0;
};
