// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sdl_speaker.h"

#include "platform/machine.h"

#include <SDL.h>

#include <algorithm>

namespace {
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

void SdlSpeaker::play_recording(const std::vector<int16_t>& samples, int rate) {
    if (!open() || rate <= 0) return;
    // Linear interpolation to the device's rate, done here rather than in the callback: what
    // it leaves above the recording's own band is faint for speech.
    int device_rate = rate_.load();
    size_t count = static_cast<size_t>(static_cast<uint64_t>(samples.size()) * device_rate / rate);
    std::vector<int16_t> resampled(count);
    for (size_t i = 0; i < count; ++i) {
        uint64_t at = static_cast<uint64_t>(i) * rate * 65536 / device_rate;
        size_t k = static_cast<size_t>(at >> 16);
        int64_t a = samples[std::min(k, samples.size() - 1)];
        int64_t b = samples[std::min(k + 1, samples.size() - 1)];
        resampled[i] =
            static_cast<int16_t>(a + (b - a) * static_cast<int64_t>(at & 0xFFFF) / 65536);
    }
    swap_recording(resampled);
}

void SdlSpeaker::stop_recording() {
    if (!device_) return;
    std::vector<int16_t> none;
    swap_recording(none);
}

// The old recording leaves through samples, to be freed outside the lock.
void SdlSpeaker::swap_recording(std::vector<int16_t>& samples) {
    SDL_LockAudioDevice(device_);
    recording_.swap(samples);
    played_ = 0;
    SDL_UnlockAudioDevice(device_);
}

void SdlSpeaker::play(uint32_t hz) {
    if (hz == 0 && !device_) return;
    if (!open()) return;
    hz_.store(hz, std::memory_order_relaxed);
}

// The phase runs on across frequency changes, so a new pitch starts without a click. The
// recording is added on top, kept within the sample range.
void SdlSpeaker::fill(int16_t* samples, int count) {
    uint32_t hz = hz_.load(std::memory_order_relaxed);
    // Above half the sample rate the wave cannot be played (nor heard): silence.
    int rate = rate_.load();
    bool square = hz != 0 && rate > 0 && hz < static_cast<uint32_t>(rate) / 2;
    uint32_t step =
        square
            ? static_cast<uint32_t>((static_cast<uint64_t>(hz) << 32) / static_cast<uint64_t>(rate))
            : 0;
    for (int i = 0; i < count; ++i) {
        int32_t mixed = 0;
        if (square) {
            mixed = (phase_ & 0x80000000u) ? -SPEAKER_AMPLITUDE : SPEAKER_AMPLITUDE;
            phase_ += step;
        }
        if (played_ < recording_.size()) mixed += recording_[played_++];
        samples[i] = static_cast<int16_t>(std::clamp<int32_t>(mixed, INT16_MIN, INT16_MAX));
    }
}
