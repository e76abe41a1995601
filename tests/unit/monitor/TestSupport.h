#pragma once
// Shared fakes of the monitor tests: a sender that records every request and answers from a
// script, and a sink for the two programming flags.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "CommandSender.h"
#include "MonitorDecoder.h"
#include "ScriptedPortDevice.h"

namespace orvel::monitortest {

struct Sent {
    uint8_t destination;
    uint8_t source;
    std::vector<uint8_t> data;
    uint8_t driverFlag;
    uint32_t timeoutMs;
};

// Answers each request with the responder's frame (status LINK_OK), or with the status of the
// responder's choice and no frame.
class RecordingSender final : public CommandSender {
public:
    struct Answer {
        uint32_t status = LINK_OK;
        std::vector<uint8_t> frame;  // empty: the reply buffer stays as it was
    };
    using Responder = std::function<Answer(const Sent&)>;

    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        const uint8_t* frame = request.GetFrame();
        const size_t length = frame[0] >> 4;
        Sent sent{request.GetDestination(), request.GetSource(),
                  std::vector<uint8_t>(frame + 3, frame + 3 + length), request.GetDriverFlag(),
                  timeoutMs};
        sent_.push_back(sent);
        Answer answer = responder ? responder(sent) : Answer{};
        if (!answer.frame.empty())
            reply = testing::DeliveredFrame(answer.frame);
        return answer.status;
    }

    // The data bytes of every request, in order.
    std::vector<std::vector<uint8_t>> Data() const {
        std::vector<std::vector<uint8_t>> data;
        for (const Sent& sent : sent_)
            data.push_back(sent.data);
        return data;
    }
    const std::vector<Sent>& All() const { return sent_; }
    void Clear() { sent_.clear(); }

    Responder responder;

private:
    std::vector<Sent> sent_;
};

// A status reply of the control unit: 3F 10 followed by data[2]...
inline std::vector<uint8_t> StatusReply(const std::vector<uint8_t>& fromData2) {
    std::vector<uint8_t> data(2 + fromData2.size());
    data[0] = OP_REPLY;
    data[1] = 0x10;
    for (size_t i = 0; i < fromData2.size(); ++i)
        data[2 + i] = fromData2[i];
    return testing::MakeFrame(NODE_PROGRAM, NODE_CONTROL_UNIT, data);
}

struct FlagRecorder final : SystemFlagsSink {
    std::optional<bool> armedLock;
    std::optional<bool> programmingAllowed;
    void SetArmedLock(bool armed) override { armedLock = armed; }
    void SetProgrammingAllowed(bool allowed) override { programmingAllowed = allowed; }
};

}  // namespace orvel::monitortest
