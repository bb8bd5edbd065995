// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/entries.h"

#include "animation/animation.h"
#include "animation/chunk_loops.h"
#include "animation/chunks.h"
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/image.h"
#include "display/kit.h"
#include "display/palette.h"
#include "formats/answer_journal.h"
#include "formats/save_redo.h"
#include "frame/fatal_error.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/headless_machine.h"
#include "platform/script.h"
#include "profile/player_file.h"
#include "program/display_startup.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "sound/voice.h"
#include "support/fixture_course.h"
#include "support/scoped_machine.h"
#include "support/tones.h"
#include "text_input/font.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

int last_fuzz_error = 0;

namespace {

// A bank in which a short tone stands for each of a few texts of the fixture course.
std::vector<uint8_t> tone_bank() {
    const std::vector<int16_t> tone = sine_wave(440, 0.2, SOUND_BANK_RATE);
    std::vector<SoundToFile> sounds;
    std::vector<std::string> texts = fixture_messages();
    for (const std::string& text :
         {std::string("the cup"), std::string("apple"), std::string("Kitchen"), texts[0], texts[1],
          texts[2], texts[44]})
        sounds.push_back({sound_key(text), encode_sound(tone)});
    return write_sound_bank(SOUND_BANK_RATE, sounds);
}

// A sound course in a folder of its own, made once per process and removed at its end.
struct BaseCourse {
    std::string dir;
    BaseCourse()
        : dir((fs::temp_directory_path() / ("parlaso-fuzz-" + std::to_string(getpid()))).string()) {
        fs::remove_all(dir);
        FixtureCourseOptions options = standard_fixture_options();
        // A blank line among the articles, which an empty answer meets.
        options.lead_words = {"the", "", "a"};
        write_fixture_course(dir, options);
        write_file_bytes(dir + "/ENGLISH.SND", tone_bank());
    }
    ~BaseCourse() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

const std::string& base_course() {
    static const BaseCourse course;
    return course.dir;
}

// One run: a fresh machine with a script, the course folder as the current folder, the file
// replaced by the input, and the original put back afterwards.
class FuzzRun {
public:
    FuzzRun(const char* file, const uint8_t* data, size_t size, const char* script = "wait 20000\n")
        : file_(file ? base_course() + "/" + file : "") {
        HeadlessOptions options;
        options.has_script = true;
        options.script = parse_script(script);
        machine_ = std::make_unique<ScopedMachine>(options);
        previous_dir_ = fs::current_path();
        fs::current_path(base_course());
        if (!file_.empty()) {
            original_ = read_file_bytes(file_);
            write_file_bytes(file_, std::vector<uint8_t>(data, data + size));
        }
    }
    // The machine goes last, and the program's state with it (modules and fonts are freed on
    // its heap), so the next run starts as the program does.
    ~FuzzRun() {
        close_graphics();
        if (!file_.empty()) write_file_bytes(file_, original_);
        fs::current_path(previous_dir_);
    }
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;

private:
    std::string file_;
    std::vector<uint8_t> original_;
    std::unique_ptr<ScopedMachine> machine_;
    fs::path previous_dir_;
};

// Runs the body; the program's own ways out (a numbered error, the end of the script) are
// fine outcomes for a bad file.
template <typename Body>
int guarded(Body body) {
    last_fuzz_error = 0;
    try {
        body();
    } catch (const FatalError& error) {
        last_fuzz_error = error.code;
    } catch (const WindowClosed&) {
    } catch (const UsageShown&) {}
    return 0;
}

int fuzz_script(const uint8_t* data, size_t size) {
    try {
        parse_script(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const ScriptError& error) {
        if (error.line < 1) std::abort();
    }
    return 0;
}

int language_file(const char* name, const uint8_t* data, size_t size) {
    FuzzRun run(name, data, size);
    return guarded([] { load_language_data(); });
}
int fuzz_pl_cfg(const uint8_t* d, size_t n) {
    return language_file("PL.CFG", d, n);
}
int fuzz_lng(const uint8_t* d, size_t n) {
    return language_file("ENGLISH.LNG", d, n);
}
int fuzz_phr(const uint8_t* d, size_t n) {
    return language_file("ENGLISH.PHR", d, n);
}
// The options, then the colours they choose set over a palette.
int fuzz_pl_opts(const uint8_t* data, size_t size) {
    FuzzRun run(COURSE_OPTIONS_FILE, data, size);
    return guarded([] {
        load_language_data();
        set_interface_colours();
    });
}

// Every line of a journal as the readers take it; an answer read back must encode to a line
// that reads back the same.
int fuzz_ans(const uint8_t* data, size_t size) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    JournalReader reader(file);
    JournalEntry e;
    for (JournalReader::Step step; (step = reader.next(e)) != JournalReader::Step::end;) {
        if (step != JournalReader::Step::entry) continue;
        const std::string line = encode_journal_line(e);
        JournalEntry back;
        std::string why;
        if (!decode_journal_line(std::string_view(line).substr(0, line.size() - 1), back, why) ||
            !(back == e))
            std::abort();
    }
    std::fclose(file);
    return 0;
}

// The bank's layout and every sound in it, then the program speaking from it.
int fuzz_snd(const uint8_t* data, size_t size) {
    SoundBank bank;
    std::vector<int16_t> samples;
    if (read_sound_bank(data, size, bank))
        for (const SoundBankEntry& entry : bank.entries) {
            // Counting what a sound holds must agree with decoding it, damage and all.
            bool decoded = decode_sound(data, bank, entry, samples);
            size_t count = 0;
            if (count_sound_samples(data, bank, entry, count) != decoded || count != samples.size())
                std::abort();
        }
    FuzzRun run("ENGLISH.SND", data, size);
    return guarded([] {
        load_language_data();
        speak_lines({language_data.messages[0], language_data.messages[1]});
        speak("the cup");
        speak("KITCHEN");
        pc->pump();
    });
}

int fuzz_pcx(const uint8_t* data, size_t size) {
    FuzzRun run("TITLE.PCX", data, size);
    return guarded([] {
        open_graphics();
        show_pcx_file("TITLE.PCX");
    });
}

int fuzz_plf(const uint8_t* data, size_t size) {
    FuzzRun run("BIG.PLF", data, size);
    return guarded([] {
        open_graphics();
        Font* font = load_font("BIG.PLF");
        select_font(font);
        const char all[] = " AZaz09\x81\x82\xA4\xE1\xFF";
        draw_text(0, 100, 228, all);
        text_width(all);
        select_font(nullptr);
        release_font(font);
    });
}

int fuzz_fli(const uint8_t* data, size_t size) {
    FuzzRun run("SCENE1.CRT", data, size, "wait 600000\n");
    return guarded([] {
        open_graphics();
        {
            // As an animation link plays it: an object from the heap, and memory for only a
            // few frames at a time, so that reading ahead runs out.
            pc->set_heap_budget(pc->heap_used() + 24 * 1024);
            Animation* animation = open_animation("SCENE1.CRT", STANDARD_LEAD);
            AnimationCloser closer{animation, 1};
            if (animation && start_animation(animation)) play_animation(animation);
            pc->set_heap_budget(SIZE_MAX);
        }
        play_crt("SCENE1.CRT");
    });
}

// Chunks straight from a frame buffer: two bytes of chunk count, then the chunks. Each set of
// the decoders' inner loops this processor runs decodes them from the same screen, and all
// must draw the same and stop at the same chunk.
int fuzz_chunks(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    FuzzRun run(nullptr, data, size);
    std::vector<uint8_t> frame(data + 2, data + size);  // exactly the input's bytes
    uint16_t count = static_cast<uint16_t>(data[0] | (data[1] << 8));
    return guarded([&] {
        const ChunkLoops& chosen = chunk_loops();
        uint8_t* video = pc->video_to_write();
        const std::vector<uint8_t> before(video, video + SCREEN_BYTES);
        std::vector<uint8_t> first_screen;
        const uint8_t* first_stop = nullptr;
        for (const ChunkLoops* loops : runnable_chunk_loops()) {
            use_chunk_loops(*loops);
            std::memcpy(video, before.data(), SCREEN_BYTES);
            chunk_cursor.next = frame.data();
            render_chunks(0, 199, count, frame.data() + frame.size());
            std::vector<uint8_t> screen(video, video + SCREEN_BYTES);
            if (first_screen.empty()) {
                first_screen = screen;
                first_stop = chunk_cursor.next;
            } else if (screen != first_screen || chunk_cursor.next != first_stop) {
                std::abort();  // the loops disagree
            }
        }
        use_chunk_loops(chosen);
    });
}

// Reading and writing back a record never changes another player's whole record.
int fuzz_usr(const uint8_t* data, size_t size) {
    FuzzRun run("ENGLISH.USR", data, size);
    return guarded([&] {
        program_settings.language_stem = "ENGLISH";
        scan_resource_directory();
        std::memset(&player_state.record, 0, sizeof player_state.record);
        std::strcpy(player_state.record.first_name, "ANNA");
        std::strcpy(player_state.record.second_name, "BERG");
        read_player_record();
        int32_t mine = player_state.record_position;
        player_state.record.items_presented += 3;
        write_player_record();
        std::vector<uint8_t> after = read_file_bytes("ENGLISH.USR");
        // A cut last piece is kept aside once per run: the next run must find its name free.
        fs::remove("ENGLISH.USR.damaged");
        for (size_t at = 0; at + PLAYER_RECORD_SIZE <= size; at += PLAYER_RECORD_SIZE) {
            if (static_cast<int32_t>(at) == mine) continue;
            if (after.size() < at + PLAYER_RECORD_SIZE ||
                std::memcmp(after.data() + at, data + at, PLAYER_RECORD_SIZE) != 0)
                std::abort();
        }
    });
}

// Whatever the redo file beside a player file of two records holds, the look-up leaves the
// records as they were, or with the one record of a whole redo file in the place it names,
// and removes the redo file.
int fuzz_redo(const uint8_t* data, size_t size) {
    std::vector<uint8_t> before(2 * PLAYER_RECORD_SIZE, 0);
    std::memcpy(before.data(), "BEN", 3);
    std::memcpy(before.data() + PLAYER_RECORD_SIZE, "ANNA", 4);
    FuzzRun run("ENGLISH.USR", before.data(), before.size());
    return guarded([&] {
        write_file_bytes("ENGLISH.USR.redo", std::vector<uint8_t>(data, data + size));
        program_settings.language_stem = "ENGLISH";
        scan_resource_directory();
        std::memset(&player_state.record, 0, sizeof player_state.record);
        std::strcpy(player_state.record.first_name, "ANNA");
        read_player_record();
        std::vector<uint8_t> expected = before;
        SaveRedo redo;
        if (decode_save_redo(data, size, redo) && redo.position <= before.size()) {
            expected.resize(std::max<size_t>(before.size(), redo.position + PLAYER_RECORD_SIZE));
            std::memcpy(expected.data() + redo.position, redo.record, PLAYER_RECORD_SIZE);
        }
        if (fs::exists("ENGLISH.USR.redo") || read_file_bytes("ENGLISH.USR") != expected)
            std::abort();
    });
}

const char* PLAYER_SCRIPT =
    "wait 2000\nclick 80 130\nwait 1500\ntype cup\nkey enter\nwait 3000\ntype pl\nkey enter\n"
    "wait 3000\nkey esc\nwait 1500\nclick 300 20\nwait 1500\ntype n\nwait 2000\n";

// Every turn that shows something uses up some of the script; far more turns than the script
// can feed mean that the tree is run round without the machine ever being asked.
constexpr int MAX_TURNS = 100000;

// The program as it starts, then the main loop as for a new player until the script ends.
void start_and_play() {
    load_language_data();
    start_display_and_input();
    load_all_modules();
    content_state.quit_requested = 0;
    content_state.current_node = content_state.house_start;
    for (int turn = 0; content_state.quit_requested == 0; ++turn) {
        if (turn == MAX_TURNS) std::abort();
        if (!content_state.current_node) content_state.current_node = content_state.house_root;
        content_state.current_node->run();
    }
}

// Loaded and unloaded alone, then played.
int module_file(const char* name, const uint8_t* data, size_t size) {
    FuzzRun run(name, data, size, PLAYER_SCRIPT);
    return guarded([] {
        program_settings.language_stem = "ENGLISH";
        scan_resource_directory();
        load_module(0, content_state.module_slots[0]);
        unload_module(content_state.module_slots[0]);
        start_and_play();
    });
}
int fuzz_sce(const uint8_t* d, size_t n) {
    return module_file("HOUSE.SCE", d, n);
}
int fuzz_module_text(const uint8_t* d, size_t n) {
    return module_file("HOUSE.ENG", d, n);
}

// The program as it starts, then one node run with a few clicks and keys.
void start_and_run(SceneNode* (*node)()) {
    load_language_data();
    start_display_and_input();
    load_all_modules();
    content_state.current_node = node();
    if (content_state.current_node) content_state.current_node->run();
}

int fuzz_nav(const uint8_t* data, size_t size) {
    FuzzRun run("WORLD.NAV", data, size, PLAYER_SCRIPT);
    return guarded([] { start_and_run([] { return content_state.house_root; }); });
}

int fuzz_pic(const uint8_t* data, size_t size) {
    FuzzRun run("SCENE1.PIC", data, size, PLAYER_SCRIPT);
    return guarded([] { start_and_run([] { return content_state.house_start; }); });
}

}  // namespace

const FuzzTarget fuzz_targets[] = {
    {"script", fuzz_script},
    {"pl_cfg", fuzz_pl_cfg},
    {"lng", fuzz_lng},
    {"phr", fuzz_phr},
    {"pl_opts", fuzz_pl_opts},
    {"pcx", fuzz_pcx},
    {"plf", fuzz_plf},
    {"fli", fuzz_fli},
    {"chunks", fuzz_chunks},
    {"usr", fuzz_usr},
    {"redo", fuzz_redo},
    {"sce", fuzz_sce},
    {"module_text", fuzz_module_text},
    {"nav", fuzz_nav},
    {"pic", fuzz_pic},
    {"snd", fuzz_snd},
    {"ans", fuzz_ans},
};
const size_t fuzz_target_count = sizeof fuzz_targets / sizeof fuzz_targets[0];

std::string fuzz_seed(const std::string& target) {
    struct Seed {
        const char* target;
        const char* file;
    };
    static const Seed seeds[] = {
        {"pl_cfg", "PL.CFG"},  {"lng", "ENGLISH.LNG"},       {"phr", "ENGLISH.PHR"},
        {"pcx", "TITLE.PCX"},  {"plf", "BIG.PLF"},           {"fli", "SCENE1.CRT"},
        {"sce", "HOUSE.SCE"},  {"module_text", "HOUSE.ENG"}, {"nav", "WORLD.NAV"},
        {"pic", "SCENE1.PIC"}, {"snd", "ENGLISH.SND"},
    };
    if (target == "script") return PLAYER_SCRIPT;
    if (target == "pl_opts") {
        CourseOptions every;
        every.colours[0] = OptionColour{63, 16, 16};
        every.done_mark_colour = 226;
        every.fold_letters = true;
        every.journal = false;
        every.save_failed_lines = {"Nicht gespeichert.", "Frag bitte nach."};
        return format_course_options(every);
    }
    if (target == "usr") return std::string(PLAYER_RECORD_SIZE * 2, '\0');
    if (target == "redo") {
        SaveRedo redo;
        redo.position = PLAYER_RECORD_SIZE;
        std::memcpy(redo.record, "ANNA", 4);
        std::string bytes(SAVE_REDO_SIZE, '\0');
        encode_save_redo(redo, reinterpret_cast<uint8_t*>(bytes.data()));
        return bytes;
    }
    if (target == "ans")
        return journal_start() +
               "2027-03-01T09:30:05Z\tANNA\tSMITH\tHOUSE\t2\t1\tthe cup\tdo\\tg\t1\twrong\n";
    if (target == "chunks") {
        // The first frame of an animation: its chunk count and chunks.
        std::vector<uint8_t> fli = read_file_bytes(base_course() + "/SCENE1.CRT");
        if (fli.size() < size_t(FLI_HEADER_BYTES + FLI_FRAME_HEADER_BYTES)) return "";
        const uint8_t* frame = &fli[FLI_HEADER_BYTES];
        size_t frame_size = decode_fli_frame_header(frame).size;
        if (frame_size < size_t(FLI_FRAME_HEADER_BYTES) ||
            FLI_HEADER_BYTES + frame_size > fli.size())
            return "";
        std::string s(reinterpret_cast<const char*>(frame + FLI_FRAME_AT_CHUNK_COUNT), 2);
        s.append(reinterpret_cast<const char*>(frame + FLI_FRAME_HEADER_BYTES),
                 frame_size - FLI_FRAME_HEADER_BYTES);
        return s;
    }
    for (const Seed& seed : seeds) {
        if (target == seed.target) {
            std::vector<uint8_t> bytes = read_file_bytes(base_course() + "/" + seed.file);
            return std::string(bytes.begin(), bytes.end());
        }
    }
    return "";
}

const FuzzTarget* find_fuzz_target(const std::string& name) {
    for (const FuzzTarget& t : fuzz_targets)
        if (name == t.name) return &t;
    return nullptr;
}
