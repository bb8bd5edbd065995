// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker and the sound card over SDL audio: a square wave of a given frequency, mixed
// with recorded sound. The sound device opens at the first tone or recording; when it cannot
// open, both stay silent and the program goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class SdlSpeaker {
public:
    SdlSpeaker() = default;
    ~SdlSpeaker();
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void play(uint32_t hz);  // 0: silence
    // Mono samples at rate Hz, in place of any recording that plays.
    void play_recording(const std::vector<int16_t>& samples, int rate);
    void stop_recording();
    bool is_open() const { return device_ != 0; }

    // The sound device's callback (its own thread): only the atomics and the recording, which
    // is swapped under the device's lock, cross over.
    void fill(int16_t* samples, int count);

private:
    bool open();
    void swap_recording(std::vector<int16_t>& samples);
    bool tried_ = false;
    bool subsystem_ = false;
    uint32_t device_ = 0;
    std::atomic<int> rate_{0};
    std::atomic<uint32_t> hz_{0};
    uint32_t phase_ = 0;              // touched by the callback only
    std::vector<int16_t> recording_;  // at the device's rate
    size_t played_ = 0;
};
