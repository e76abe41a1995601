// The driver's socket side under arbitrary client bytes, interleaved with arbitrary line
// traffic, line failures and the passing of time: the request parser feeds the request core
// exactly as the daemon's loop does. Checks the size limits of every answer.

#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>

#include "DriverCore.h"
#include "DriverSocketProtocol.h"
#include "FakeSerialLine.h"

// Plays the daemon's loop from fuzz input: each round picks one of seven events and applies it to
// a DriverCore that sits on a fake line and a virtual clock. Client bytes go through the request
// parser and the resulting requests into the core, while other events bring bus bytes, timer
// ticks, line faults, reconnects or a ready-made request. Parser and client connection are renewed
// together, so a half-read request never passes from one client to the next. At the end the client
// leaves and the line must be closed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvel;
    FuzzedDataProvider input(data, size);
    VirtualClock clock(1000);
    testing::FakeSerialLine line;
    PortMap ports;
    ports.Set("COM1", "/dev/fuzz-one");
    ports.Set("COM2", "/dev/fuzz-two");
    // Opening COM2's device fails with EBUSY throughout, which keeps the path of a port held by
    // another program within reach.
    line.SetOpenError("/dev/fuzz-two", EBUSY);
    DriverCore core(line, clock, ports);
    driverproto::RequestParser parser;
    core.OnClientConnected();

    // Ends for any input, since picking the event already uses up a byte each round.
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: {  // client bytes
                const std::vector<uint8_t> bytes =
                    input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 90));
                if (!parser.Feed(bytes.data(), bytes.size())) {
                    // The daemon drops such a client; the next one starts afresh.
                    core.OnClientDisconnected();
                    // The parser that refused the bytes is replaced whole, so nothing it had
                    // buffered reaches the next client.
                    parser = driverproto::RequestParser();
                    core.OnClientConnected();
                    break;
                }
                // One chunk may complete several requests or none, so the parser is emptied before
                // the next event.
                while (auto request = parser.Next()) {
                    const DriverOutcome outcome =
                        core.Handle(request->code, request->input.data(), request->input.size(),
                                    request->outLength, input.ConsumeBool());
                    if (outcome.answered &&
                        (outcome.reply.outputLength > request->outLength ||
                         outcome.reply.outputLength > DriverReply::kMaxOutput)) {
                        std::abort();
                    }
                }
                break;
            }
            case 1:  // bytes from the bus
                line.Queue(
                    input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 60)));
                core.OnLineReadable(input.ConsumeBool());
                break;
            case 2:  // time passes
                clock.Advance(input.ConsumeIntegralInRange<uint32_t>(0, 4000));
                core.OnTimer();
                break;
            case 3:  // the line misbehaves or recovers
                switch (input.ConsumeIntegralInRange<int>(0, 3)) {
                    case 0:
                        // The hang-up lasts until a later successful Open clears it; until then
                        // each read on the open line gives -EIO.
                        line.HangUp();
                        break;
                    case 1:
                        // Zero means no error to the fake line, so the same call both breaks and
                        // repairs writing.
                        line.FailWrites(input.ConsumeBool() ? EIO : 0);
                        break;
                    case 2:
                        // The room is used up as bytes are written: with room 3, a write of 10
                        // takes 3 and the next takes 0, until the room is set again.
                        line.SetWriteRoom(input.ConsumeIntegralInRange<size_t>(0, 40));
                        break;
                    case 3:
                        // Takes effect at the next Open only; a line that is already open stays
                        // open.
                        line.SetOpenError("/dev/fuzz-one", input.ConsumeBool() ? ENOENT : 0);
                        break;
                }
                break;
            case 4:
                // The room is lifted before the core is told, so that output it still holds is not
                // met by a full device.
                line.SetWriteRoom(SIZE_MAX);
                core.OnLineWritable();
                break;
            case 5:
                core.OnClientDisconnected();
                parser = driverproto::RequestParser();
                core.OnClientConnected();
                break;
            case 6: {  // a well-formed request, so that deep states are reached quickly
                uint8_t record[52] = {};
                const size_t n = input.ConsumeIntegralInRange<size_t>(0, 15);
                const std::vector<uint8_t> frameData = input.ConsumeBytes<uint8_t>(n);
                const BusFrame frame = MakeBusFrame(0xC0, 0xC1, frameData.data(), frameData.size());
                // The frame starts at offset 8 and the first 8 bytes stay zero. With the most
                // data, 15 bytes, a frame is 15 + 4 = 19 bytes long and ends at 27, well inside
                // the 52.
                std::copy(frame.bytes.begin(), frame.bytes.begin() + frame.length, record + 8);
                const uint32_t code = input.ConsumeIntegralInRange<uint32_t>(1, 15);
                const uint8_t name[4] = {
                    'C', 'O', 'M',
                    static_cast<uint8_t>('0' + input.ConsumeIntegralInRange<int>(1, 3))};
                const uint8_t* in = code == 2 ? name : record;
                // The input length follows the code: 4 name bytes without a terminator for 2, one
                // zero byte for 3, the whole record for 1, and nothing for the rest.
                const size_t inLength = code == 2 ? 4 : (code == 3 ? 1 : (code == 1 ? 52 : 0));
                core.Handle(code, in, inLength, 52, input.ConsumeBool());
                break;
            }
        }
    }
    core.OnClientDisconnected();
    if (line.IsOpen())
        std::abort();  // a client that left never keeps the port
    return 0;
}
