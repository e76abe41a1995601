#pragma once
// Sound seam: playing a WAV file to its end, and silencing whatever plays.
//
// The program plays short PCM WAV files (the siren tones). A SoundOutput starts a file and can
// silence it; it never tells when a sound has ended (some back ends never do), so the length is
// taken from the file's own header and waited out on the clock seam.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "Clock.h"

namespace orvel {

// What the header of a PCM WAV file says.
struct WavFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataBytes = 0;  // size of the sample data
    // Playing time in milliseconds, rounded up.
    uint32_t DurationMs() const;
};

// Reads the header of a WAV file. nullopt when the file cannot be opened or is not an
// uncompressed PCM WAV file with a format and a data chunk (reason, when given, says which).
std::optional<WavFormat> ReadWavFormat(const std::string& path, std::string* reason = nullptr);

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts playing a WAV file and returns at once. May be called from any thread. A file that
    // cannot be played plays nothing, without a message.
    virtual void Start(const std::string& path) = 0;
    // Stops any sound playing now, and any sound started before this call that has not begun
    // yet.
    virtual void Silence() = 0;
};

// A computer without sound: plays nothing.
class SilentSoundOutput final : public SoundOutput {
public:
    void Start(const std::string&) override {}
    void Silence() override {}
};

// Plays a WAV file to its end: starts it and waits its length on the clock, or less when
// running turns false (the waiter is woken with Clock::WakeWaiters). False, at once and without
// starting anything, when the file is missing or unreadable.
bool PlaySoundToEnd(SoundOutput& output, Clock& clock, const std::string& path,
                    const std::atomic<bool>& running);

}  // namespace orvel
