/*
 * Backs the animation tests with a scratch folder, a replaceable headless machine and an outside
 * decoder to compare against. SetUp fixes the folder and trace path first, because make_machine
 * uses both. Test files go in through put_file, the running machine writes its events to the trace
 * file, and trace and dac_rgb read the results back. The pattern and palette makers depend on
 * their seed alone, so a failure repeats exactly.
 */
#include "animation_support.h"

#include "animation/animation.h"
#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "support/scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

bool ffmpeg_available() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

// Returns an empty list when ffmpeg fails, so callers should check the frame count. The raw output
// and the error log stay beside the input.
std::vector<DecodedFrame> ffmpeg_decode(const std::string& path) {
    std::string raw = path + ".pal8";
    // The pal8 format keeps palette indices instead of converted colours, and passthrough stops
    // ffmpeg from repeating or dropping frames to even out the timing.
    std::string command = "ffmpeg -v error -y -i '" + path +
                          "' -f rawvideo -pix_fmt pal8 -fps_mode passthrough '" + raw + "' 2>'" +
                          raw + ".log'";
    std::vector<DecodedFrame> frames;
    if (std::system(command.c_str()) != 0) return frames;
    std::ifstream in(raw, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each frame: the pixels, then the palette as 256 entries of blue, green, red, alpha.
    const size_t frame_bytes = 64000 + 1024;
    // A trailing piece shorter than 65024 bytes is ignored.
    for (size_t at = 0; at + frame_bytes <= data.size(); at += frame_bytes) {
        DecodedFrame frame;
        std::copy(data.begin() + static_cast<long>(at),
                  data.begin() + static_cast<long>(at + 64000), frame.pixels.begin());
        for (int i = 0; i < 256; ++i) {
            const uint8_t* entry = &data[at + 64000 + 4 * i];
            frame.rgb[3 * i] = entry[2];
            frame.rgb[3 * i + 1] = entry[1];
            frame.rgb[3 * i + 2] = entry[0];
        }
        frames.push_back(frame);
    }
    return frames;
}

void AnimationTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized tests have slashes in their names, which would otherwise split the folder name
    // into nested folders.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    dir = fresh_folder(name).string();
    trace_path = dir + "/trace.txt";
    make_machine();
}

void AnimationTest::make_machine(HeadlessOptions options, const std::string& script) {
    options.script = parse_script(script);
    options.has_script = true;
    options.shots_dir = dir;
    replace_machine(machine, std::move(options));
    // Removed once the old machine is replaced and before the new one gets the path, so trace()
    // does not return the earlier machine's lines.
    std::remove(trace_path.c_str());
    machine->set_trace_file(trace_path);
    // The program's state went with the old machine: the scratch folder is the resource
    // path again, with the files put there so far.
    program_settings.resource_path = dir + "/";
    scan_resource_directory();
}

void AnimationTest::TearDown() {
    machine.reset();
}

void AnimationTest::put_file(const std::string& name, const Bytes& bytes) {
    write_file(dir + "/" + name, bytes);
    // The scan made by make_machine predates this file, so the folder is scanned again.
    scan_resource_directory();
}

std::vector<TraceLine> AnimationTest::trace() const {
    std::vector<TraceLine> lines;
    std::ifstream in(trace_path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        TraceLine line;
        fields >> line.ms >> line.event;
        // A failed read of non-numeric text stores 0, so -1 is put back to mean no number.
        if (!(fields >> line.number)) line.number = -1;
        lines.push_back(line);
    }
    return lines;
}

std::vector<TraceLine> AnimationTest::trace_of(const std::string& event) const {
    std::vector<TraceLine> lines;
    for (const TraceLine& line : trace())
        if (line.event == event) lines.push_back(line);
    return lines;
}

std::array<uint8_t, 768> AnimationTest::dac_rgb() const {
    std::array<uint8_t, 768> rgb{};
    // Level 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
    for (int i = 0; i < 768; ++i) rgb[i] = expand_level(machine->dac()[i]);
    return rgb;
}

Screen pattern_screen(int seed) {
    Screen s{};
    uint32_t noise = 12345u + static_cast<uint32_t>(seed) * 7919u;
    for (int row = 0; row < 200; ++row) {
        for (int x = 0; x < 320; ++x) {
            // Steps for every pixel, used or not; unsigned overflow wraps by definition. The
            // patterns take the high bits, as the low bits of such a generator repeat quickly.
            noise = noise * 1103515245u + 12345u;
            uint8_t value;
            // The pattern changes every 25 rows and the seed rotates the order: row 30 with seed 2
            // gives (1 + 2) % 4 = 3, the short runs. Seeds must not be negative.
            switch ((row / 25 + seed) % 4) {
            case 0: value = static_cast<uint8_t>((x / 8 + seed) * 3); break;        // long runs
            case 1: value = static_cast<uint8_t>(noise >> 24); break;               // literals
            case 2: value = static_cast<uint8_t>(row + seed); break;                // whole lines
            default: value = static_cast<uint8_t>((x / 2) ^ (noise >> 30)); break;  // short runs
            }
            s[row * 320 + x] = value;
        }
    }
    return s;
}

std::vector<ColourPacket> full_palette(int seed) {
    ColourPacket packet;
    // The masks keep levels within the DAC's 0 to 63: entry 0 with seed 1 is 1, 5, and 266 & 63 =
    // 10.
    for (int i = 0; i < 256; ++i)
        packet.colours.push_back({static_cast<uint8_t>((i + seed) & 63),
                                  static_cast<uint8_t>((i * 3 + seed * 5) & 63),
                                  static_cast<uint8_t>((255 - i + seed * 11) & 63)});
    return {packet};
}
