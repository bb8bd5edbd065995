// SPDX-License-Identifier: GPL-3.0-or-later
// The built program with its window: the settings of the environment, the missing display,
// and a whole run typed into the window and ended by the window system.
#include "platform/machine.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"
#include "support/fixture_course.h"
#include "support/program_process.h"
#include "support/tones.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

std::string read_text(const fs::path& path) {
    std::vector<uint8_t> bytes = read_file_bytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

class ProgramWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(PARLASO_BINARY).empty() || !fs::exists(PARLASO_BINARY))
            GTEST_FAIL() << "the program is not built";
        dir_ = fs::path(scratch("course"));
        fs::remove_all(dir_);
        write_fixture_course(dir_.string(), standard_fixture_options());
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // Runs the program to its end in the course folder with the environment given first.
    ProgramRun run_to_end(const std::string& environment,
                          const std::string& binary = PARLASO_BINARY) {
        std::string command = "cd '" + dir_.string() + "' && " + environment + " timeout 20 '" +
                              binary + "' > out.txt 2> err.txt";
        ProgramRun r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(dir_ / "out.txt");
        r.err = read_text(dir_ / "err.txt");
        return r;
    }

    // Starts the program in a 640 x 480 window in the course folder, its output in out.txt
    // and err.txt there, with the environment's variables and these.
    void start_program(const std::vector<std::pair<const char*, const char*>>& environment = {}) {
        child_ = fork();
        if (child_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(126);
            for (const auto& [name, value] : environment) setenv(name, value, 1);
            setenv("PARLASO_SCALE", "2", 1);
            setenv("PARLASO_TRACE", "trace.txt", 1);
            if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
            execl(PARLASO_BINARY, PARLASO_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The same, and waits for the window.
    std::string start_in_window() {
        start_program();
        if (child_ <= 0) return "";
        return run_output("timeout 10 xdotool search --sync --onlyvisible --name Parlaso");
    }
    bool running() const { return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0; }
    // Ends the program as the window system does and gives its raw status.
    int end_program() {
        kill(child_, SIGTERM);
        int raw = 0;
        waitpid(child_, &raw, 0);
        child_ = -1;
        return raw;
    }

    // Waits until the program's trace counts COUNT lines that hold WHAT (" upload ": palette
    // uploads, " sound end": the ends of recorded sounds, and so on), however loaded the
    // machine is.
    bool wait_for_trace(const std::string& what, int count) {
        return ::wait_for_trace((dir_ / "trace.txt").string(), what, count,
                                [this] { return running(); })
            .has_value();
    }
    int player_waits() const {
        return count_trace_lines((dir_ / "trace.txt").string(), " waiting for player");
    }
    // Gives the player's input (a shell command), then waits until the program has answered
    // it and waits for its player again.
    bool answer(const std::string& command) {
        int waits = player_waits();
        return run(command) && wait_for_trace(" waiting for player", waits + 1);
    }

    // Types the names ANN and SMITH into the program's window once the name screen waits for
    // them; true once both are taken and the name screen has faded out: the interface colours,
    // two fades for the title, two for the name screen, the name screen's colours and the fade
    // out.
    bool give_names_in_window(const std::string& window) {
        EXPECT_TRUE(
            run("xdotool mousemove --window " + window + " 320 240 windowfocus --sync " + window));
        if (!wait_for_trace(" waiting for player", 1)) return false;
        EXPECT_TRUE(answer("xdotool type --delay 40 ann && xdotool key Return"));
        EXPECT_TRUE(run("xdotool type --delay 40 smith && xdotool key Return"));
        return wait_for_trace(" upload ", 84 + 20);
    }

    fs::path dir_;
    pid_t child_ = -1;
};

TEST_F(ProgramWindowTest, UnusableSettingsEndWithStatus2) {
    struct Case {
        const char* environment;
        const char* message;
    } cases[] = {
        {"PARLASO_VIDEO=vga", "parlas: PARLASO_VIDEO=vga is not understood (sdl or headless)\n"},
        {"PARLASO_SCALE=0",
         "parlas: PARLASO_SCALE=0 is not understood (a window scale from 1 to 16)\n"},
        {"PARLASO_FULLSCREEN=yes", "parlas: PARLASO_FULLSCREEN=yes is not understood (0 or 1)\n"},
    };
    for (const Case& c : cases) {
        ProgramRun r = run_to_end(c.environment);
        EXPECT_EQ(r.status, 2) << c.environment;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "") << c.environment;
    }
}

// No X server, no Wayland, no driver chosen: no window, and the program says why.
TEST_F(ProgramWindowTest, WithoutADisplayTheProgramEndsWithError6AndAHint) {
    ProgramRun r = run_to_end("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Error 6"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("no window can be opened"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("PARLASO_VIDEO=headless"), std::string::npos) << r.err;
}

// The window lives in a module beside the program: without it the program says so and how to
// do without, and a headless run, which never loads it, plays and keeps the player.
TEST_F(ProgramWindowTest, WithoutItsWindowModuleTheProgramSaysSoAndRunsHeadless) {
    fs::path alone = fs::path(scratch("alone"));
    fs::remove_all(alone);
    fs::create_directories(alone);
    fs::copy_file(PARLASO_BINARY, alone / "parlas");
    std::string binary = (alone / "parlas").string();

    ProgramRun r = run_to_end("", binary);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("parlas: the window cannot be opened: parlaso-window.so is not installed"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("PARLASO_VIDEO=headless"), std::string::npos) << r.err;

    std::ofstream(dir_ / "script.txt") << "settle\ntype ann\nkey enter\nsettle\ntype smith\n"
                                          "key enter\nsettle\n";
    r = run_to_end("PARLASO_VIDEO=headless PARLASO_SCRIPT=script.txt", binary);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> record = read_file_bytes((dir_ / "ENGLISH.USR").string());
    ASSERT_EQ(record.size(), 668u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "ANN");
    fs::remove_all(alone);
}

// A run without a window starts without the window's libraries: none of them is among what
// the program itself needs, directly or through another library.
TEST_F(ProgramWindowTest, TheProgramItselfNeedsNoWindowLibrary) {
    std::string needed = run_output(std::string("ldd '") + PARLASO_BINARY + "'");
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
    for (const char* library : {"libSDL2", "libX11", "libwayland", "libasound", "libpulse"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << " in\n" << needed;
}

// The player types the names into the window; the window system then asks the program to
// quit (SDL turns the termination signal into the same quit request as a closed window):
// the player is kept, the credits are written, the status is 0.
TEST_F(ProgramWindowTest, ANameTypedIntoTheWindowIsKeptWhenTheWindowCloses) {
    if (!x_server_running() || !tool_exists("xdotool")) GTEST_FAIL() << "no X server or xdotool";
    std::string window = start_in_window();
    ASSERT_FALSE(window.empty());
    Image image;
    EXPECT_TRUE(capture_window(window, image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    ASSERT_TRUE(give_names_in_window(window)) << "the names were not taken";
    int raw = end_program();
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << read_text(dir_ / "err.txt");
    std::vector<uint8_t> record = read_file_bytes((dir_ / "ENGLISH.USR").string());
    ASSERT_EQ(record.size(), 668u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "ANN");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 40), "SMITH");
    EXPECT_NE(read_text(dir_ / "out.txt").find("PARLASO"), std::string::npos);
}

// The window destroyed under the program (xdotool windowclose), or its X connection cut off
// (xdotool windowkill): the run ends as a closed window does, the credits written and the
// player's record saved, with status 0.
TEST_F(ProgramWindowTest, ADestroyedWindowOrALostDisplayEndsAsAClosedWindow) {
    if (!x_server_running() || !tool_exists("xdotool")) GTEST_FAIL() << "no X server or xdotool";
    for (const char* how : {"windowclose", "windowkill"}) {
        SCOPED_TRACE(how);
        fs::remove(dir_ / "ENGLISH.USR");
        fs::remove(dir_ / "trace.txt");
        const std::string window = start_in_window();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(give_names_in_window(window)) << "the names were not taken";
        EXPECT_TRUE(run(std::string("xdotool ") + how + " " + window));
        int raw = 0;
        waitpid(child_, &raw, 0);
        child_ = -1;
        ASSERT_TRUE(WIFEXITED(raw)) << "signal " << WTERMSIG(raw);
        EXPECT_EQ(WEXITSTATUS(raw), 0) << read_text(dir_ / "err.txt");
        EXPECT_NE(read_text(dir_ / "out.txt").find("PARLASO is available"), std::string::npos);
        const std::vector<uint8_t> record = read_file_bytes((dir_ / "ENGLISH.USR").string());
        ASSERT_EQ(record.size(), 668u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 40), "SMITH");
    }
}

// Started from the desktop's menu the program has no terminal: a damaged title picture ends
// the run with its error shown in a window of its own as well, titled with the file, and the
// program ends once that window is closed.
TEST_F(ProgramWindowTest, AFailureWithoutATerminalIsShownInAWindowNamingTheFile) {
    if (!x_server_running() || !tool_exists("xdotool")) GTEST_FAIL() << "no X server or xdotool";
    write_file_bytes((dir_ / "TITLE.PCX").string(), {'n', 'o', 't', ' ', 'a', ' ', 'P', 'C', 'X'});
    // In the C locale the box's title is stored as plain text, which xdotool reads whatever
    // locales its Xlib knows.
    start_program({{"LC_ALL", "C"}});  // standard error goes to a file
    ASSERT_GT(child_, 0);
    const std::string box =
        run_output("timeout 30 xdotool search --sync --name '^Parlaso: TITLE.PCX$'");
    EXPECT_FALSE(box.empty());
    int raw = 0;
    EXPECT_EQ(waitpid(child_, &raw, WNOHANG), 0) << "the program waits while the message is shown";
    EXPECT_TRUE(run("xdotool windowfocus --sync " + box + " key Return"));
    // It ends by itself once the message is closed (a run that does not is ended by the
    // suite's time limit).
    waitpid(child_, &raw, 0);
    child_ = -1;
    ASSERT_TRUE(WIFEXITED(raw)) << "the program did not end when its message was closed";
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_NE(read_text(dir_ / "out.txt").find("Error 18 - "), std::string::npos);
    EXPECT_NE(read_text(dir_ / "err.txt").find("Parlaso: TITLE.PCX: "), std::string::npos);
}

// ---- the voice in the window's sound -----------------------------------------------------------

// What 50 ms of the window's sound (48000 samples a second) hold.
struct SoundWindow {
    double at_600 = 0, at_1000 = 0, at_1500 = 0;
    bool speaker_alone = false;  // nearly all samples at the square wave's two levels
    bool silent = true;
};

std::vector<SoundWindow> sound_windows(const std::vector<int16_t>& samples) {
    const size_t size = 2400;
    std::vector<SoundWindow> windows;
    for (size_t at = 0; at + size <= samples.size(); at += size) {
        const int16_t* w = samples.data() + at;
        SoundWindow window;
        size_t square = 0;
        for (size_t i = 0; i < size; ++i) {
            if (w[i] != 0) window.silent = false;
            if (w[i] == SPEAKER_AMPLITUDE || w[i] == -SPEAKER_AMPLITUDE) ++square;
        }
        window.speaker_alone = square > size * 9 / 10;
        window.at_600 = strength_at(w, size, 48000, 600);
        window.at_1000 = strength_at(w, size, 48000, 1000);
        window.at_1500 = strength_at(w, size, 48000, 1500);
        windows.push_back(window);
    }
    return windows;
}

// The course's bank says "the cup" as a tone of 600 Hz, "apple" as one of 1000 Hz and the end
// of the scene as one of 1500 Hz. The player answers the cup, gets the apple wrong twice,
// turns the voice off with F2 and ends the scene: the window's sound is silent until the cup
// is answered, has the cup's tone, the buzz and only then the apple's, and never the end's.
TEST_F(ProgramWindowTest, TheVoiceSpeaksAnswersAfterTheyAreGivenAndF2SilencesIt) {
    if (!x_server_running() || !tool_exists("xdotool")) GTEST_FAIL() << "no X server or xdotool";
    write_file_bytes(
        (dir_ / "ENGLISH.SND").string(),
        write_sound_bank(
            SOUND_BANK_RATE,
            {{sound_key("the cup"), encode_sound(sine_wave(600, 0.8, SOUND_BANK_RATE))},
             {sound_key("apple"), encode_sound(sine_wave(1000, 0.8, SOUND_BANK_RATE))},
             {sound_key(fixture_messages()[44]),
              encode_sound(sine_wave(1500, 0.8, SOUND_BANK_RATE))}}));
    std::string audio = (dir_ / "sound.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
    std::string window = start_in_window();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(
        run("xdotool mousemove --window " + window + " 320 240 windowfocus --sync " + window));
    ASSERT_TRUE(wait_for_trace(" waiting for player", 1)) << "no name screen";
    // Each answer is typed once the program waits for it: the box for an answer forgets what
    // was typed before it opened.
    EXPECT_TRUE(answer("xdotool type --delay 40 ann && xdotool key Return"));
    EXPECT_TRUE(answer("xdotool type --delay 40 smith && xdotool key Return"));
    EXPECT_TRUE(answer("xdotool type --delay 40 cup && xdotool key Return"));
    EXPECT_TRUE(wait_for_trace(" sound end", 1)) << "the cup is not said";
    EXPECT_TRUE(answer("xdotool type --delay 40 xyz && xdotool key Return"));
    EXPECT_TRUE(wait_for_trace(" tone off", 1)) << "no buzz";
    EXPECT_TRUE(answer("xdotool type --delay 40 qqq && xdotool key Return"));
    EXPECT_TRUE(wait_for_trace(" sound end", 2)) << "the apple is not said";
    // F2 is the window's own: the program does not see it, and waits on.
    EXPECT_TRUE(run("xdotool key F2"));
    EXPECT_TRUE(answer("xdotool key space"));
    int raw = end_program();
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_text(dir_ / "err.txt");

    std::vector<uint8_t> bytes = read_file_bytes(audio);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::vector<SoundWindow> windows = sound_windows(samples);
    auto first = [&](auto is, size_t from) {
        for (size_t i = from; i < windows.size(); ++i)
            if (is(windows[i])) return i;
        return windows.size();
    };
    const double heard = 1500;
    size_t cup = first([&](const SoundWindow& w) { return w.at_600 > heard; }, 0);
    ASSERT_LT(cup, windows.size()) << "the cup is never said";
    size_t loud = first([](const SoundWindow& w) { return !w.silent; }, 0);
    EXPECT_GE(loud + 1, cup) << "sound before the first answer";
    size_t buzz = first([](const SoundWindow& w) { return w.speaker_alone; }, cup);
    ASSERT_LT(buzz, windows.size()) << "no buzz in the same stream";
    size_t apple = first([&](const SoundWindow& w) { return w.at_1000 > heard; }, 0);
    ASSERT_LT(apple, windows.size()) << "the correction is never said";
    EXPECT_GT(apple, buzz) << "the apple was said before it was answered";
    EXPECT_EQ(first([&](const SoundWindow& w) { return w.at_1500 > heard; }, 0), windows.size())
        << "the voice spoke after F2";
}

// The program's own pointer follows the system mouse with the tip of its hand under it: the
// tip (column 37 of row 9 of the picture, light orange) lies one screen row below the click
// point, which is where the system mouse is.
TEST_F(ProgramWindowTest, ThePointersHandTipIsUnderTheSystemMouse) {
    if (!x_server_running() || !tool_exists("xdotool") || !tool_exists("import"))
        GTEST_FAIL() << "no X server, xdotool or import";
    std::string window = start_in_window();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(wait_for_trace(" waiting for player", 1)) << "no name screen";
    const uint32_t tip = expanded(63, 39, 31);
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > 40)
                return false;
        return true;
    };
    auto move_to = [&](int wx, int wy) {
        return answer("xdotool mousemove --window " + window + " " + std::to_string(wx) + " " +
                      std::to_string(wy));
    };
    // Away from where any test leaves the mouse first, so that each move below moves the
    // pointer and the program waits again once it is drawn.
    ASSERT_TRUE(move_to(600, 450));
    // 640 x 480: a screen pixel is 2 window pixels wide and 2.4 high.
    for (auto [screen_x, screen_row] : {std::pair{160, 100}, std::pair{250, 60}}) {
        ASSERT_TRUE(move_to(screen_x * 2 + 1, screen_row * 24 / 10 + 1));
        Image image;
        ASSERT_TRUE(capture_window(window, image));
        int tip_y = ((screen_row + 1) * 24 + 12) / 10;  // the middle of the row below
        EXPECT_TRUE(near(image.at(screen_x * 2 + 1, tip_y), tip))
            << "at " << screen_x << "," << screen_row << ": " << std::hex
            << image.at(screen_x * 2 + 1, tip_y);
        // Right of the tip the picture ends: no light orange there.
        EXPECT_FALSE(near(image.at(screen_x * 2 + 5, tip_y), tip));
    }
    EXPECT_TRUE(WIFEXITED(end_program()));
}

}  // namespace
