#pragma once
// CommandSender: the one call through which the input/output screens and the alarm history
// talk to the bus (the link document's SendCommand). Tests plug in a scripted sender.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "LinkPacket.h"

namespace orvel {

class CSerialDataDoc;

class CommandSender {
public:
    virtual ~CommandSender() = default;
    // One request/reply exchange; the status word of the link (LINK_OK on success, and at once
    // without sending in offline mode).
    virtual uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) = 0;
};

// Sends through the link document.
class LinkDocSender final : public CommandSender {
public:
    explicit LinkDocSender(CSerialDataDoc& doc) : m_doc(doc) {}
    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override;

private:
    CSerialDataDoc& m_doc;
};

// For a screen without a link document: every command fails with LINK_TIMEOUT.
class NoLinkSender final : public CommandSender {
public:
    uint32_t SendCommand(CLinkPacket&, CLinkPacket&, uint32_t) override { return LINK_TIMEOUT; }
};

// Reply time-out of every command of these screens.
inline constexpr uint32_t kCommandTimeoutMs = 500;

// Builds the request from its parts and sends it; the reply lands in reply.
uint32_t SendBytes(CommandSender& sender, uint8_t destination, uint8_t source,
                   std::initializer_list<uint8_t> data, uint8_t driverFlag, CLinkPacket& reply);
// The same for commands whose reply nobody reads.
uint32_t SendBytes(CommandSender& sender, uint8_t destination, uint8_t source,
                   std::initializer_list<uint8_t> data, uint8_t driverFlag);
// An output command {0x3B, code} to the control unit; the result is not shown, since the
// output's state shows at the next poll.
void SendOutput(CommandSender& sender, uint8_t code);
// The data bytes of a reply (data[0] is 0x3F), 16 of them; those beyond the frame's own
// length read as zero, so a short reply never shows its checksum as data.
using ReplyBytes = std::array<uint8_t, 16>;
ReplyBytes ReplyData(const CLinkPacket& reply);

// Siren module commands (they go out in the name of this program).
void SendSirenStop(CommandSender& sender);
void SendSirenPlay(CommandSender& sender, const uint8_t tones[6]);
void SendSirenMode(CommandSender& sender, uint8_t mode);

}  // namespace orvel
