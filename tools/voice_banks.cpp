// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice_banks.h"

#include "content_hash.h"
#include "formats/sce.h"
#include "formats/text_words.h"
#include "loudness.h"
#include "platform/codepage.h"
#include "platform/dos_files.h"
#include "rules/course_rules.h"
#include "sound/sound_codec.h"
#include "sound/sound_key.h"

#include <espeak-ng/speak_lib.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string voice_cache_dir;

// Below this a sample is taken as the silence around the speech, which is trimmed to a margin.
constexpr int SILENCE_LEVEL = 160;
// A twenty-fifth of a second, so 40 ms of quiet is kept on each side of the speech.
constexpr size_t SILENCE_MARGIN = SOUND_BANK_RATE / 25;

// Averages the source over each output step when going down, so that little aliases.
Samples resample(const Samples& in, int from_rate) {
    if (from_rate == SOUND_BANK_RATE || in.empty()) return in;
    size_t count =
        static_cast<size_t>(static_cast<uint64_t>(in.size()) * SOUND_BANK_RATE / from_rate);
    Samples out(count);
    double step = static_cast<double>(from_rate) / SOUND_BANK_RATE;
    for (size_t i = 0; i < count; ++i) {
        double at = static_cast<double>(i) * step;
        size_t first = static_cast<size_t>(at);
        size_t last = std::min(in.size() - 1, static_cast<size_t>(at + std::max(step, 1.0)) - 1);
        if (step < 1.0) {
            size_t next = std::min(first + 1, in.size() - 1);
            double t = at - static_cast<double>(first);
            out[i] = static_cast<int16_t>(in[first] * (1 - t) + in[next] * t);
            continue;
        }
        int64_t sum = 0;
        for (size_t k = first; k <= std::max(first, last); ++k) sum += in[k];
        out[i] =
            static_cast<int16_t>(sum / static_cast<int64_t>(std::max(first, last) - first + 1));
    }
    return out;
}

Samples trim_silence(const Samples& in) {
    auto loud = [](int16_t s) { return s > SILENCE_LEVEL || s < -SILENCE_LEVEL; };
    auto begin = std::find_if(in.begin(), in.end(), loud);
    if (begin == in.end()) return {};
    auto end = std::find_if(in.rbegin(), in.rend(), loud).base();
    size_t from = static_cast<size_t>(begin - in.begin());
    size_t to = static_cast<size_t>(end - in.begin());
    // Where the source has less quiet than the margin around the speech, silence makes it up:
    // the coder smears a sound that starts at its first sample, and a word that ends in its
    // last would click.
    Samples out(from < SILENCE_MARGIN ? SILENCE_MARGIN - from : 0, 0);
    from = from > SILENCE_MARGIN ? from - SILENCE_MARGIN : 0;
    const size_t short_by = to + SILENCE_MARGIN > in.size() ? to + SILENCE_MARGIN - in.size() : 0;
    to = std::min(in.size(), to + SILENCE_MARGIN);
    out.insert(out.end(), in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(to));
    out.resize(out.size() + short_by, 0);
    return out;
}

// Interleaved frames of any number of channels, averaged to one.
void append_mono(const int16_t* frames, size_t count, int channels, Samples& out) {
    for (size_t i = 0; i < count; ++i) {
        int32_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += frames[i * channels + c];
        out.push_back(static_cast<int16_t>(sum / channels));
    }
}

uint32_t le32(const Bytes& b, size_t at) {
    return get_u32(b, at);
}

// Walks the chunks until the first data chunk and returns its sound at the file's own rate; the
// caller resamples. Unknown chunks are skipped. Channels, bits and rate start at zero, so a data
// chunk that comes before any format chunk fails the range check.
bool read_wav(const Bytes& file, Samples& samples, int& rate, std::string& why) {
    int channels = 0, bits = 0;
    rate = 0;
    // The chunks start after the 12 bytes of RIFF, size and WAVE, which the caller has already
    // checked.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        std::string id(file.begin() + static_cast<long>(at),
                       file.begin() + static_cast<long>(at + 4));
        size_t size = le32(file, at + 4);
        size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is there. This keeps the
        // reads below in bounds and lets a truncated recording still be used.
        if (size > file.size() - body) size = file.size() - body;
        if (id == "fmt " && size >= 16) {
            unsigned format = get_u16(file, body);
            channels = static_cast<int>(get_u16(file, body + 2));
            rate = static_cast<int>(le32(file, body + 4));
            bits = static_cast<int>(get_u16(file, body + 14));
            if (format != 1 && format != 0xFFFE) {
                why = "the WAV file is not plain PCM";
                return false;
            }
        } else if (id == "data") {
            if (channels < 1 || channels > 8 || rate < 4000 || rate > 192000 ||
                (bits != 8 && bits != 16)) {
                why = "the WAV file is not 8- or 16-bit PCM of 1 to 8 channels";
                return false;
            }
            size_t frame_bytes = static_cast<size_t>(channels) * bits / 8;
            std::vector<int16_t> frames;
            // Steps by whole frames, 4 bytes for 16-bit stereo, and drops an incomplete frame at
            // the end. 8-bit WAV samples are unsigned around 128, so 128 becomes 0, 0 becomes
            // -32768 and 255 becomes 32512.
            for (size_t i = 0; i + frame_bytes <= size; i += frame_bytes)
                for (int c = 0; c < channels; ++c)
                    frames.push_back(bits == 16
                                         ? static_cast<int16_t>(get_u16(file, body + i + 2 * c))
                                         : static_cast<int16_t>((file[body + i + c] - 128) << 8));
            append_mono(frames.data(), frames.size() / channels, channels, samples);
            return true;
        }
        // RIFF chunks are padded to an even length, and the pad byte is not counted in the size: a
        // chunk of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    why = "the WAV file has no sound in it";
    return false;
}

struct OpusFileCloser {
    void operator()(OggOpusFile* f) const { op_free(f); }
};

// May leave part of the sound in samples when decoding fails midway, so the caller clears them
// before trying another decoder.
bool read_ogg_opus(const std::string& path, Samples& samples) {
    int error = 0;
    std::unique_ptr<OggOpusFile, OpusFileCloser> file(op_open_file(path.c_str(), &error));
    if (!file) return false;
    // Room for the longest Opus packet, 120 ms or 5760 samples per channel at 48 kHz, in up to 8
    // channels.
    std::vector<opus_int16> buffer(5760 * 8);
    for (;;) {
        int link = 0;
        int got = op_read(file.get(), buffer.data(), static_cast<int>(buffer.size()), &link);
        if (got < 0) return false;
        if (got == 0) break;
        // The result of op_read counts samples per channel. The channel count is asked for each
        // block because the links of a chained Ogg file may differ in it.
        append_mono(buffer.data(), static_cast<size_t>(got), op_channel_count(file.get(), link),
                    samples);
    }
    // The library decodes Opus at 48 kHz whatever the rate of the original input.
    samples = resample(samples, 48000);
    return true;
}

// From a successful open on, every path reaches ov_clear, which is why errors clear ok instead of
// returning at once.
bool read_ogg_vorbis(const std::string& path, Samples& samples) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return false;
    vorbis_info* info = ov_info(&file, -1);
    int channels = info ? info->channels : 0;
    int rate = info ? static_cast<int>(info->rate) : 0;
    bool ok = channels > 0 && rate > 0;
    std::vector<char> buffer(4096 * static_cast<size_t>(std::max(channels, 1)));
    while (ok) {
        int section = 0;
        // Asks for little-endian, 16-bit, signed samples. The result is in bytes, hence the
        // halving below; zero is the end of the stream and a negative value an error.
        long got =
            ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section);
        if (got < 0) ok = false;
        if (got <= 0) break;
        std::vector<int16_t> frames(static_cast<size_t>(got) / 2);
        std::memcpy(frames.data(), buffer.data(), frames.size() * 2);
        append_mono(frames.data(), frames.size() / channels, channels, samples);
    }
    ov_clear(&file);
    if (ok) samples = resample(samples, rate);
    return ok;
}

// ---- espeak-ng ----

Samples* synthesis_target = nullptr;

// Called by espeak-ng with each piece of sound, which is appended to the current target. The wave
// is null when the synthesis has ended, and returning 0 tells the library to go on.
int collect_synthesis(short* wave, int count, espeak_EVENT*) {
    if (wave && count > 0 && synthesis_target)
        synthesis_target->insert(synthesis_target->end(), wave, wave + count);
    return 0;
}

// Initialises espeak-ng on the first call and keeps the result, the library's sample rate or a
// value not above zero on failure. A child forked afterwards inherits the initialised library and
// this stored rate.
int espeak_rate() {
    static const int rate = [] {
        int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r > 0) espeak_SetSynthCallback(collect_synthesis);
        return r;
    }();
    return rate;
}

// Initialises the library if need be, and sets the speed after the voice.
bool choose_voice(const std::string& voice) {
    return espeak_rate() > 0 && espeak_SetVoiceByName(voice.c_str()) == EE_OK &&
           espeak_SetParameter(espeakRATE, CHILD_SPEECH_RATE, 0) == EE_OK;
}

// espeak-ng's wave generator carries its state from one text to the next, so that a text does
// not sound the same twice, nor after another text. Each text is therefore spoken in a child
// process forked from this one, which never speaks: it sounds the same whatever the cache
// held and whatever was spoken before it, and the same sources give the same bank.
bool speak_in_child(int out, const std::string& utf8, const std::string& voice) {
    Samples wave;
    synthesis_target = &wave;
    // The length passed includes the terminating null. The first zero is the start position and
    // the second means there is no end position.
    bool ok = choose_voice(voice) && espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER,
                                                  0, espeakCHARS_UTF8, nullptr, nullptr) == EE_OK;
    espeak_Synchronize();
    const char* bytes = reinterpret_cast<const char*>(wave.data());
    // A pipe may take less than it is offered, so the loop goes on from where the last write
    // stopped. An empty wave skips it and still counts as success; synthesise turns that down
    // later.
    for (size_t left = wave.size() * 2; ok && left > 0;) {
        ssize_t n = ::write(out, bytes, left);
        ok = n > 0;
        bytes += ok ? n : 0;
        left -= ok ? static_cast<size_t>(n) : 0;
    }
    return ok;
}

// A text (UTF-8) for a voice of espeak-ng.
struct SpeechInput {
    std::string utf8, voice;
};

// A child speaking one text, and what it has sent so far.
struct Speaker {
    pid_t pid = -1;
    int out = -1;
    size_t index = 0;
    std::string bytes;
};

bool start_speaker(Speaker& speaker, const SpeechInput& input) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    std::fflush(nullptr);
    speaker.pid = fork();
    if (speaker.pid == 0) {
        close(pipe_ends[0]);
        _exit(speak_in_child(pipe_ends[1], input.utf8, input.voice) ? 0 : 1);
    }
    close(pipe_ends[1]);
    speaker.out = pipe_ends[0];
    if (speaker.pid < 0) close(speaker.out);
    return speaker.pid > 0;
}

// Reads what the child sent; false once it has sent everything.
bool hear_speaker(Speaker& speaker) {
    char buffer[65536];
    const ssize_t n = read(speaker.out, buffer, sizeof buffer);
    if (n > 0) speaker.bytes.append(buffer, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
}

// The child's whole wave, or nothing when it failed.
std::optional<Samples> end_speaker(Speaker& speaker) {
    close(speaker.out);
    int status = 0;
    if (waitpid(speaker.pid, &status, 0) != speaker.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    Samples wave(speaker.bytes.size() / 2);
    std::memcpy(wave.data(), speaker.bytes.data(), wave.size() * 2);
    return wave;
}

// Every input spoken by a child of its own, as many at once as there are cores. The children
// are forked by this one thread while no other runs: a child forked beside other threads would
// inherit the locks they held at that moment (the memory allocator's among them) and could
// wait for one of them forever.
std::vector<std::optional<Samples>> speak_apart(const std::vector<SpeechInput>& inputs) {
    std::vector<std::optional<Samples>> waves(inputs.size());
    const size_t most = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Speaker> speaking;
    for (size_t next = 0; next < inputs.size() || !speaking.empty();) {
        for (; next < inputs.size() && speaking.size() < most; ++next) {
            Speaker speaker;
            speaker.index = next;
            if (start_speaker(speaker, inputs[next])) speaking.push_back(std::move(speaker));
        }
        if (speaking.empty()) continue;
        std::vector<pollfd> ready;
        for (const Speaker& speaker : speaking) ready.push_back({speaker.out, POLLIN, 0});
        const bool polled = poll(ready.data(), ready.size(), -1) >= 0 || errno == EINTR;
        for (size_t k = speaking.size(); k-- > 0;) {
            if (polled && (ready[k].revents == 0 || hear_speaker(speaking[k]))) continue;
            waves[speaking[k].index] = end_speaker(speaking[k]);
            speaking.erase(speaking.begin() + static_cast<long>(k));
        }
    }
    return waves;
}

// ---- the cache ----

// Synthesised sound is kept under what espeak-ng is given (the text as it is handed over, the
// voice, the speed, espeak-ng's version); encoded sound under its samples and the encoder's
// settings, so that a recording is encoded once too and a change of this tool's code that
// changes neither keeps both. The first part names what this tool does with espeak-ng's
// sound (its resampling and trimming): change it when that changes.
std::string synthesis_cache_path(const std::string& input, const std::string& voice) {
    static const std::string espeak_version = espeak_Info(nullptr);
    ContentHash key;
    key.add("parlaso voice 4").add(espeak_version).add(voice);
    key.add(std::to_string(CHILD_SPEECH_RATE)).add(input);
    return join_path(voice_cache_dir, key.hex() + ".pcm");
}

std::string encoding_cache_path(const Samples& samples) {
    static const std::string settings = sound_encoder_settings();
    ContentHash key;
    key.add("parlaso packets 1").add(settings).add(samples.data(), samples.size() * 2);
    return join_path(voice_cache_dir, key.hex() + ".opus");
}

// A missing file, an odd number of bytes or an empty entry counts as a miss, and the text is
// spoken afresh. Entries have no header, only 16-bit samples at the bank rate, already trimmed.
bool read_cached(const std::string& path, Samples& samples) {
    Bytes bytes;
    if (voice_cache_dir.empty() || !read_file(path, bytes) || bytes.size() % 2 != 0) return false;
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(get_u16(bytes, 2 * i));
    return !samples.empty();
}

std::atomic<unsigned> cache_writes{0};

// Written whole under another name first, so that a build cut short leaves no half entry (and
// two builds sharing the cache, or two threads of one making the same entry, never write into
// one file).
void write_cached(const std::string& path, const Bytes& bytes) {
    if (voice_cache_dir.empty()) return;
    std::error_code ec;
    fs::create_directories(voice_cache_dir, ec);
    std::string partial =
        path + ".part" + std::to_string(getpid()) + "." + std::to_string(cache_writes++);
    if (write_file(partial, bytes)) fs::rename(partial, path, ec);
}

void write_cached(const std::string& path, const Samples& samples) {
    Bytes bytes;
    for (int16_t s : samples) put_u16(bytes, static_cast<uint16_t>(s));
    write_cached(path, bytes);
}

std::atomic<size_t> texts_synthesised{0}, sounds_encoded{0};

// The Opus packets of the samples, from the cache when it holds them.
std::vector<std::vector<uint8_t>> encode_cached(const Samples& samples) {
    std::string path = encoding_cache_path(samples);
    Bytes row;
    std::vector<std::vector<uint8_t>> packets;
    if (!voice_cache_dir.empty() && read_file(path, row) && !row.empty() &&
        split_packet_row(row.data(), row.size(), packets))
        return packets;
    packets = encode_sound(samples);
    ++sounds_encoded;
    if (!packets.empty()) write_cached(path, packet_row(packets));
    return packets;
}

// ---- the banks ----

void add_text(std::vector<std::string>& texts, std::set<std::string>& keys,
              const std::string& text) {
    std::string key = sound_key(text);
    if (!key.empty() && key.size() <= SOUND_KEY_MAX && keys.insert(key).second)
        texts.push_back(text);
}

// The pointers lead into the course and the language, which must outlive the map. Later entries
// replace earlier ones with the same key, so a module's recording wins over the language's own.
std::map<std::string, const RecordingSource*> recordings_of(const CourseSource& course,
                                                            const LanguageSource& language) {
    std::map<std::string, const RecordingSource*> found;
    auto take = [&](const std::vector<RecordingSource>& list) {
        for (const RecordingSource& r : list)
            if (r.language == language.stem) found[sound_key(r.text)] = &r;
    };
    take(language.recordings);
    for (const ModuleSource& m : course.modules) take(m.recordings);
    return found;
}

// The sound of one text: the author's recording, else what the voice said (`said`); false when
// it has none.
bool sound_of(const RecordingSource* recording, const std::optional<Samples>& said,
              const std::string& dir, Samples& samples, Diagnostics& diag) {
    samples.clear();
    if (recording) {
        std::string why;
        if (read_recording(join_path(dir, recording->path), samples, why)) return true;
        diag.add(recording->where.file, recording->where.line,
                 "cannot use the recording " + recording->path + ": " + why);
        return false;
    }
    if (said) samples = *said;
    return said.has_value();
}

Bytes mono_wav(const Samples& samples) {
    Bytes b;
    put_text(b, "RIFF");
    // The RIFF size leaves out its own 8 leading bytes of the 44-byte header, hence 36: 100
    // samples give 200 bytes of data and a size of 236.
    put_u32(b, static_cast<uint32_t>(36 + samples.size() * 2));
    put_text(b, "WAVEfmt ");
    put_u32(b, 16);
    put_u16(b, 1);
    put_u16(b, 1);
    put_u32(b, SOUND_BANK_RATE);
    // Bytes per second, two for each mono sample; the 2 and 16 that follow are the bytes per frame
    // and the bits per sample.
    put_u32(b, SOUND_BANK_RATE * 2);
    put_u16(b, 2);
    put_u16(b, 16);
    put_text(b, "data");
    put_u32(b, static_cast<uint32_t>(samples.size() * 2));
    for (int16_t s : samples) put_u16(b, static_cast<uint16_t>(s));
    return b;
}

}  // namespace

int inspect_sound_bank(const Bytes& data, const std::string& out_dir, const std::string& stem) {
    SoundBank bank;
    if (!read_sound_bank(data.data(), data.size(), bank)) {
        std::printf("sound bank: damaged (the program stays silent with it)\n");
        return 1;
    }
    std::printf("sound bank: %zu texts at %d Hz\n", bank.entries.size(), bank.rate);
    int number = 0;
    for (const SoundBankEntry& entry : bank.entries) {
        Samples samples;
        bool sound = decode_sound(data.data(), bank, entry, samples);
        std::string text = cp850_to_utf8(entry.key);
        // Counted before the damage check, so numbers follow the places in the bank: if sound 2 is
        // damaged, the next file is still number 3.
        ++number;
        if (!sound) {
            std::printf("%d \"%s\" damaged\n", number, text.c_str());
            continue;
        }
        std::printf("%d \"%s\" %.2f s\n", number, text.c_str(), double(samples.size()) / bank.rate);
        if (out_dir.empty()) continue;
        std::string name = join_path(out_dir, stem + "-" + std::to_string(number) + ".wav");
        if (!write_file(name, mono_wav(samples))) {
            std::fprintf(stderr, "%s: cannot write\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

void set_voice_cache(const std::string& dir) {
    voice_cache_dir = dir;
}

bool read_recording(const std::string& path, Samples& samples, std::string& why) {
    samples.clear();
    Bytes file;
    if (!read_file(path, file, why)) {
        return false;
    }
    bool ok = false;
    if (file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
        std::memcmp(file.data() + 8, "WAVE", 4) == 0) {
        int rate = 0;
        ok = read_wav(file, samples, rate, why);
        if (ok) samples = resample(samples, rate);
    } else if (file.size() >= 4 && std::memcmp(file.data(), "OggS", 4) == 0) {
        ok = read_ogg_opus(path, samples) || (samples.clear(), read_ogg_vorbis(path, samples));
        if (!ok) why = "the Ogg file holds neither Opus nor Vorbis sound that can be decoded";
    } else {
        why = "it is neither a WAV nor an Ogg file";
    }
    if (ok) samples = trim_silence(samples);
    if (ok && samples.empty()) {
        why = "it is silent";
        ok = false;
    }
    if (ok && samples.size() > static_cast<size_t>(SOUND_BANK_RATE) * SOUND_SECONDS_MAX) {
        why = "it is longer than " + std::to_string(SOUND_SECONDS_MAX) + " seconds";
        ok = false;
    }
    return ok;
}

namespace {

// The sound of each input, from the cache or else spoken; nothing for one the voice gives no
// sound for.
std::vector<std::optional<Samples>> synthesise_all(const std::vector<SpeechInput>& inputs) {
    std::vector<std::optional<Samples>> sounds(inputs.size());
    std::vector<SpeechInput> to_speak;
    std::vector<size_t> spoken_at;
    for (size_t k = 0; k < inputs.size(); ++k) {
        Samples cached;
        if (read_cached(synthesis_cache_path(inputs[k].utf8, inputs[k].voice), cached))
            sounds[k] = std::move(cached);
        else if (espeak_rate() > 0) {
            to_speak.push_back(inputs[k]);
            spoken_at.push_back(k);
        }
    }
    std::vector<std::optional<Samples>> waves = speak_apart(to_speak);
    for (size_t j = 0; j < waves.size(); ++j) {
        if (!waves[j]) continue;
        ++texts_synthesised;
        Samples samples = trim_silence(resample(*waves[j], espeak_rate()));
        if (samples.empty()) continue;
        write_cached(synthesis_cache_path(to_speak[j].utf8, to_speak[j].voice), samples);
        sounds[spoken_at[j]] = std::move(samples);
    }
    return sounds;
}

// The word with the punctuation around it kept in place: "Clown!" is said as the clown is.
std::string pronounced(const LanguageSource& language, const std::string& word) {
    static const std::string marks = ".,;:!?\"()\xA8\xAD";  // with the Spanish ¿ and ¡
    const size_t from = std::min(word.find_first_not_of(marks), word.size());
    const size_t to = word.find_last_not_of(marks) + 1;
    if (to <= from) return word;
    const std::string core = sound_key(word.substr(from, to - from));
    for (const PronunciationSource& p : language.pronunciations)
        if (sound_key(p.word) == core) return word.substr(0, from) + p.spoken + word.substr(to);
    return word;
}

}  // namespace

std::string spoken_form(const LanguageSource& language, const std::string& text) {
    std::string said = joined_elision(text);
    const std::vector<std::string> words = split_words(said);
    std::string respelt;
    bool pronunciation = false;
    for (const std::string& word : words) {
        const std::string spoken = pronounced(language, word);
        pronunciation = pronunciation || spoken != word;
        respelt += (respelt.empty() ? "" : " ") + spoken;
    }
    // A text the voice says as written is given as written, so that its sound stays the same.
    if (pronunciation) said = respelt;
    auto leave = language.messages.find(MESSAGE_LEAVE_QUESTION);
    if (leave != language.messages.end() && leave->second.value == text && !said.empty() &&
        said.back() != '?')
        said += '?';
    return said;
}

// Keeps the order of messages, then modules, then each node's title and items, and the bank's
// sounds are built in that order.
std::vector<std::string> spoken_texts(const CourseSource& course, const LanguageSource& language) {
    std::vector<std::string> texts;
    std::set<std::string> keys;
    for (const auto& [number, message] : language.messages) add_text(texts, keys, message.value);
    for (const ModuleSource& module : course.modules) {
        for (const NodeSource& node : module.nodes) {
            // A scene's title is said as it shows; the labels of the maps are not.
            auto title = node.titles.find(language.stem);
            if (node.kind == KIND_PICTURE_SCENE && title != node.titles.end())
                add_text(texts, keys, title->second.value);
            for (const ItemSource& item : node.items) {
                auto answers = item.answers.find(language.stem);
                // Only the first answer is spoken; an item without answers in this language adds
                // nothing.
                if (answers != item.answers.end() && !answers->second.value.empty())
                    add_text(texts, keys, answers->second.value.front());
            }
        }
    }
    return texts;
}

namespace {

// One text of a bank and what the build makes of it, on any thread.
struct SpokenText {
    const LanguageSource* language;
    std::string text;
    const RecordingSource* recording;  // nullptr: the language's voice says it
    std::optional<Samples> said;       // what the voice said, when it says it
    std::vector<std::vector<uint8_t>> packets;
    bool voiced = false;
    Diagnostics diag;

    void make(const std::string& dir) {
        Samples samples;
        voiced = sound_of(recording, said, dir, samples, diag);
        // Recordings too: the author's files come at any level, and the child hears one.
        if (voiced) packets = encode_cached(at_voice_loudness(samples, SOUND_BANK_RATE));
    }
};

// What the voice says of every text without a recording, said before any thread starts.
void say_with_voices(std::vector<SpokenText>& texts) {
    std::vector<SpeechInput> inputs;
    std::vector<SpokenText*> voiced;
    for (SpokenText& t : texts) {
        if (t.recording || !t.language->speech.given) continue;
        inputs.push_back(
            {cp850_to_utf8(spoken_form(*t.language, t.text)), t.language->speech.value});
        voiced.push_back(&t);
    }
    std::vector<std::optional<Samples>> sounds = synthesise_all(inputs);
    for (size_t k = 0; k < voiced.size(); ++k) voiced[k]->said = std::move(sounds[k]);
}

// The texts of every language that has a voice or recordings, in the banks' order. Languages
// without either and unknown voices are named here, before anything is spoken.
std::vector<SpokenText> texts_to_speak(const CourseSource& course, Diagnostics& diag,
                                       std::vector<std::string>& silent) {
    std::vector<SpokenText> all;
    for (const LanguageSource& language : course.languages) {
        std::vector<std::string> texts = spoken_texts(course, language);
        auto recordings = recordings_of(course, language);
        if (!language.speech.given && recordings.empty()) {
            silent.push_back(language.stem + ": no voice for any of its " +
                             std::to_string(texts.size()) +
                             " texts (its language file has no speech line and no recordings)");
            continue;
        }
        if (language.speech.given && !choose_voice(language.speech.value)) {
            diag.add(language.speech.where.file, language.speech.where.line,
                     "espeak-ng has no voice '" + language.speech.value + "'");
            continue;
        }
        for (const std::string& text : texts) {
            auto recording = recordings.find(sound_key(text));
            all.push_back(
                {&language, text, recording == recordings.end() ? nullptr : recording->second});
        }
    }
    return all;
}

// Encoding takes most of a build's time for speech after synthesis: every core takes the next
// text in turn.
void make_on_every_core(std::vector<SpokenText>& texts, const std::string& dir) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next++) < texts.size();) texts[k].make(dir);
    };
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < cores && t < texts.size(); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace

SpeechWork build_voice_banks(const CourseSource& course, std::map<std::string, Bytes>& files,
                             Diagnostics& diag, std::vector<std::string>& silent) {
    std::vector<SpokenText> texts = texts_to_speak(course, diag, silent);
    texts_synthesised = sounds_encoded = 0;
    say_with_voices(texts);
    make_on_every_core(texts, course.dir);
    std::map<std::string, std::vector<SoundToFile>> banks;
    for (SpokenText& t : texts) {
        diag.list.insert(diag.list.end(), t.diag.list.begin(), t.diag.list.end());
        if (t.voiced)
            banks[t.language->stem].push_back({sound_key(t.text), std::move(t.packets)});
        else if (!t.recording)
            silent.push_back(t.language->stem + ": no voice for \"" + cp850_to_utf8(t.text) + "\"");
    }
    for (const auto& [stem, sounds] : banks)
        files[stem + SOUND_BANK_EXTENSION] = write_sound_bank(SOUND_BANK_RATE, sounds);
    return {texts.size(), texts_synthesised, sounds_encoded};
}
