#include "platform/sdl_speaker.h"

#include <SDL.h>

namespace {
// A quarter of full scale: as present as the speaker was, without clipping anything.
constexpr int16_t SPEAKER_LEVEL = 8000;

void speaker_callback(void* user, Uint8* stream, int bytes) {
    static_cast<SdlSpeaker*>(user)->fill(reinterpret_cast<int16_t*>(stream),
                                         bytes / static_cast<int>(sizeof(int16_t)));
}
}  // namespace

SdlSpeaker::~SdlSpeaker() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSpeaker::open() {
    if (tried_) return device_ != 0;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = speaker_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) return false;
    rate_.store(have.freq);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlSpeaker::play(uint32_t hz) {
    if (hz == 0 && !device_) return;
    if (!open()) return;
    hz_.store(hz, std::memory_order_relaxed);
}

// The phase runs on across frequency changes, so a new pitch starts without a click.
void SdlSpeaker::fill(int16_t* samples, int count) {
    uint32_t hz = hz_.load(std::memory_order_relaxed);
    // Above half the sample rate the wave cannot be played (nor heard): silence.
    int rate = rate_.load();
    if (hz == 0 || rate <= 0 || hz >= static_cast<uint32_t>(rate) / 2) {
        for (int i = 0; i < count; ++i) samples[i] = 0;
        return;
    }
    uint32_t step = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 32) / static_cast<uint64_t>(rate));
    for (int i = 0; i < count; ++i) {
        samples[i] = (phase_ & 0x80000000u) ? static_cast<int16_t>(-SPEAKER_LEVEL) : SPEAKER_LEVEL;
        phase_ += step;
    }
}
