// The capture file reader under arbitrary text. Checks that every frame it takes is a whole
// frame whose checksum flag tells the truth, that the times never go back, and that what it
// takes writes out and reads back as the same frames (times to the millisecond the writer keeps).

#include <cstdlib>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "LinkPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<CaptureFrame> frames;
    std::string reason;
    if (!ParseCapture(text, frames, reason)) {
        if (reason.empty() || !frames.empty())
            std::abort();
        return 0;
    }
    uint64_t previous = 0;
    for (CaptureFrame& frame : frames) {
        if (frame.bytes.empty() || (frame.bytes[0] & 0x0F) != 4 ||
            frame.bytes.size() != CLinkPacket::FrameLengthFromHeader(frame.bytes[0])) {
            std::abort();
        }
        const bool sumRight =
            FrameChecksum(frame.bytes.data(), frame.bytes.size() - 1) == frame.bytes.back();
        if (sumRight != frame.checksumOk || frame.timeUs < previous)
            std::abort();
        previous = frame.timeUs;
        frame.timeUs -= frame.timeUs % 1000;
    }
    const std::string written = FormatCapture(frames);
    std::vector<CaptureFrame> again;
    if (!ParseCapture(written, again, reason) || again != frames ||
        FormatCapture(again) != written) {
        std::abort();
    }
    return 0;
}
