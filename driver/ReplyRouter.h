#pragma once
// ReplyRouter: which received frame answers the pending request. The first frame addressed to
// the program while a request is pending is its reply; everything else is for the capture
// buffer.
//
// A request that was abandoned after its time-out may still be answered later. That late reply
// must never pass for the answer to the next request, so after an abandon with no reply the
// router owes the abandoned request's node one reply for kLateReplyGuardMs:
//   - a new request to that node is held back (MayHandOver is false) until the late reply came
//     or the guard ran out;
//   - the first frame from that node to the program within the guard is the late reply: it
//     goes to the capture buffer and ends the guard.
// Requests to other nodes go out at once; their replies are told apart by the source.
//
// Plain value logic with the time passed in, so the driver and the in-process port share it and
// tests drive it in virtual time.

#include <cstdint>
#include <map>
#include <optional>

#include "FrameReceiver.h"

namespace orvel {

class ReplyRouter {
public:
    static constexpr uint64_t kLateReplyGuardMs = 500;

    // A request to this node may be handed to the line now.
    bool MayHandOver(uint8_t destination, uint64_t nowMs) const;
    // When the guard on destination ends (nowMs when there is none).
    uint64_t HeldUntil(uint8_t destination, uint64_t nowMs) const;
    // The request went out: it is pending, and an unread earlier reply is forgotten.
    void RequestSent(uint8_t destination);
    // A received frame: true when it was taken as the pending request's reply; false when it
    // belongs in the capture buffer.
    bool Route(const BusFrame& frame, uint64_t nowMs);
    // The program gave up on the pending request: forget it and any unread reply; when no reply
    // had come, owe its node one late reply.
    void Abandon(uint64_t nowMs);
    // Hands out the reply once.
    std::optional<BusFrame> TakeReply();

    bool Pending() const { return m_pending; }
    bool HasReply() const { return m_reply.has_value(); }
    // Late replies that were kept from the requests after them (counted since construction).
    uint64_t LateReplies() const { return m_lateReplies; }
    // Nothing pending, no reply, no guard.
    void Reset();

private:
    bool Guarded(uint8_t node, uint64_t nowMs) const;

    bool m_pending = false;
    uint8_t m_destination = 0;
    std::optional<BusFrame> m_reply;
    std::map<uint8_t, uint64_t> m_guardUntil;  // node -> end of its guard
    uint64_t m_lateReplies = 0;
};

}  // namespace orvel
