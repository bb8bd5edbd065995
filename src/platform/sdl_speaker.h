// The PC speaker over SDL audio: a square wave of a given frequency. The sound device opens at
// the first tone; when it cannot open, the speaker stays silent and the program goes on.
#pragma once

#include <atomic>
#include <cstdint>

class SdlSpeaker {
public:
    SdlSpeaker() = default;
    ~SdlSpeaker();
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void play(uint32_t hz);  // 0: silence
    bool is_open() const { return device_ != 0; }

    // The sound device's callback (its own thread): only the atomics cross over.
    void fill(int16_t* samples, int count);

private:
    bool open();
    bool tried_ = false;
    bool subsystem_ = false;
    uint32_t device_ = 0;
    std::atomic<int> rate_{0};
    std::atomic<uint32_t> hz_{0};
    uint32_t phase_ = 0;  // touched by the callback only
};
