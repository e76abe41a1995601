#include "SirenSynth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>

namespace orvel::siren {

// clang-format off
const ToneRecipe kToneRecipes[15] = {
    // tone  shape            from     to     rate   seconds
    { 1, Shape::Wobble,      900.0, 1500.0,  9.0,   3.0},  // Flying Saucer
    { 2, Shape::TwoTone,     600.0,  800.0,  1.0,   4.0},  // British Police
    { 3, Shape::Sweep,      1200.0, 3000.0,  0.8,   3.75}, // Rising Swoops High & Slow
    { 4, Shape::Chirps,     3800.0, 4300.0,  4.0,   2.5},  // High Cricket
    { 5, Shape::Sweep,      3200.0,  500.0,  4.0,   2.5},  // Lazer Torpedos
    { 6, Shape::Blast,       500.0, 1600.0,  2.0,   3.0},  // Martian Blast 1
    { 7, Shape::Chirps,     1800.0, 2100.0,  4.0,   2.5},  // Low Cricket
    { 8, Shape::Beeps,      2500.0, 2500.0,  2.0,   3.0},  // Generic Beeps Slow
    { 9, Shape::Beeps,      2500.0, 2500.0,  5.0,   3.0},  // Generic Beeps Fast
    {10, Shape::Beeps,      2500.0, 2500.0,  1.0,   3.0},  // Generic Beeps Extra Slow
    {11, Shape::Beeps,      2500.0, 2500.0, 10.0,   3.0},  // Generic Beeps Extra Fast
    {12, Shape::Wail,        600.0, 1400.0,  0.25,  4.0},  // Slow Siren
    {13, Shape::Wail,        600.0, 1400.0,  4.0,   3.0},  // Fast Siren
    {14, Shape::Blast,      1600.0,  400.0,  3.0,   3.0},  // Martian Blast 2
    {15, Shape::Sweep,       400.0, 1200.0,  3.0,   2.7},  // Rising Swoops Low & Fast
};
// clang-format on

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLevel = 0.6;    // of full scale
constexpr double kEdgeS = 0.004;  // fade at every start and stop, against clicks
constexpr double kChirpS = 0.025;
constexpr double kChirpGapS = 0.015;

// Glide between two frequencies on a logarithmic scale (as the ear hears pitch), x in 0..1.
double Glide(double from, double to, double x) {
    return from * std::pow(to / from, x);
}

// A piezo siren sounds rougher than a sine: a softly clipped sine.
double Voice(double phase) {
    return std::tanh(2.5 * std::sin(phase)) / std::tanh(2.5);
}

// Fade in and out over kEdgeS at both ends of a sounding stretch of `length` seconds.
double Edge(double t, double length) {
    const double in = std::min(1.0, t / kEdgeS);
    const double out = std::min(1.0, (length - t) / kEdgeS);
    return std::max(0.0, std::min(in, out));
}

// Frequency and loudness (0..1) of a tone at time t.
void Sample(const ToneRecipe& r, double t, double& hz, double& gain) {
    const double period = 1.0 / r.rateHz;
    const double x = std::fmod(t, period) / period;  // place in the period, 0..1
    gain = 1.0;
    switch (r.shape) {
        case Shape::Sweep:
            hz = Glide(r.fromHz, r.toHz, x);
            gain = Edge(x * period, period);
            break;
        case Shape::Wail:
            hz = Glide(r.fromHz, r.toHz, x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x);
            break;
        case Shape::Wobble: {
            const double middle = (r.fromHz + r.toHz) / 2.0;
            const double swing = (r.toHz - r.fromHz) / 2.0;
            hz = middle + swing * std::sin(kTwoPi * x);
            break;
        }
        case Shape::TwoTone:
            hz = x < 0.5 ? r.fromHz : r.toHz;
            break;
        case Shape::Beeps:
            hz = r.fromHz;
            gain = x < 0.5 ? Edge(x * period, period / 2.0) : 0.0;
            break;
        case Shape::Chirps: {
            const double at = x * period;
            const double step = kChirpS + kChirpGapS;
            const int chirp = static_cast<int>(at / step);
            const double within = at - chirp * step;
            hz = Glide(r.fromHz, r.toHz, std::min(1.0, within / kChirpS));
            gain = chirp < 3 && within < kChirpS ? Edge(within, kChirpS) : 0.0;
            break;
        }
        case Shape::Blast: {
            const double rough = std::sin(kTwoPi * 37.0 * t) > 0.0 ? 1.25 : 0.8;
            hz = Glide(r.fromHz, r.toHz, x) * rough;
            break;
        }
    }
}

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<int16_t> Synthesise(const ToneRecipe& recipe) {
    const size_t count = static_cast<size_t>(recipe.seconds * kSampleRate);
    std::vector<int16_t> samples(count);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double hz = 0.0;
        double gain = 0.0;
        Sample(recipe, t, hz, gain);
        phase = std::fmod(phase + kTwoPi * hz / kSampleRate, kTwoPi);
        const double value = kLevel * gain * Edge(t, recipe.seconds) * Voice(phase);
        samples[i] = static_cast<int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t sampleRate,
              std::string& error) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string bytes = "RIFF";
    PutLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);              // format chunk size
    PutLe(bytes, 1, 2);               // PCM
    PutLe(bytes, 1, 2);               // mono
    PutLe(bytes, sampleRate, 4);      // samples a second
    PutLe(bytes, sampleRate * 2, 4);  // bytes a second
    PutLe(bytes, 2, 2);               // bytes a sample frame
    PutLe(bytes, 16, 2);              // bits a sample
    bytes += "data";
    PutLe(bytes, dataBytes, 4);
    for (int16_t s : samples)
        PutLe(bytes, static_cast<uint16_t>(s), 2);

    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + temporary + ": " + std::strerror(errno);
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace orvel::siren
