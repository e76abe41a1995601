#pragma once
// A minimal control unit on the master side of a pseudo-terminal, for the driver's end-to-end
// tests: it broadcasts its status every 250 ms while orvel mode is off, follows the orvel-mode
// frame, answers the type query, and misbehaves on demand. "Unplugging" closes the terminal,
// so the driver sees its device vanish; plugging in again makes a new terminal behind the
// same link path.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace orvel::testing {

class PtyUnit {
public:
    enum class Fault {
        None,
        GarbageBeforeReply,   // noise, including false headers, right in front of the reply
        BadFrameBeforeReply,  // a copy of the reply with a wrong checksum, then the reply
        WrongSource,          // the reply comes from the remote start module's address
        Silent,               // no reply
        UnplugOnRequest,      // the cable is pulled as the request arrives
    };

    PtyUnit(std::string linkPath, uint8_t ecuType) : m_link(std::move(linkPath)), m_type(ecuType) {}
    ~PtyUnit() { Unplug(); }

    // Makes a new terminal, points the link path at its slave and starts serving.
    bool Plug();
    // Stops serving and closes the terminal; the link path is removed.
    void Unplug();
    void SetFault(Fault fault) { m_fault = fault; }
    // Sends byte by byte at the bus rate, as a unit on a real line would (default: at once).
    void SetPaced(bool paced) { m_paced = paced; }
    bool OrvelMode() const { return m_orvelMode; }
    int TypeQueries() const { return m_typeQueries; }
    // Still on the line (not unplugged, by the test or by a fault).
    bool Plugged() const { return m_running; }

    static constexpr uint8_t kVersion1 = 2;
    static constexpr uint8_t kVersion2 = 20;

private:
    void Serve();
    void Send(const std::vector<uint8_t>& bytes);
    void Close();

    std::string m_link;
    uint8_t m_type;
    int m_master = -1;
    int m_slave = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<Fault> m_fault{Fault::None};
    std::atomic<bool> m_orvelMode{false};
    std::atomic<bool> m_paced{false};
    std::atomic<int> m_typeQueries{0};
};

}  // namespace orvel::testing
