// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_session.h"

#include "platform/machine.h"
#include "support/shell_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Owns one Xvfb child process. start() forks it and learns its display name, display() is
// meaningful once start() has returned true, and stop() ends the child.
class XServer {
public:
    // Starts Xvfb on a free display with a 1280 x 1024 screen; false when it cannot.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            // Xvfb gets SIGTERM when its parent dies, so a crashed test run leaves no server
            // behind. The setting survives the execlp below.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // The write end of the pipe stays open across execlp. Xvfb writes its chosen display
            // number and a newline to it, so 99 becomes ":99" in the parent.
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise the read below would never see
        // end of file when Xvfb fails to start, and would wait forever.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    void stop() {
        // kill() with -1 would signal every process it may reach, so an unset pid_ must not get
        // there. Resetting pid_ afterwards lets stop() be called again.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

XServer x_server;
bool x_server_up = false;

class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!tool_exists("Xvfb")) return;
        x_server_up = x_server.start();
        if (x_server_up) {
            setenv("DISPLAY", x_server.display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            unsetenv("WAYLAND_DISPLAY");
        }
    }
    void TearDown() override { x_server.stop(); }
};
// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object and deletes it.
const auto* const environment_registration = ::testing::AddGlobalTestEnvironment(new XEnvironment);

// Reads a binary PPM (P6, maximum 255) as ImageMagick writes it.
bool read_ppm(const std::string& path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> image.width >> image.height >> max;
    if (!in || magic != "P6" || max != 255) return false;
    // One whitespace byte separates the header from the pixels. Skipping more, as >> would, could
    // eat pixel bytes that look like blanks.
    in.get();
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<size_t>(in.gcount()) == image.rgb.size();
}

}  // namespace

bool x_server_running() {
    return x_server_up;
}

bool tool_exists(const char* name) {
    return tool_available(name);
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string run_output(const std::string& command) {
    std::string out = run_shell(command).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// xdotool lends a spare key to a character that the layout lacks only while it types it, so
// the window must take the key press while the loan lasts.
bool run_pumping(const std::string& command) {
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return false;
    // With WNOHANG, waitpid gives 0 while the child runs, so the loop keeps calling pc->micros()
    // instead of blocking.
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) pc->micros();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint32_t Image::at(int x, int y) const {
    // Rows are packed without padding: with width 10, the pixel at x 3, y 2 starts at (2 * 10 + 3)
    // * 3 = 69.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

bool capture_window(const std::string& window, Image& image) {
    std::string path = scratch("capture.ppm");
    std::remove(path.c_str());
    return run("import -window " + window + " -depth 8 ppm:'" + path + "'") &&
           read_ppm(path, image);
}

std::string scratch(const std::string& name) {
    std::string dir = PARLASO_TEST_TMP;
    run("mkdir -p '" + dir + "'");
    return dir + "/" + std::to_string(getpid()) + "-" + name;
}

uint32_t expanded(int r, int g, int b) {
    // The top two bits are repeated at the bottom so that the full range is reached: 63 gives 252
    // | 3 = 255, 32 gives 128 | 2 = 130.
    auto e = [](int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return e(r) << 16 | e(g) << 8 | e(b);
}
