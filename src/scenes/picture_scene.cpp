// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenes/picture_scene.h"

#include "animation/animation.h"
#include "content/completion_mark.h"
#include "content/nodes.h"
#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/resource_files.h"
#include "platform/dos_heap.h"
#include "platform/machine.h"
#include "profile/player_file.h"
#include "scenes/item_panel.h"
#include "scenes/item_question.h"
#include "sound/voice.h"
#include "text_input/font.h"
#include "text_input/input.h"
#include "text_input/keyboard.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr Box answer_strip = {0, 0, 319, ANSWER_STRIP_TOP};

int16_t to_int16(int value) {
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// The open .PIC file, read strictly forward. Every record is left at its end whatever its
// image gave, so that the next header is read from its place, and nothing past the end of the
// file is ever read.
struct PicFile {
    FILE* file = nullptr;
    long length = 0;

    explicit PicFile(FILE* f) : file(f) {
        if (file == nullptr) return;
        std::fseek(file, 0, SEEK_END);
        length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
    }
    ~PicFile() {
        if (file != nullptr) std::fclose(file);
    }
    PicFile(const PicFile&) = delete;
    PicFile& operator=(const PicFile&) = delete;
};

// A record header; once the file has ended, an empty record that holds and draws nothing.
PicRecordHeader read_header(PicFile& pic) {
    uint8_t bytes[PIC_HEADER_BYTES];
    if (std::fread(bytes, 1, sizeof bytes, pic.file) != sizeof bytes) return PicRecordHeader{};
    return decode_pic_header(bytes);
}

void skip_to_record_end(PicFile& pic, long record_start, const PicRecordHeader& header) {
    const long end = record_start + std::max<int32_t>(header.data_length, 0);
    std::fseek(pic.file, std::min(end, pic.length), SEEK_SET);
}

// Reads the record's image for drawing at screen column x, row y. An image placed off the
// screen loads nothing; its data is passed over all the same.
void read_record_image(PicFile& pic, const PicRecordHeader& header, ImageRecord& image, int x,
                       int y) {
    const long start = std::ftell(pic.file);
    init_image(image);
    if (header.data_length > 0)
        load_image(image, pic.file, header.data_length, header.width, header.width, header.height,
                   x, y);
    skip_to_record_end(pic, start, header);
}

void skip_record(PicFile& pic, const PicRecordHeader& header) {
    skip_to_record_end(pic, std::ftell(pic.file), header);
}

// Releases an image record when it goes out of scope, also when the run is ended meanwhile.
struct ImageHolder {
    ImageRecord image;
    ImageHolder() { init_image(image); }
    ~ImageHolder() { release_image(image); }
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;
};

// The copy of the whole screen taken before each item; none when the heap cannot hold it.
struct ScreenCopy {
    uint8_t* bytes = static_cast<uint8_t*>(heap_alloc(SCREEN_BYTES));
    ~ScreenCopy() { heap_free(bytes); }
    ScreenCopy() = default;
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;
    void take() const {
        if (bytes != nullptr) std::memcpy(bytes, pc->video, SCREEN_BYTES);
    }
    void put_back() const {
        if (bytes != nullptr) std::memcpy(pc->video_to_write(), bytes, SCREEN_BYTES);
    }
};

void clear_screen() {
    std::memset(pc->video_to_write(), 0, SCREEN_BYTES);
}

// One run of a picture scene from the first item on.
struct SceneRun {
    PictureSceneNode* node;
    PicFile& pic;
    const ScreenCopy& copy;
    PicRecordHeader header{};  // the header read last: the record that comes next
    int16_t correct = 0;
};

// 1 right, 0 wrong (the answer then shown), or the key that left the scene (27, 9).
int16_t ask_twice(SceneRun& run, int16_t index, ImageRecord& item) {
    int16_t result = ask_item(run.node, index, 0);
    if (result == ASK_WRONG) {
        result = ask_item(run.node, index, 1);
        if (result == ASK_WRONG) {
            clear_screen();
            show_answer(&item, run.header);
        }
    }
    if (result == ASK_ESCAPE) return KEY_ESCAPE;
    if (result == ASK_TAB) return KEY_TAB;
    return result;
}

// A right answer draws the thing into the picture; a wrong one's placement record is read
// and passed over all the same.
void place_item(SceneRun& run, int16_t result, ImageRecord& item) {
    if (result == ASK_RIGHT) speak_answer();
    if (pic_self_placing(run.header)) {
        if (result == ASK_RIGHT) {
            set_image_position(item, run.header.x, run.header.y);
            draw_image(item, pic_opaque(run.header));
        }
        return;
    }
    const PicRecordHeader placement = read_header(run.pic);
    ImageHolder placed;
    read_record_image(run.pic, placement, placed.image, placement.x, placement.y);
    if (result == ASK_RIGHT) draw_image(placed.image, pic_opaque(placement));
}

// 0 when the item was asked to its end, else the key that left the scene.
int16_t present_item(SceneRun& run, int16_t index) {
    run.copy.take();
    draw_item_frame(run.header);
    ImageHolder item;
    read_record_image(run.pic, run.header, item.image, item_panel_column(run.header),
                      item_panel_row(run.header));
    draw_image(item.image, pic_opaque(run.header));
    pointer_show();

    const int16_t result = ask_twice(run, index, item.image);
    if (result == KEY_ESCAPE || result == KEY_TAB) return result;
    run.copy.put_back();
    if (result == ASK_RIGHT) ++run.correct;
    place_item(run, result, item.image);
    pointer_show();
    wait_hundredths(100);
    run.header = read_header(run.pic);
    return 0;
}

// An item that cannot be asked (its node has no item texts): its records are passed over.
void skip_item(SceneRun& run) {
    skip_record(run.pic, run.header);
    if (!pic_self_placing(run.header)) skip_record(run.pic, read_header(run.pic));
    run.header = read_header(run.pic);
}

// The scene counts as finished before its end is shown: what the player achieved is in the
// player file even when the window is closed while the end message or the reward still waits.
bool record_finished_scene(SceneRun& run, int16_t asked) {
    add_scene_totals(asked, run.correct);
    uint8_t& byte = (&content_state.progress[0][0])[run.node->progress_index(-1)];
    const bool all_right = run.correct == asked;
    byte = progress_after_run(byte, all_right);
    save_player_progress();
    return all_right;
}

void finish_scene(SceneRun& run, int16_t asked) {
    const bool all_right = record_finished_scene(run, asked);
    {
        ImageHolder closing;
        read_record_image(run.pic, run.header, closing.image, run.header.x, run.header.y);
        draw_image(closing.image, pic_opaque(run.header));
    }
    pointer_show();
    wait_hundredths(120);
    show_scene_end();
    if (all_right) {
        play_crt((std::string(run.node->name) + ".CRT").c_str());
        read_display_palette();
        wait_hundredths(120);
    }
}

void open_and_show_background(PicFile& pic, const std::string& file_name, PicRecordHeader& header) {
    uint8_t magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, pic.file) != 2 || !pic_magic_at(magic))
        fatal_error_after_fade(ErrorCode::bad_picture, file_name,
                               "it does not begin with the scene file's magic number");
    fade_out(FADE_STEPS);
    load_pic_palette(pic.file);
    clear_screen();
    header = read_header(pic);
    if (!pic_background(header)) return;
    ImageHolder background;
    read_record_image(pic, header, background.image, header.x, header.y);
    draw_image(background.image, true);
    wait_hundredths(50);
    header = read_header(pic);
}

}  // namespace

int16_t item_panel_column(const PicRecordHeader& header) {
    return to_int16(item_image_column(header.width));
}

int16_t item_panel_row(const PicRecordHeader& header) {
    return to_int16(item_image_row(header.height));
}

void show_scene_title(const char* title, bool completed) {
    read_display_palette();
    fade_out(FADE_STEPS);
    set_interface_colours();
    clear_screen();
    const int width = text_width(title);
    draw_text(to_int16((320 - width) / 2), 100, COLOUR_WHITE, title);
    if (completed)
        draw_text(to_int16((width + 320) / 2), 100,
                  completion_mark_colour(language_data.course_options), TITLE_COMPLETION_MARK);
    pointer_show();
    speak(title);
    fade_in(FADE_STEPS);
    wait_hundredths(150);
}

bool load_pic_palette(FILE* file) {
    fade_out(FADE_STEPS);
    uint8_t bytes[PIC_PALETTE_BYTES] = {};
    const bool complete = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        set_entry(i, bytes[3 * i] / 4, bytes[3 * i + 1] / 4, bytes[3 * i + 2] / 4);
    set_interface_colours();
    return complete;
}

void draw_item_frame(const PicRecordHeader& header) {
    const int16_t left = to_int16(item_panel_left(header.width));
    const int16_t top = to_int16(item_panel_kit_top(header.height));
    fill_box(COLOUR_DARK_GREY, Box{left, 0, 319, top});
    fill_box(COLOUR_DARK_GREY, answer_strip);
    draw_clipped_line(COLOUR_YELLOW, 0, ANSWER_STRIP_TOP, left, ANSWER_STRIP_TOP);
    draw_clipped_line(COLOUR_YELLOW, left, top, left, ANSWER_STRIP_TOP);
    draw_clipped_line(COLOUR_YELLOW, left, top, 319, top);
}

void show_scene_end() {
    SavedArea* saved = save_area(answer_strip);
    fill_box(COLOUR_DARK_GREY, answer_strip);
    const char* text = language_data.messages[MESSAGE_SCENE_END];
    draw_text(to_int16(scene_end_message_left(text_width(text))),
              to_int16((30 - line_height()) / 2), COLOUR_YELLOW, text);
    pointer_show();
    speak(text);
    wait_for_click(SCENE_END_CLICK_X, SCENE_END_CLICK_Y);
    if (saved != nullptr) restore_area(saved);
    pointer_show();
}

void PictureSceneNode::run() {
    const bool completed =
        ((&content_state.progress[0][0])[progress_index(-1)] & PROGRESS_DONE) != 0;
    show_scene_title(text != nullptr ? text : "", completed);
    const ScreenCopy copy;
    const std::string file_name = std::string(name) + ".PIC";
    PicFile pic(open_resource_file(file_name.c_str(), 0));
    if (pic.file == nullptr)
        fatal_error_after_fade(ErrorCode::picture_missing, file_name, cannot_open_problem);

    SceneRun scene{this, pic, copy};
    open_and_show_background(pic, file_name, scene.header);
    fade_in(FADE_STEPS);

    // Without item texts nothing can be asked: such a scene shows its pictures only.
    const int16_t asked = items != nullptr ? std::max<int16_t>(item_count, 0) : 0;
    int16_t exit_key = 0;
    for (int16_t index = 0; index < asked && exit_key == 0; ++index)
        exit_key = present_item(scene, index);
    if (exit_key == 0) {
        for (int16_t index = asked; index < item_count; ++index) skip_item(scene);
        finish_scene(scene, asked);
    }
    fade_out(FADE_STEPS);
    content_state.current_node = child_count != 0 && exit_key != KEY_ESCAPE ? children[0] : parent;
}
