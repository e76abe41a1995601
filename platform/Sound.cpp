/*
 * Gets a WAV file's playing time from its header alone and holds the caller for that long while an
 * output plays it. PlaySoundToEnd first has ReadWavFormat walk the chunks, and starts the output
 * only when the header was accepted. It then waits DurationMs on the clock. Nothing here decodes
 * or reads the samples themselves.
 */
#include "Sound.h"

#include <fstream>

namespace orvel {

namespace {

uint32_t Le32(const unsigned char* p) {
    // Building the value byte by byte makes it independent of the host's byte order. The casts
    // come before the shifts so that a top byte of 0x80 or more does not shift into an int's sign
    // bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::optional<WavFormat> Refuse(std::string* reason, const char* text) {
    if (reason != nullptr)
        *reason = text;
    return std::nullopt;
}

}  // namespace

uint32_t WavFormat::DurationMs() const {
    // Sample bits round up to whole bytes, so 12-bit samples count as 2 bytes each.
    const uint64_t bytesPerSecond =
        static_cast<uint64_t>(sampleRate) * channels * ((bitsPerSample + 7) / 8);
    if (bytesPerSecond == 0)
        return 0;
    // Adding bytesPerSecond - 1 rounds up: 4001 bytes at 8000 per second are 500.125 ms and give
    // 501.
    return static_cast<uint32_t>((static_cast<uint64_t>(dataBytes) * 1000 + bytesPerSecond - 1) /
                                 bytesPerSecond);
}

std::optional<WavFormat> ReadWavFormat(const std::string& path, std::string* reason) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Refuse(reason, "cannot open the file");
    unsigned char riff[12];
    if (!file.read(reinterpret_cast<char*>(riff), sizeof riff) ||
        std::string(reinterpret_cast<char*>(riff), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(riff + 8), 4) != "WAVE")
        return Refuse(reason, "not a WAV file");

    WavFormat format;
    bool haveFormat = false;
    // Chunks follow one another: 4-character id, 32-bit size, data padded to an even size.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        // A short read means the end of the file; the refusal after the loop then says which chunk
        // was not found.
        if (!file.read(reinterpret_cast<char*>(head), sizeof head))
            break;
        const std::string id(reinterpret_cast<char*>(head), 4);
        const uint32_t size = Le32(head + 4);
        if (id == "fmt ") {
            unsigned char fmt[16];
            if (size < sizeof fmt || !file.read(reinterpret_cast<char*>(fmt), sizeof fmt))
                return Refuse(reason, "short format chunk");
            if (Le16(fmt) != 1)
                return Refuse(reason, "not uncompressed PCM");
            format.channels = Le16(fmt + 2);
            format.sampleRate = Le32(fmt + 4);
            format.bitsPerSample = Le16(fmt + 14);
            if (format.channels == 0 || format.sampleRate == 0 || format.bitsPerSample == 0)
                return Refuse(reason, "empty format");
            haveFormat = true;
            // Skips what is left of the chunk after the 16 bytes read, plus padding: size 18 skips
            // 2, size 17 skips 1 + 1.
            file.seekg(static_cast<std::streamoff>(size - sizeof fmt + (size & 1)), std::ios::cur);
        } else if (id == "data") {
            // The walk ends at the data chunk, so a format chunk placed after it would not be
            // seen.
            if (!haveFormat)
                return Refuse(reason, "data before the format");
            format.dataBytes = size;
            return format;
        } else {
            file.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
        if (!file)
            break;
    }
    return Refuse(reason, haveFormat ? "no data chunk" : "no format chunk");
}

bool PlaySoundToEnd(SoundOutput& output, Clock& clock, const std::string& path,
                    const std::atomic<bool>& running) {
    const std::optional<WavFormat> format = ReadWavFormat(path);
    if (!format)
        return false;
    output.Start(path);
    clock.WaitMs(format->DurationMs(), running);
    return true;
}

}  // namespace orvel
