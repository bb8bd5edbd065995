/*
 * Keeps one language's sound bank in memory and joins the sounds of several lines into one for the
 * machine. Loading replaces the bank; speaking looks up each line by its key, puts short pauses
 * between those found, and hands over the result with the spoken text as UTF-8. For a machine that
 * does not play samples, the same steps only add up lengths.
 */
#include "sound/voice.h"

#include "frame/program_state.h"
#include "frame/resource_files.h"
#include "platform/codepage.h"
#include "platform/machine.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A bank is a few hundred kilobytes; anything past this is not one.
constexpr long BANK_BYTES_MAX = 64L << 20;
constexpr int PAUSE_BETWEEN_LINES_MS = 150;

// The entries of the index are offsets into bytes, so the two have to be replaced together.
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
    // An empty file, a failed ftell (-1) and an oversized file all stop here, before memory is
    // taken for the contents.
    ok = size > 0 && size <= BANK_BYTES_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return ok;
}

// What speak_lines says: its length in samples, and the samples themselves where the machine
// plays them.
struct Speech {
    bool decode = true;
    size_t length = 0;
    std::vector<int16_t> samples;
};

// The line's sound after what speech holds, with a pause between two lines.
bool append_line(const char* line, Speech& speech) {
    // Speech is changed only once the line has been found and its sound has proved good, so a line
    // that fails leaves no stray pause behind.
    const SoundBankEntry* entry = voice_bank.index.find(sound_key(line));
    if (entry == nullptr) return false;
    std::vector<int16_t> sound;
    size_t length = 0;
    if (speech.decode) {
        if (!decode_sound(voice_bank.bytes.data(), voice_bank.index, *entry, sound)) return false;
        length = sound.size();
    } else if (!count_sound_samples(voice_bank.bytes.data(), voice_bank.index, *entry, length)) {
        return false;
    }
    if (length == 0) return false;
    // The first line gets no pause; at 16000 Hz a later one gets 16000 * 150 / 1000 = 2400 samples
    // of silence.
    size_t pause = speech.length == 0
                       ? 0
                       : static_cast<size_t>(voice_bank.index.rate) * PAUSE_BETWEEN_LINES_MS / 1000;
    if (speech.decode) {
        speech.samples.insert(speech.samples.end(), pause, 0);
        speech.samples.insert(speech.samples.end(), sound.begin(), sound.end());
    }
    speech.length += pause + length;
    return true;
}

}  // namespace

void load_voice() {
    // The old bank goes first and the new one moves in only when both file and index have been
    // read, so a failure leaves an empty bank, which speak_lines passes over in silence.
    voice_bank = LoadedBank{};
    LoadedBank loaded;
    if (!read_bank_file(program_settings.language_stem + SOUND_BANK_EXTENSION, loaded.bytes))
        return;
    if (!read_sound_bank(loaded.bytes.data(), loaded.bytes.size(), loaded.index)) return;
    voice_bank = std::move(loaded);
}

void speak_lines(std::initializer_list<const char*> lines) {
    if (voice_bank.index.entries.empty() || !pc->voice_on()) return;
    Speech speech;
    speech.decode = pc->plays_samples();
    std::string said;
    for (const char* line : lines) {
        // Only lines that gave a sound go into said, so the text handed over matches what is
        // heard.
        if (line == nullptr || !append_line(line, speech)) continue;
        if (!said.empty()) said += ' ';
        said += line;
    }
    if (speech.length == 0) return;
    if (speech.decode)
        pc->play_sound(cp850_to_utf8(said), std::move(speech.samples), voice_bank.index.rate);
    else
        pc->play_sound_of_length(cp850_to_utf8(said), speech.length, voice_bank.index.rate);
}
