/*
 * Sorts frames addressed to the program into the pending request's reply and everything else.
 * RequestSent opens the wait, Route or Abandon ends it, and TakeReply empties the slot; guards
 * left by Abandon are consulted before a frame can count as a reply.
 */
#include "ReplyRouter.h"

#include "LinkPacket.h"

namespace orvel {

bool ReplyRouter::Guarded(uint8_t node, uint64_t nowMs) const {
    const auto guard = m_guardUntil.find(node);
    // The end is exclusive: abandoned at 1000, a node is guarded through 1499 and free at 1500.
    return guard != m_guardUntil.end() && nowMs < guard->second;
}

bool ReplyRouter::MayHandOver(uint8_t destination, uint64_t nowMs) const {
    return !Guarded(destination, nowMs);
}

uint64_t ReplyRouter::HeldUntil(uint8_t destination, uint64_t nowMs) const {
    // Guarded has just found the entry, so at cannot throw here.
    return Guarded(destination, nowMs) ? m_guardUntil.at(destination) : nowMs;
}

void ReplyRouter::RequestSent(uint8_t destination) {
    m_reply.reset();
    m_pending = true;
    m_destination = destination;
}

bool ReplyRouter::Route(const BusFrame& frame, uint64_t nowMs) {
    if (frame.Destination() != NODE_PROGRAM)
        return false;
    if (Guarded(frame.Source(), nowMs)) {
        // The answer to an abandoned request: it answers nothing that is pending now.
        m_guardUntil.erase(frame.Source());
        ++m_lateReplies;
        return false;
    }
    // Once a reply is stored nothing is pending, so a second frame cannot overwrite it before it
    // is read.
    if (!m_pending)
        return false;
    m_reply = frame;
    m_pending = false;
    return true;
}

void ReplyRouter::Abandon(uint64_t nowMs) {
    // If the reply had already come, the node owes nothing and gets no guard.
    if (m_pending)
        m_guardUntil[m_destination] = nowMs + kLateReplyGuardMs;
    m_pending = false;
    m_reply.reset();
    // Guards that ran out are of no more use.
    for (auto guard = m_guardUntil.begin(); guard != m_guardUntil.end();) {
        // erase returns the following entry, which keeps the iterator valid while the map shrinks.
        guard = nowMs >= guard->second ? m_guardUntil.erase(guard) : std::next(guard);
    }
}

std::optional<BusFrame> ReplyRouter::TakeReply() {
    std::optional<BusFrame> reply = m_reply;
    m_reply.reset();
    return reply;
}

void ReplyRouter::Reset() {
    m_pending = false;
    m_reply.reset();
    m_guardUntil.clear();
}

}  // namespace orvel
