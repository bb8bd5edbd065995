// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: start-up in a fixed order, the main loop over the content tree, and
// the shut-down. Every way out goes back through run_program, which restores the Ctrl-C
// handling and turns the way out into the exit status.
#include "content/module_loader.h"
#include "content/nodes.h"
#include "display/kit.h"
#include "frame/fatal_error.h"
#include "frame/frame_state.h"
#include "frame/language_data.h"
#include "frame/program_state.h"
#include "platform/machine.h"
#include "profile/name_screen.h"
#include "profile/player_file.h"
#include "program/command_line.h"
#include "program/display_startup.h"
#include "program/exit_sequence.h"
#include "sound/voice.h"
#include "text_input/keyboard.h"

#include <csignal>
#include <cstdio>

namespace {
using SignalHandler = void (*)(int);

// The run ended as it should, but the player's progress is not in the player file.
constexpr int EXIT_PROGRESS_NOT_SAVED = 3;

// Ctrl-C neither stops the program nor prints anything while it runs.
struct BreakHandling {
    SignalHandler previous = std::signal(SIGINT, SIG_IGN);
    bool installed = true;

    ~BreakHandling() { restore(); }
    void restore() {
        if (installed) std::signal(SIGINT, previous);
        installed = false;
    }
};

void end_as_window_closed(int) {
    Machine::request_close_from_signal();
}

// A hang-up or a termination ends the run as a closed window does, progress saved. Going past
// the largest file allowed, or writing the credits to a pipe nobody reads any more, makes the
// write fail instead of killing the program, so that a failed save can still be said.
void take_end_signals() {
    std::signal(SIGHUP, end_as_window_closed);
    std::signal(SIGTERM, end_as_window_closed);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// What the command line asks for; it is released before any file is read.
void take_command_line(int argc, const char* const* argv) {
    std::unique_ptr<ParsedCommandLine> parsed = parse_command_line(argc, argv);
    if (usage_wanted(*parsed)) print_usage(find_unknown_switch(*parsed, KNOWN_SWITCHES));

    apply_command_line(*parsed);
    free_command_line(parsed);
}

// Set once the player's progress has gone back to the player file, so that a window closed
// during the closing animation does not save it a second time.
bool record_saved = false;

void start_up(int argc, const char* const* argv) {
    take_command_line(argc, argv);
    load_language_data();
    pc->offer_letters(keyboard_letters(), keyboard_capitals());
    load_voice();
    start_display_and_input();
    load_all_modules();
    enter_player_name();
    read_player_record();
}

// A new player begins at the start of the house, a returning one on the world map; one who
// left before the family sequence named the children, with nothing played, meets the family
// again.
SceneNode* first_node() {
    if (player_state.record_position == -1) return content_state.house_start;
    const bool family_at_start =
        dynamic_cast<FamilySequenceNode*>(content_state.house_start) != nullptr;
    return family_at_start && record_shows_no_play(player_state.record) ? content_state.house_start
                                                                        : content_state.house_root;
}

// Each node's run shows its scene and names the node that runs next.
void run_main_loop() {
    content_state.quit_requested = 0;
    content_state.current_node = first_node();
    // The player is known: from now on a kill or a power cut loses at most the scene at hand.
    save_player_progress();
    while (content_state.quit_requested == 0) {
        if (!content_state.current_node) content_state.current_node = content_state.house_root;
        content_state.current_node->run();
    }
}

void save_player() {
    record_saved = write_player_record();
}

void shut_down() {
    save_player();
    tell_player_of_failed_save();
    play_exit_sequence();
}

// The window was closed (or the input script ended): nothing the player achieved is lost,
// but there is no closing animation.
void leave_at_once() {
    if (player_state.known && !record_saved) save_player();
    close_graphics();
    show_credits();
}

int report_fatal_error(const FatalError& error, BreakHandling& break_handling) {
    close_graphics();
    break_handling.restore();
    if (error.code == 0) return 0;
    std::printf("\nError %d - %s\n", error.code, error_message(error.code));
    std::fflush(stdout);
    std::string text = "Error " + std::to_string(error.code) + " - " + error_message(error.code);
    if (!error.file.empty()) {
        std::fprintf(stderr, "Parlaso: %s: %s\n", error.file.c_str(), error.problem.c_str());
        text += "\n\n" + error.file + ": " + error.problem;
    }
    pc->show_failure(error.file.empty() ? "Parlaso" : "Parlaso: " + error.file, text);
    return 1;
}

// The way out after the credits: a progress that could not be saved is said below them.
int status_after_leaving() {
    if (!player_state.known || player_progress_saved()) return 0;
    std::fflush(stdout);
    std::fprintf(stderr, "Parlaso: %s\n", player_save_error().c_str());
    pc->show_failure("Parlaso", player_save_error());
    return EXIT_PROGRESS_NOT_SAVED;
}

// The display went away under the program (its X connection cut off): what the player
// achieved is saved and the credits written, without the graphics that cannot be closed.
int end_without_display() {
    if (player_state.known && !record_saved) save_player();
    show_credits();
    const int status = status_after_leaving();
    pc->trace("exit %d", status);
    return status;
}

int run_program(int argc, const char* const* argv) {
    BreakHandling break_handling;
    take_end_signals();
    Machine::set_lost_display_end(end_without_display);
    try {
        start_up(argc, argv);
        run_main_loop();
        shut_down();
        return status_after_leaving();
    } catch (const FatalError& error) {
        return report_fatal_error(error, break_handling);
    } catch (const UsageShown&) {
        return 0;
    } catch (const WindowClosed&) {
        if (frame_state.fading.code != -1)
            return report_fatal_error(frame_state.fading, break_handling);
        leave_at_once();
        return status_after_leaving();
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Machine> machine = create_machine_from_environment();
    pc = machine.get();
    int status = run_program(argc, argv);
    pc->trace("exit %d", status);
    std::fflush(stdout);
    pc = nullptr;
    return status;
}
