// The animation player: FLI files (.CRT, .NFL) shown full screen at the speed the file asks
// for. Frames are read ahead into DOS heap memory as far as it allows and shown from the user
// timer tick at their due times; each frame's memory is released once it has been shown, so
// long animations play from disk in whatever memory is free.
//
// Calling order: open_animation, start_animation, play_animation, close_animation. Most
// callers want play_crt, which does all four and ends the program with error 17 when the file
// cannot be played. A caller that runs the four itself should hold an AnimationCloser, so
// that the file and the frames are released when a WindowClosed or FatalError unwinds.
#pragma once

#include "formats/fli.h"

#include <cstdint>
#include <cstdio>

// Frame delay in fine-clock units (1/256 of a BIOS tick) per 1/70 s of the file's speed.
constexpr uint16_t UNITS_PER_SPEED_STEP = 66;
constexpr uint16_t MINIMUM_SPEED = 6;
// The lead that play_crt and the animation links use.
constexpr uint16_t STANDARD_LEAD = 5;
// A frame closer than this many fine-clock units to its due time is waited for inside the
// tick handler: the next tick (256 units away) would be too late. A frame due in the last 16
// units of a tick is shown at the next one.
constexpr int32_t WAIT_IN_HANDLER_UNITS = 240;

struct Animation {
    FILE* file = nullptr;
    uint16_t next_frame = 0;  // index of the next frame to show
    int32_t due_time = 0;     // fine-clock time at which next_frame is due
    // The file header; after open_animation its speed field (bytes 16, 17) holds the frame
    // delay in fine-clock units.
    uint8_t header[FLI_HEADER_BYTES] = {};
    uint8_t frame_header[FLI_FRAME_HEADER_BYTES] = {};  // header of the next frame to read
    const uint8_t* next_header_at = nullptr;  // where the last read frame's follower began
    uint16_t loaded = 0;    // frames read so far: the index of the next frame to read
    uint16_t released = 0;  // lowest frame whose buffer may still be held
    uint16_t lead = 0;      // frames read before timed playback starts
    int16_t ok = 0;         // cleared when the file is missing or memory runs out early

    // One entry per frame of the file (frame count entries), all from the DOS heap.
    uint8_t** buffers = nullptr;       // a frame's chunks followed by the next frame's header
    int16_t* ready = nullptr;          // read and not yet shown
    int16_t* shown = nullptr;          // shown
    uint16_t* chunk_counts = nullptr;  // chunk count of each frame read
    uint16_t* chunk_bytes = nullptr;   // bytes of chunks actually in each frame's buffer

    // Malformed files end early instead of being shown wrong: end_frame is lowered to the
    // first frame that cannot be read, and `broken` is set by the tick handler when a shown
    // frame's chunks ran past their buffer (no frame is shown after it).
    uint16_t frame_count = 0;
    uint16_t end_frame = 0;
    int16_t broken = 0;
    int16_t heap_object = 0;  // the object itself came from open_animation's allocation
};

// What plays.
struct AnimationState {
    Animation* current = nullptr;  // whose frames on_timer_tick shows; nullptr when none
    int16_t tick_busy = 0;         // set while on_timer_tick runs
};
extern AnimationState animation_state;
// Forgets the animation that played (its memory went with the machine's heap) and the chunk
// decoder's position.
void reset_animation_state();

// Opens the file through the resource lookup and prepares the arrays. With object nullptr a
// new Animation is allocated (nullptr returned when that fails); release it with flags bit 0.
Animation* open_animation(const char* file_name, uint16_t lead, Animation* object = nullptr);
// Shows frame 0 at once and makes the animation current; 0 when ok is clear or frame 0 cannot
// be read into memory.
int16_t start_animation(Animation* animation);
// What was wrong with an animation file that could not be started.
extern const char* const animation_problem;
// Shows frames 1 to frame count - 1 at their due times; returns ok.
int16_t play_animation(Animation* animation);
// Closes the file and releases what is still held; bit 0 of flags releases the object too.
void close_animation(Animation* animation, uint16_t flags);
// Plays one file from start to end with the standard lead; a file that cannot be started
// ends the program with error 17 ("Animation file missing.").
void play_crt(const char* file_name);

// Reads frame `loaded` into its already allocated buffer.
void read_next_frame(Animation* animation);
// The user timer tick handler: shows the current animation's frame when it is due.
void on_timer_tick();
void show_due_frame(Animation* animation);

// Closes an animation when it goes out of scope, also when an exception unwinds past it.
struct AnimationCloser {
    Animation* animation;
    uint16_t flags;
    ~AnimationCloser() {
        if (animation) close_animation(animation, flags);
    }
};
