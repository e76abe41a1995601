#pragma once
// Framing of the port driver's socket (see docs/bus.md). All integers little-endian.
//
//   greeting (server -> client, once):  "LRVN" u32 status   (0 = accepted, else an errno)
//   request  (client -> server):        u32 code, u32 inLength, u32 outLength, inLength bytes
//   response (server -> client):        u32 ok (1/0), u32 systemError, u32 outLength, bytes
//
// inLength and outLength are at most kMaxPayload; anything else closes the connection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace orvel::driverproto {

inline constexpr char kMagic[4] = {'L', 'R', 'V', 'N'};
inline constexpr size_t kGreetingSize = 8;
inline constexpr size_t kRequestHeaderSize = 12;
inline constexpr size_t kResponseHeaderSize = 12;
inline constexpr uint32_t kMaxPayload = 64;

inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Request {
    uint32_t code = 0;
    uint32_t outLength = 0;
    std::vector<uint8_t> input;
};

// Incremental parser of the request stream. Feed bytes; take complete requests.
// A header with a length beyond kMaxPayload makes the stream bad for good.
class RequestParser {
public:
    // Appends bytes. Returns false when the stream is malformed (the caller closes it).
    bool Feed(const uint8_t* data, size_t size) {
        if (m_bad)
            return false;
        m_buffer.insert(m_buffer.end(), data, data + size);
        return CheckHeader();
    }
    // Removes and returns the next complete request, if any.
    std::optional<Request> Next() {
        if (m_bad || m_buffer.size() < kRequestHeaderSize)
            return std::nullopt;
        const uint32_t inLength = GetU32(m_buffer.data() + 4);
        if (m_buffer.size() < kRequestHeaderSize + inLength)
            return std::nullopt;
        Request request;
        request.code = GetU32(m_buffer.data());
        request.outLength = GetU32(m_buffer.data() + 8);
        request.input.assign(m_buffer.begin() + kRequestHeaderSize,
                             m_buffer.begin() + kRequestHeaderSize + inLength);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + kRequestHeaderSize + inLength);
        CheckHeader();
        return request;
    }
    bool Bad() const { return m_bad; }
    size_t Buffered() const { return m_buffer.size(); }

private:
    bool CheckHeader() {
        if (m_buffer.size() >= kRequestHeaderSize) {
            const uint32_t inLength = GetU32(m_buffer.data() + 4);
            const uint32_t outLength = GetU32(m_buffer.data() + 8);
            if (inLength > kMaxPayload || outLength > kMaxPayload)
                m_bad = true;
        }
        return !m_bad;
    }
    std::vector<uint8_t> m_buffer;
    bool m_bad = false;
};

}  // namespace orvel::driverproto
