#pragma once
// A control unit for the screen tests: it holds 128 words and answers the page protocol the
// memory classes speak (address-set, page-read, page-write in the family's byte order,
// settings-commit), records every request, and can refuse page writes or the commit.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Clock.h"
#include "EEPROMClass.h"
#include "LinkPacket.h"
#include "MessageBox.h"
#include "UnitLink.h"

namespace orvel::testing {

class TestUnit final : public UnitLink {
public:
    explicit TestUnit(bool reversedByteOrder) : m_bReversed(reversedByteOrder), words(128, 0) {}

    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t) override {
        std::vector<uint8_t> data;
        const int length = request.GetFrame()[0] >> 4;
        for (int i = 0; i < length; ++i)
            data.push_back(request.Data(i));
        requests.push_back({request.GetDestination(), data});
        if (request.GetDestination() != NODE_CONTROL_UNIT)
            return LINK_OK;
        if (data.size() >= 3 && data[0] == OP_SET && data[1] == 0x40) {
            m_nPage = (data[2] - 3) / 4;
        } else if (data.size() == 10 && data[0] == OP_SET && data[1] == 0x41) {
            if (failWrites)
                return LINK_TIMEOUT;
            for (int k = 0; k < 4; ++k)
                words[4 * m_nPage + k] = WordFromWrite(data, k);
            ++pagesWritten;
            --m_nPage;
        } else if (data.size() == 2 && data[0] == OP_QUERY && data[1] == 0x12) {
            uint8_t answer[10] = {OP_REPLY, 0x12};
            for (int k = 0; k < 4; ++k)
                PutForRead(answer, k, words[4 * m_nPage + k]);
            reply = CLinkPacket(NODE_PROGRAM, NODE_CONTROL_UNIT, answer, sizeof answer, 0);
            --m_nPage;
        } else if (data.size() == 2 && data[0] == OP_QUERY && data[1] == 0x11) {
            const uint8_t answer[] = {OP_REPLY, 0x11, 0, batteryCount};
            reply = CLinkPacket(NODE_PROGRAM, NODE_CONTROL_UNIT, answer, sizeof answer, 0);
        } else if (data.size() == 2 && data[0] == OP_QUERY && data[1] == 0x13) {
            reply =
                CLinkPacket(NODE_PROGRAM, NODE_CONTROL_UNIT, typeReply.data(), typeReply.size(), 0);
        } else if (data.size() == 2 && data[0] == OP_SET && data[1] == 0x11) {
            if (failCommit)
                return LINK_TIMEOUT;
            ++commits;
        }
        return LINK_OK;
    }
    bool WaitTicks(uint32_t) override { return true; }

    // Requests whose first two data bytes are these.
    int Count(uint8_t destination, uint8_t op, uint8_t item) const {
        int n = 0;
        for (const auto& r : requests) {
            if (r.destination == destination && r.data.size() >= 2 && r.data[0] == op &&
                r.data[1] == item)
                ++n;
        }
        return n;
    }

    struct Request {
        uint8_t destination;
        std::vector<uint8_t> data;
    };
    std::vector<Request> requests;
    // Reply data to the type query: mark, item, type, version byte, revision byte.
    std::vector<uint8_t> typeReply{OP_REPLY, 0x13, 0, 0, 0};
    // Raw battery count in the reply to the battery reading query (frame byte 6).
    uint8_t batteryCount = 0;
    bool failWrites = false;
    bool failCommit = false;
    int pagesWritten = 0;
    int commits = 0;

private:
    uint16_t WordFromWrite(const std::vector<uint8_t>& d, int k) const {
        if (!m_bReversed)
            return static_cast<uint16_t>(d[2 + 2 * k] | (d[3 + 2 * k] << 8));
        return static_cast<uint16_t>((d[2 + 2 * (3 - k)] << 8) | d[3 + 2 * (3 - k)]);
    }
    void PutForRead(uint8_t* answer, int k, uint16_t w) const {
        if (!m_bReversed) {
            answer[2 + 2 * (3 - k)] = static_cast<uint8_t>(w >> 8);
            answer[3 + 2 * (3 - k)] = static_cast<uint8_t>(w);
        } else {
            answer[2 + 2 * k] = static_cast<uint8_t>(w);
            answer[3 + 2 * k] = static_cast<uint8_t>(w >> 8);
        }
    }

    bool m_bReversed;
    int m_nPage = 0;

public:
    std::vector<uint16_t> words;
};

// A memory object of an ECU type on a TestUnit, both holding the same image.
struct UnitFixture {
    explicit UnitFixture(int ecuType)
        : unit(ecuType == 1), localTime(LocalDateTime{2026, 3, 14, 9, 26}) {
        MemoryServices services;
        services.link = &unit;
        services.clock = &clock;
        services.messages = &messages;
        services.localTime = &localTime;
        eeprom = CreateEEPROMClass(ecuType, services);
    }
    // Puts the same words into the image and the unit.
    void SetImage(const std::vector<uint16_t>& image) {
        for (int i = 0; i < 128; ++i) {
            *eeprom->GetWordPtr(i, false) = image[i];
            unit.words[i] = image[i];
        }
    }
    std::vector<uint16_t> Image() const {
        const uint16_t* p = eeprom->GetWordPtr(0, false);
        return std::vector<uint16_t>(p, p + 128);
    }

    TestUnit unit;
    VirtualClock clock;
    ScriptedMessages messages;
    FixedLocalTime localTime;
    std::unique_ptr<CBaseEEPROMClass> eeprom;
};

// Reproducible image of random words.
inline std::vector<uint16_t> RandomImage(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint16_t> image(128);
    for (auto& w : image)
        w = static_cast<uint16_t>(random());
    return image;
}

}  // namespace orvel::testing
