#include "sound/voice.h"

#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/machine.h"
#include "sound/sound_bank.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A bank is a few hundred kilobytes; anything past this is not one.
constexpr long BANK_BYTES_MAX = 64L << 20;
constexpr int PAUSE_BETWEEN_LINES_MS = 150;

struct LoadedBank {
    std::vector<uint8_t> bytes;
    SoundBank index;
};
LoadedBank voice_bank;

bool read_bank_file(const std::string& name, std::vector<uint8_t>& bytes) {
    FILE* file = open_resource_file(name.c_str(), 0);
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    ok = size > 0 && size <= BANK_BYTES_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// The line's sound after what samples holds, with a pause between two lines.
bool append_line(const char* line, std::vector<int16_t>& samples) {
    const SoundBankEntry* entry = voice_bank.index.find(sound_key(line));
    std::vector<int16_t> sound;
    if (entry == nullptr ||
        !decode_sound(voice_bank.bytes.data(), voice_bank.index, *entry, sound) || sound.empty())
        return false;
    if (!samples.empty())
        samples.insert(samples.end(),
                       static_cast<size_t>(voice_bank.index.rate) * PAUSE_BETWEEN_LINES_MS / 1000,
                       0);
    samples.insert(samples.end(), sound.begin(), sound.end());
    return true;
}

} // namespace

void load_voice() {
    voice_bank = LoadedBank{};
    LoadedBank loaded;
    if (!read_bank_file(language_stem + SOUND_BANK_EXTENSION, loaded.bytes)) return;
    if (!read_sound_bank(loaded.bytes.data(), loaded.bytes.size(), loaded.index)) return;
    voice_bank = std::move(loaded);
}

void speak_lines(std::initializer_list<const char*> lines) {
    if (voice_bank.index.entries.empty() || !pc->voice_on()) return;
    std::vector<int16_t> samples;
    std::string said;
    for (const char* line : lines) {
        if (line == nullptr || !append_line(line, samples)) continue;
        if (!said.empty()) said += ' ';
        said += line;
    }
    if (!samples.empty())
        pc->play_sound(cp850_to_utf8(said), std::move(samples), voice_bank.index.rate);
}
