#pragma once
// CSerialDataDoc (display-free part): the link document. Owns the one driver channel, finds
// the COM port on which a control unit is active, lets the user retry, leave or go offline,
// and offers every screen SendCommand, which runs one transaction at a time under the
// system-wide lock "Starter Semaphore" and answers at once in offline mode.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Clock.h"
#include "DriverChannel.h"
#include "MessageBox.h"

namespace orvel {

// What the link shares with the rest of the program (held by the application object).
struct LinkAppState {
    bool offline = false;   // set only by the connection procedure
    std::string alphaCode;  // key of the system identification table
};

// State of the connection dialog ("Serial Communication Error"), kept across retries.
struct ConnectionDialogState {
    static constexpr const char* kNotAvailable = " port not available";
    static constexpr const char* kNoSystem = " port available but system not found";
    static constexpr const char* kNA = "N/A";

    std::array<std::string, 4> portText;  // COM1..COM4
    uint32_t driverErrorCode = 0;         // never reset
    std::string troubleText;
    std::string offlineKey;  // key of the system chosen for offline mode

    // What the dialog does when it opens: with a driver error the error text shows and every
    // port reads "N/A"; the troubleshooting text is chosen.
    void PrepareForShowing();
    bool ShowsErrorCode() const { return driverErrorCode != 0; }
    std::string ErrorCodeText() const;  // "Error Code: %d"
};

enum class ConnectionChoice { Retry, Exit, Offline };

// Shows the connection dialog; on Offline the prompt has put the chosen key in offlineKey.
using ConnectionPrompt = std::function<ConnectionChoice(ConnectionDialogState&)>;

class CSerialDataDoc {
public:
    static constexpr const char* kLockName = "Starter Semaphore";
    static constexpr uint32_t kScanSettleMs = 300;
    static constexpr uint32_t kScanPauseMs = 500;
    static constexpr uint32_t kFinalPauseMs = 1000;

    struct Environment {
        DeviceOpener opener;
        PortProbe probe;
        Clock* clock = nullptr;
        MessageBoxSeam* messages = nullptr;
        std::string lockFolder;
        // The pause before the final close, and the channel's close pauses.
        uint32_t finalPauseMs = kFinalPauseMs;
        CDriverChannel::ClosePauses closePauses;
        ProgressSeam* progress = nullptr;  // kept alive while the link waits; null: nobody
    };

    CSerialDataDoc(Environment environment, LinkAppState& app);
    // Closes the channel (after the final pause, 1000 ms) when it is open.
    ~CSerialDataDoc();
    CSerialDataDoc(const CSerialDataDoc&) = delete;
    CSerialDataDoc& operator=(const CSerialDataDoc&) = delete;

    // The connection procedure: scan, and on failure ask until connected, offline or exit.
    void Connect(const ConnectionPrompt& prompt);
    // One scan of COM1..COM4; true when a unit was found (the channel stays open on it).
    bool ScanPorts();

    uint32_t SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs = 500);
    bool WaitTicks(uint32_t count) { return m_channel.WaitTicks(count); }
    bool SetOrvelMode(bool on) { return m_channel.SetOrvelMode(on); }
    CDriverChannel& GetChannel() { return m_channel; }

    // Whether the last exchange with the control unit went unanswered (a pulled cable, a unit
    // without power). The next exchange that any node answers clears it.
    bool CommunicationLost() const { return m_bCommunicationLost; }
    bool ExitRequested() const { return m_bExitRequested; }
    bool IsOffline() const { return m_app.offline; }
    const std::string& ConnectedPort() const { return m_connectedPort; }
    ConnectionDialogState& DialogState() { return m_dialog; }
    Clock& GetClock() { return *m_env.clock; }
    // Whether the final close leaves orvel mode first (the unit then resumes broadcasting).
    void SetLeaveOrvelModeAtEnd(bool leave) { m_bLeaveOrvelMode = leave; }

private:
    Environment m_env;
    LinkAppState& m_app;
    CDriverChannel m_channel;
    bool m_bLeaveOrvelMode = true;
    bool m_bExitRequested = false;
    bool m_bCommunicationLost = false;
    ConnectionDialogState m_dialog;
    std::string m_connectedPort;
};

}  // namespace orvel
