/*
 * Measures the samples of the siren tone generator and feeds good and bad files to the WAV reader.
 * What Synthesise returns either goes through WriteWav and back through ReadWavFormat, or is
 * measured by the two helpers here, which count bursts of sound and changes of sign. The expected
 * lengths and beep counts come from the recipes themselves, so no reference recordings are needed.
 * Files go to the temporary directory under names holding the process id, which keeps parallel
 * runs apart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "SirenSynth.h"
#include "SirenTones.h"
#include "Sound.h"

namespace orvel {
namespace {

using siren::kSampleRate;
using siren::kToneRecipes;

// Stretches of sound (runs of samples above a small level, joined across gaps shorter than a
// few milliseconds).
int SoundingStretches(const std::vector<int16_t>& samples) {
    const size_t bridge = kSampleRate / 200;  // 5 ms
    int stretches = 0;
    // Starting with a full gap lets a sound at the very first sample count as a stretch.
    size_t quiet = bridge;
    for (int16_t s : samples) {
        if (std::abs(s) > 300) {
            // Only a gap of at least 5 ms opens a new stretch, so the low samples around each zero
            // crossing of a wave don't split one beep into many.
            if (quiet >= bridge)
                ++stretches;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return stretches;
}

// Zero crossings (a measure of pitch) in samples [from, to).
int Crossings(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int n = 0;
    // Each sample is compared with the one before it, so a window of n samples gives at most n - 1
    // crossings. The caller keeps `to` within the vector.
    for (size_t i = from + 1; i < to; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++n;
    }
    return n;
}

TEST(SirenSynth, EveryToneHasAFileThatReadsBackWithItsLength) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("synth-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const siren::ToneRecipe& recipe : kToneRecipes) {
        const std::string path = (folder / SirenToneFile(recipe.tone)).string();
        std::string error;
        ASSERT_TRUE(siren::WriteWav(path, siren::Synthesise(recipe), kSampleRate, error)) << error;
        std::string reason;
        const auto format = ReadWavFormat(path, &reason);
        ASSERT_TRUE(format) << path << ": " << reason;
        EXPECT_EQ(format->sampleRate, kSampleRate);
        EXPECT_EQ(format->channels, 1);
        EXPECT_NEAR(format->DurationMs(), recipe.seconds * 1000.0, 1.0) << path;
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
    std::filesystem::remove_all(folder);
}

TEST(SirenSynth, BeepsComeAtTheRatesTheNamesSay) {
    // Tones 10, 8, 9, 11: extra slow, slow, fast, extra fast.
    int previous = 0;
    for (int tone : {10, 8, 9, 11}) {
        // Recipes are indexed from tone 1, so tone 10 is at index 9.
        const siren::ToneRecipe& recipe = kToneRecipes[tone - 1];
        const int beeps = SoundingStretches(siren::Synthesise(recipe));
        EXPECT_EQ(beeps, static_cast<int>(recipe.rateHz * recipe.seconds)) << "tone " << tone;
        EXPECT_GT(beeps, previous) << "tone " << tone;
        previous = beeps;
    }
}

TEST(SirenSynth, SwoopsRiseAndTorpedosFall) {
    struct Case {
        int tone;
        bool rising;
    };
    for (const Case c : {Case{3, true}, Case{15, true}, Case{5, false}}) {
        const siren::ToneRecipe& recipe = kToneRecipes[c.tone - 1];
        const std::vector<int16_t> samples = siren::Synthesise(recipe);
        // With P samples to a period, the windows run from 1.1 P to 1.2 P and from 1.8 P to 1.9 P.
        // They are equally long, so the counts compare as pitches.
        const size_t period = static_cast<size_t>(kSampleRate / recipe.rateHz);
        const size_t tenth = period / 10;
        // The second period, away from the fade at the start of the file.
        const int early = Crossings(samples, period + tenth, period + 2 * tenth);
        const int late = Crossings(samples, 2 * period - 2 * tenth, 2 * period - tenth);
        EXPECT_EQ(late > early, c.rising) << "tone " << c.tone << ": " << early << " " << late;
    }
}

TEST(WavFormat, RefusesWhatIsNotAPcmWavFile) {
    const auto path =
        std::filesystem::temp_directory_path() / ("bad-" + std::to_string(::getpid()) + ".wav");
    std::string reason;
    // Nothing has been written to this path yet, which makes it the case of a missing file.
    EXPECT_FALSE(ReadWavFormat(path.string(), &reason));
    EXPECT_EQ(reason, "cannot open the file");
    struct Case {
        std::string bytes;
        const char* reason;
    };
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    const std::string header = std::string("RIFF\x24\0\0\0WAVE", 12);
    const Case cases[] = {
        {"not a sound at all", "not a WAV file"},
        {header, "no format chunk"},
        {header + std::string("fmt \x10\0\0\0\x03\0\x01\0\x22\x56\0\0", 20), "short format chunk"},
        {header + std::string("fmt \x10\0\0\0\x03\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0", 24),
         "not uncompressed PCM"},
        {header + std::string("data\0\0\0\0", 8), "data before the format"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the read; opening it again truncates the previous case.
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_FALSE(ReadWavFormat(path.string(), &reason));
        EXPECT_EQ(reason, c.reason);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvel
