#pragma once
// The state logic of the start-up system-state dialog, without a display: a listener that
// reads the frames the driver captured and a 200 ms tick that turns what was heard into the
// message, the state of "Continue>>", the message background and the programming-allowed
// flag. The listener and the tick run on different threads and share only single words.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Clock.h"
#include "LinkPacket.h"
#include "SystemState.h"

namespace orvel {

// What one tick asks the dialog to show. Unset optionals leave the control as it was.
struct SystemStateDisplay {
    std::string text;
    bool textChanged = false;
    std::optional<bool> continueEnabled;
    std::optional<bool> red;  // true: red background; false: the button face
    FlagEffect programmingAllowed = FlagEffect::Unchanged;
};

class CSystemStateWatch {
public:
    static constexpr const char* kOfflineText = "*OFFLINE MODE*";
    static constexpr uint32_t kReadPeriodMs = 25;
    static constexpr uint32_t kTickPeriodMs = 200;
    // The link counts as lost on the sixth empty read in a row.
    static constexpr int kEmptyReadsTolerated = 4;

    // Reads one captured frame into the packet and returns its status word (0: delivered).
    using FrameReader = std::function<uint32_t(CLinkPacket&)>;

    // The listener loop: reads every 25 ms until Stop(). Runs on its own thread.
    void Listen(const FrameReader& read, Clock& clock);
    void Stop(Clock& clock);

    // One read of the listener.
    void OnRead(uint32_t status, const CLinkPacket& frame);
    // One tick of the dialog's timer.
    SystemStateDisplay Tick(bool offline);

    bool LinkAlive() const { return m_bLinkAlive; }
    int StateCode() const { return m_nState; }

private:
    std::atomic<bool> m_bRunning{true};
    std::atomic<bool> m_bLinkAlive{false};
    std::atomic<int> m_nEmptyReads{0};
    std::atomic<int> m_nState{0};
    bool m_bBlink = false;
};

}  // namespace orvel
