#pragma once
// A control unit (or module) behind the UnitLink, in process: it keeps a 128-word EEPROM with
// an address pointer that moves one page down after each page read or write, answers the type
// query and records every command, so tests can compare what went over the wire.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ScriptedPortDevice.h"
#include "UnitLink.h"

namespace orvel::testing {

class FakeUnit final : public UnitLink {
public:
    explicit FakeUnit(bool reversedByteOrder = false, int words = 128)
        : m_reversed(reversedByteOrder), m_words(static_cast<size_t>(words), 0) {}

    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) override {
        const size_t index = m_log.size();
        const uint8_t* frame = request.GetFrame();
        const size_t n = frame[0] >> 4;
        const std::vector<uint8_t> data(frame + 3, frame + 3 + n);
        timeouts.push_back(timeoutMs);
        std::string entry = Describe(request.GetDestination(), data);
        m_log.push_back(entry);
        // A failing command is one whose reply is lost: the unit still acted on it.
        const bool fail = failing.count(index) > 0 || (failWhen && failWhen(entry));

        std::vector<uint8_t> answer = {OP_REPLY, data.size() > 1 ? data[1] : uint8_t(0)};
        if (data == std::vector<uint8_t>{OP_QUERY, 0x13}) {
            answer.insert(answer.end(), {ecuType, version1, version2});
        } else if (data.size() == 3 && data[0] == OP_SET && data[1] == 0x40) {
            m_page = data[2] / 4;
        } else if (data == std::vector<uint8_t>{OP_QUERY, 0x12}) {
            for (int k = 0; k < 4; ++k) {
                const uint16_t w = Word(4 * m_page + (m_reversed ? k : 3 - k));
                if (m_reversed) {
                    answer.push_back(static_cast<uint8_t>(w & 0xFF));
                    answer.push_back(static_cast<uint8_t>(w >> 8));
                } else {
                    answer.push_back(static_cast<uint8_t>(w >> 8));
                    answer.push_back(static_cast<uint8_t>(w & 0xFF));
                }
            }
            MovePointer();
        } else if (data.size() == 10 && data[0] == OP_SET && data[1] == 0x41) {
            for (int k = 0; k < 4; ++k) {
                uint16_t w;
                if (m_reversed) {
                    const size_t at = 2 + 2 * static_cast<size_t>(3 - k);
                    w = static_cast<uint16_t>((data[at] << 8) | data[at + 1]);
                } else {
                    const size_t at = 2 + 2 * static_cast<size_t>(k);
                    w = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
                }
                const size_t i = static_cast<size_t>(4 * m_page + k);
                if (i < m_words.size() && ignoredPages.count(m_page) == 0)
                    m_words[i] = w;
            }
            MovePointer();
        }
        if (fail)
            return LINK_TIMEOUT;
        reply = DeliveredFrame(MakeFrame(request.GetSource(), request.GetDestination(), answer));
        return LINK_OK;
    }

    bool WaitTicks(uint32_t count) override {
        m_log.push_back("wait" + std::to_string(count));
        ticks += count;
        return !failWaits;
    }

    // "A<p>" address-set of page p, "R<p>" page-read of p, "W<p>" page-write to p, "C" commit,
    // "S" status poll, "T" type query, "wait<n>" tick wait; modules add "@<node>".
    const std::vector<std::string>& Log() const { return m_log; }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(m_log);
        return log;
    }
    // The log without the waits.
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const auto& e : m_log) {
            if (e.rfind("wait", 0) != 0)
                out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> TakeCommands() {
        auto out = Commands();
        m_log.clear();
        return out;
    }

    uint16_t Word(int i) const {
        return i >= 0 && static_cast<size_t>(i) < m_words.size() ? m_words[static_cast<size_t>(i)]
                                                                 : 0;
    }
    std::vector<uint16_t>& Words() { return m_words; }

    uint8_t ecuType = 2;
    uint8_t version1 = 0x05;
    uint8_t version2 = 0x86;
    uint64_t ticks = 0;
    bool failWaits = false;
    std::set<size_t> failing;                          // command indices that time out
    std::function<bool(const std::string&)> failWhen;  // entries that time out
    std::set<int> ignoredPages;  // page-writes acknowledged but not stored
    std::vector<uint32_t> timeouts;

private:
    std::string Describe(uint8_t node, const std::vector<uint8_t>& data) {
        std::string suffix =
            node == NODE_CONTROL_UNIT ? "" : "@" + std::to_string(static_cast<int>(node));
        if (data.size() >= 2 && data[0] == OP_QUERY && data[1] == 0x13)
            return "T" + suffix;
        if (data.size() == 3 && data[0] == OP_SET && data[1] == 0x40)
            return "A" + std::to_string(data[2] / 4) + suffix;
        if (data.size() == 2 && data[0] == OP_QUERY && data[1] == 0x12)
            return "R" + std::to_string(m_page) + suffix;
        if (data.size() == 10 && data[0] == OP_SET && data[1] == 0x41)
            return "W" + std::to_string(m_page) + suffix;
        if (data.size() == 2 && data[0] == OP_SET && data[1] == 0x11)
            return "C" + suffix;
        if (data.size() == 2 && data[0] == OP_QUERY && data[1] == 0x10)
            return "S" + suffix;
        return "?" + suffix;
    }
    void MovePointer() {
        const int pages = static_cast<int>(m_words.size() / 4);
        m_page = m_page == 0 ? pages - 1 : m_page - 1;
    }

    bool m_reversed;
    std::vector<uint16_t> m_words;
    int m_page = 0;
    std::vector<std::string> m_log;
};

}  // namespace orvel::testing
