#pragma once
// The sounds of the fifteen siren tones, synthesised from what their names say (sweeps,
// warbles, beeps, chirps at the rates the names give), and a writer for 16-bit mono PCM WAV
// files. The program plays these files when it tests tones without a siren on the bus.

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::siren {

inline constexpr uint32_t kSampleRate = 22050;

enum class Shape {
    Sweep,    // one glide from fromHz to toHz per period, then again
    Wail,     // a siren: up from fromHz to toHz and back down, once per period
    Wobble,   // a sine wobble between fromHz and toHz at rateHz
    TwoTone,  // fromHz for half a period, toHz for the other half
    Beeps,    // fromHz on for half a period, silent for the other half
    Chirps,   // a burst of three short chirps gliding fromHz to toHz, once per period
    Blast,    // a glide fromHz to toHz per period, torn by a fast rough modulation
};

// How one tone sounds. rateHz is the number of periods a second.
struct ToneRecipe {
    int tone;
    Shape shape;
    double fromHz;
    double toHz;
    double rateHz;
    double seconds;
};

// One row per tone, in the order of the tone list.
extern const ToneRecipe kToneRecipes[15];

// The samples of a tone at kSampleRate.
std::vector<int16_t> Synthesise(const ToneRecipe& recipe);

// Writes samples as a 16-bit mono PCM WAV file: first to a temporary file beside the target,
// then renamed over it, so a failed write never leaves half a file. False with a reason.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t sampleRate,
              std::string& error);

}  // namespace orvel::siren
