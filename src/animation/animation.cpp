#include "animation/animation.h"

#include "animation/chunks.h"
#include "animation/fine_clock.h"
#include "display/palette.h"
#include "formats/little_endian.h"
#include "frame/fatal_error.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <new>

AnimationState animation_state;

// The fine clock starts again from 0 when the BIOS count restarts at midnight.
constexpr int32_t UNITS_PER_DAY = static_cast<int32_t>(TICKS_PER_DAY * FINE_UNITS_PER_TICK);
// No due time lies further ahead than two frame delays; one that does was set before midnight.
constexpr int32_t LONGEST_WAIT_UNITS = 2 * 65536;

// Frame size of a frame header, its own 16 bytes included: only the low 16 bits count.
static uint16_t frame_size(const uint8_t* frame_header) {
    return load_u16(frame_header);
}
static uint16_t chunk_count(const uint8_t* frame_header) {
    return load_u16(frame_header + FLI_FRAME_AT_CHUNK_COUNT);
}
// Held in the header's speed field once the file is open (see open_animation).
static uint16_t frame_delay(const Animation* a) {
    return load_u16(a->header + FLI_AT_SPEED);
}

static bool playback_finished(const Animation* a) {
    return a->broken || a->next_frame >= a->end_frame;
}

template <typename T>
static T* allocate_array(uint16_t count) {
    void* block = heap_alloc(sizeof(T) * count);
    if (block) std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// A file without frames needs no arrays: nothing is ever read into them.
static bool allocate_frame_arrays(Animation* a) {
    if (a->frame_count == 0) return true;
    a->ready = allocate_array<int16_t>(a->frame_count);
    a->shown = allocate_array<int16_t>(a->frame_count);
    a->chunk_counts = allocate_array<uint16_t>(a->frame_count);
    a->chunk_bytes = allocate_array<uint16_t>(a->frame_count);
    a->buffers = allocate_array<uint8_t*>(a->frame_count);
    return a->ready && a->shown && a->chunk_counts && a->chunk_bytes && a->buffers;
}

Animation* open_animation(const char* file_name, uint16_t lead, Animation* object) {
    bool from_heap = object == nullptr;
    if (from_heap) {
        void* block = heap_alloc(sizeof(Animation));
        if (!block) return nullptr;
        object = new (block) Animation;
    } else {
        *object = Animation{};
    }
    Animation* a = object;
    a->heap_object = from_heap;
    a->ok = 1;
    a->next_frame = 0;
    animation_state.current = nullptr;
    a->lead = lead;

    a->file = open_resource_file(file_name);
    if (!a->file) {
        a->ok = 0;
        return a;
    }
    // A file too short for its header has no frames to show, and none of its speed.
    if (std::fread(a->header, 1, FLI_HEADER_BYTES, a->file) == FLI_HEADER_BYTES)
        a->frame_count = load_u16(a->header + FLI_AT_FRAME_COUNT);
    else
        std::memset(a->header, 0, FLI_HEADER_BYTES);
    a->end_frame = a->frame_count;

    uint16_t speed = std::max(load_u16(a->header + FLI_AT_SPEED), MINIMUM_SPEED);
    if (a->lead >= a->frame_count) a->lead = a->frame_count > 0 ? a->frame_count - 1 : 0;
    if (!allocate_frame_arrays(a)) a->ok = 0;
    store_u16(a->header + FLI_AT_SPEED, static_cast<uint16_t>(speed * UNITS_PER_SPEED_STEP));
    timer_start();
    return a;
}

// No frame from k on can be read: the animation ends before it, and timed playback may not
// wait for frames that will never come.
static void end_animation_before(Animation* a, uint16_t k) {
    a->end_frame = std::min(a->end_frame, k);
    if (a->lead >= a->end_frame)
        a->lead = a->end_frame > 0 ? static_cast<uint16_t>(a->end_frame - 1) : 0;
}

// Decodes one frame's chunks onto the screen; the animation ends after a frame that did not
// decode cleanly, since what follows it cannot be trusted.
static void draw_frame(Animation* a, uint16_t k, const uint8_t* chunks, uint16_t count,
                       uint16_t bytes) {
    chunk_cursor.next = chunks;
    if (!render_chunks(0, SCREEN_HEIGHT - 1, count, chunks + bytes)) a->broken = 1;
    pc->trace("frame %d", k);
}

// Takes the header of the following frame from the end of a frame's buffer; when the file
// ended inside the frame there is no following frame, and the animation ends after it.
static void take_next_header(Animation* a, uint16_t k, const uint8_t* buffer, size_t got) {
    uint16_t size = frame_size(a->frame_header);
    a->chunk_bytes[k] = static_cast<uint16_t>(std::min<size_t>(got, size - FLI_FRAME_HEADER_BYTES));
    if (got == size) {
        a->next_header_at = buffer + size - FLI_FRAME_HEADER_BYTES;
        std::memcpy(a->frame_header, a->next_header_at, FLI_FRAME_HEADER_BYTES);
    } else {
        a->next_header_at = nullptr;
        end_animation_before(a, static_cast<uint16_t>(k + 1));
    }
}

const char* const animation_problem =
    "it is missing, cannot be opened, is not an FLI animation or its first frame is cut short";

int16_t start_animation(Animation* a) {
    if (!a->ok) return 0;
    animation_state.current = nullptr;
    // A frame 0 whose header is missing or too small to hold itself: nothing to show.
    bool readable =
        a->frame_count > 0 &&
        std::fread(a->frame_header, 1, FLI_FRAME_HEADER_BYTES, a->file) == FLI_FRAME_HEADER_BYTES &&
        frame_size(a->frame_header) >= FLI_FRAME_HEADER_BYTES;
    if (!readable) {
        end_animation_before(a, 0);
    } else {
        uint16_t size = frame_size(a->frame_header);
        uint8_t* buffer = static_cast<uint8_t*>(heap_alloc(size));
        if (!buffer) {
            a->ok = 0;
            return 0;
        }
        size_t got = std::fread(buffer, 1, size, a->file);
        uint16_t count = chunk_count(a->frame_header);
        take_next_header(a, 0, buffer, got);
        draw_frame(a, 0, buffer, count, a->chunk_bytes[0]);
        a->shown[0] = 1;
        heap_free(buffer);
    }
    animation_state.current = a;
    a->next_frame = 1;
    return 1;
}

void read_next_frame(Animation* a) {
    uint16_t k = a->loaded;
    if (k >= a->end_frame) return;
    uint16_t size = frame_size(a->frame_header);
    size_t got = std::fread(a->buffers[k], 1, size, a->file);
    a->chunk_counts[k] = chunk_count(a->frame_header);
    take_next_header(a, k, a->buffers[k], got);
    // The handler may take the frame as soon as this flag is set: it comes last.
    a->ready[k] = 1;
    a->loaded = static_cast<uint16_t>(k + 1);
    pc->trace("read %d", k);
}

// on_timer_tick on the user timer tick for as long as the object lives, so that it is
// removed on every way out of play_animation, an unwinding WindowClosed included.
struct TickHandlerInstallation {
    bool installed = false;
    void install() {
        pc->add_tick_handler(on_timer_tick);
        installed = true;
    }
    ~TickHandlerInstallation() {
        if (installed) pc->remove_tick_handler(on_timer_tick);
    }
};

static void release_shown_frames(Animation* a) {
    for (uint16_t i = a->released; i < a->loaded; ++i) {
        if (!a->shown[i]) continue;
        heap_free(a->buffers[i]);
        a->buffers[i] = nullptr;
        a->released = static_cast<uint16_t>(i + 1);
    }
}

// Allocates and reads frame `loaded`. When memory has run out, timed playback starts at once
// (if it has not yet) and the allocation is tried again once shown frames have been released.
static void read_ahead(Animation* a) {
    if (a->loaded >= a->end_frame) return;
    uint16_t size = frame_size(a->frame_header);
    if (size < FLI_FRAME_HEADER_BYTES) {
        end_animation_before(a, a->loaded);  // a frame that cannot even hold its own header
        return;
    }
    a->buffers[a->loaded] = static_cast<uint8_t*>(heap_alloc(size));
    if (a->buffers[a->loaded]) {
        read_next_frame(a);
    } else if (a->released == a->loaded && a->next_frame >= a->loaded) {
        // Every frame read has been shown and released, and still the frame does not fit:
        // no memory will come free for it, so the animation ends here instead of waiting.
        end_animation_before(a, a->loaded);
    } else {
        a->lead = static_cast<uint16_t>(a->loaded - 1);
    }
}

int16_t play_animation(Animation* a) {
    TickHandlerInstallation handler;
    // Frame 0 was read and released by start_animation, when the file has one.
    a->loaded = std::min<uint16_t>(1, a->frame_count);
    a->released = a->loaded;
    while (a->ok && !playback_finished(a)) {
        if (a->loaded >= a->lead && !handler.installed) {
            a->due_time = static_cast<int32_t>(timer_read() + frame_delay(a));
            handler.install();
        }
        release_shown_frames(a);
        read_ahead(a);
        // The tick handler runs from the machine's pump: this is where the foreground lets
        // it show frames while the reading goes on.
        pc->pump();
    }
    return a->ok;
}

// Sets animation_state.tick_busy for as long as the handler runs, also when a pump inside it
// unwinds.
struct TickBusy {
    TickBusy() { animation_state.tick_busy = 1; }
    ~TickBusy() { animation_state.tick_busy = 0; }
};

void on_timer_tick() {
    if (animation_state.tick_busy) return;  // a frame is still being drawn from the previous tick
    TickBusy busy;
    if (animation_state.current) show_due_frame(animation_state.current);
}

void show_due_frame(Animation* a) {
    uint16_t k = a->next_frame;
    if (playback_finished(a) || !a->ready[k]) return;
    uint32_t now = timer_read();
    int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(a->due_time) - now);
    if (ahead > LONGEST_WAIT_UNITS) {
        // The clock restarted at midnight: keep the schedule on the new day's count, instead
        // of waiting a whole day for the frame.
        a->due_time -= UNITS_PER_DAY;
        ahead = static_cast<int32_t>(static_cast<uint32_t>(a->due_time) - now);
    }
    if (ahead >= WAIT_IN_HANDLER_UNITS) return;
    // The wait ends within the tick (or just after it when the handler ran late), so the
    // counter alone tells the time.
    uint32_t start = now;
    if (ahead > 0) pc->expect_count_steps(static_cast<uint32_t>(ahead));
    while (static_cast<int32_t>(static_cast<uint32_t>(a->due_time) - now) > 0 && now >= start)
        now = timer_read_after(now);

    draw_frame(a, k, a->buffers[k], a->chunk_counts[k], a->chunk_bytes[k]);
    a->ready[k] = 0;
    a->shown[k] = 1;
    a->due_time = static_cast<int32_t>(static_cast<uint32_t>(a->due_time) + frame_delay(a));
    if (k < a->frame_count) a->next_frame = static_cast<uint16_t>(k + 1);
}

void close_animation(Animation* a, uint16_t flags) {
    if (!a) return;
    if (animation_state.current == a) animation_state.current = nullptr;
    if (a->file) std::fclose(a->file);
    a->file = nullptr;
    // Whatever was allocated is released, also after a failed start (ok clear).
    if (a->buffers)
        for (uint16_t i = 0; i < a->loaded && i < a->frame_count; ++i) heap_free(a->buffers[i]);
    heap_free(a->buffers);
    heap_free(a->ready);
    heap_free(a->shown);
    heap_free(a->chunk_counts);
    heap_free(a->chunk_bytes);
    a->buffers = nullptr;
    a->ready = a->shown = nullptr;
    a->chunk_counts = a->chunk_bytes = nullptr;
    if ((flags & 1) && a->heap_object) {
        a->~Animation();
        heap_free(a);
    }
}

void play_crt(const char* file_name) {
    Animation animation;
    open_animation(file_name, STANDARD_LEAD, &animation);
    AnimationCloser closer{&animation, 2};
    if (!start_animation(&animation))
        fatal_error_after_fade(ErrorCode::animation_missing, file_name, animation_problem);
    play_animation(&animation);
}

void reset_animation_state() {
    animation_state = AnimationState{};
    chunk_cursor = ChunkCursor{};
}
