// The bus receiver under arbitrary bytes and arrival times. Input: chunks of
// [time step in ms][length][bytes...]. Checks that every delivered frame is a well-formed
// frame and that every byte is accounted for exactly once.

#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>

#include "FrameReceiver.h"

namespace {

// Feeds a FrameReceiver chunks of bytes at times that never go back, and checks the outcome twice.
// The sink aborts on a delivered frame with a wrong header, length or checksum, and adds up frames
// and bytes. After the last chunk those totals are compared with the receiver's own counters and
// with the number of bytes fed.
struct CheckingSink final : orvel::FrameSink {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    void OnFrame(const orvel::BusFrame& frame) override {
        if ((frame.bytes[0] & 0x0F) != 4)
            std::abort();
        // The high half of the first byte is the data count: 0x34 means 3 data bytes and a frame
        // of 7.
        if (frame.length != (frame.bytes[0] >> 4) + 4u)
            std::abort();
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < frame.length; ++i)
            sum += frame.bytes[i];
        // The checksum is the low 8 bits of the sum of all bytes before it.
        if (static_cast<uint8_t>(sum) != frame.bytes[frame.length - 1u])
            std::abort();
        ++frames;
        bytes += frame.length;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    orvel::FrameReceiver receiver;
    CheckingSink sink;
    uint64_t now = 0;
    uint64_t fed = 0;
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<uint8_t>(0, 30);
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, 40);
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
        if (input.ConsumeBool())
            receiver.CheckGap(now, sink);
        if (input.ConsumeBool()) {
            receiver.Feed(bytes.data(), bytes.size(), now, sink);
        } else {
            receiver.FeedRead(bytes.data(), bytes.size(), now, sink);
        }
        fed += bytes.size();
    }
    // A long last silence makes the receiver give up a frame left unfinished, which the InFrame
    // check below depends on.
    receiver.CheckGap(now + 1000, sink);

    const orvel::FrameReceiver::Counters& counters = receiver.GetCounters();
    if (counters.frames != sink.frames)
        std::abort();
    if (receiver.InFrame())
        std::abort();
    // A bad frame adds just one to this sum, so its other bytes have to turn up in the remaining
    // terms.
    if (sink.bytes + counters.garbageBytes + counters.badFrames + receiver.PartialLength() != fed) {
        std::abort();
    }
    return 0;
}
