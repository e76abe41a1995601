/*
 * Finds the COM port on which a unit is talking, keeps that one channel open and passes later
 * exchanges through it. Connect alternates ScanPorts with the caller's prompt until a port answers
 * or the user leaves or goes offline. The dialog state collects what each scan saw, so the prompt
 * can explain the failure. Going offline sets a flag in the shared application state, and from
 * then on SendCommand no longer touches the channel.
 */
#include "SerialDataDoc.h"

#include "NamedLock.h"
#include "Settings.h"

namespace orvel {

// A nonzero driver code outranks whatever the scan noted for single ports: all four texts are
// overwritten, since without a driver none of them says anything about the cable.
void ConnectionDialogState::PrepareForShowing() {
    if (driverErrorCode != 0) {
        for (std::string& text : portText)
            text = kNA;
        troubleText = "Unable to load orvel driver:\n";
    } else {
        troubleText =
            "All serial ports unavailable or Orvel cable not connected.\n"
            "If all ports indicate unavailable, close all applications\n"
            "that uses a serial port and press Retry.\n"
            "If any port indicates available but system not found,\n"
            "check the cable and connections to that port and press Retry.\n";
    }
}

std::string ConnectionDialogState::ErrorCodeText() const {
    return "Error Code: " + std::to_string(driverErrorCode);
}

// The channel is built from the members of m_env, not from the moved-from parameter, so m_env must
// stay declared before m_channel. Clock and messages are dereferenced here and must not be null.
CSerialDataDoc::CSerialDataDoc(Environment environment, LinkAppState& app)
    : m_env(std::move(environment)),
      m_app(app),
      m_channel(m_env.opener, m_env.probe, *m_env.clock, *m_env.messages) {
    m_channel.SetClosePauses(m_env.closePauses);
    m_channel.SetProgress(m_env.progress);
}

// The pause runs even when no channel is open. The clock therefore has to outlive this object.
CSerialDataDoc::~CSerialDataDoc() {
    m_env.clock->SleepMs(m_env.finalPauseMs);
    if (m_channel.IsOpen())
        m_channel.Close(m_bLeaveOrvelMode, true);
}

void CSerialDataDoc::Connect(const ConnectionPrompt& prompt) {
    m_bExitRequested = false;
    for (;;) {
        if (ScanPorts())
            return;
        // The dialog state is passed by reference, so an Offline answer can leave its key in
        // offlineKey before it is copied below.
        switch (prompt(m_dialog)) {
            case ConnectionChoice::Retry:
                continue;
            case ConnectionChoice::Exit:
                m_bExitRequested = true;
                return;
            case ConnectionChoice::Offline:
                m_app.offline = true;
                m_app.alphaCode = m_dialog.offlineKey;
                return;
        }
    }
}

bool CSerialDataDoc::ScanPorts() {
    Clock& clock = *m_env.clock;
    for (size_t i = 0; i < PortMap::kNames.size(); ++i) {
        const std::string port = PortMap::kNames[i];
        if (!m_channel.Open(port)) {
            // A system error means the driver itself failed and is kept for the whole dialog; zero
            // means that only this port was refused.
            if (m_channel.LastSystemError() != 0) {
                m_dialog.driverErrorCode = m_channel.LastSystemError();
            } else {
                m_dialog.portText[i] = ConnectionDialogState::kNotAvailable;
            }
            continue;
        }
        // The unit gets 300 ms to put a frame on the line before the single read of the capture
        // buffer decides about this port.
        clock.SleepMs(kScanSettleMs);
        CLinkPacket frame = CLinkPacket::ReceiveBuffer();
        if (m_channel.ReadCapturedFrame(frame) != LINK_OK) {
            m_dialog.portText[i] = ConnectionDialogState::kNoSystem;
            m_channel.Close(true, true);
            clock.SleepMs(kScanPauseMs);
            if (i == 0) {
                // COM1 is opened and closed once more before the scan moves on.
                m_channel.Open(port);
                m_channel.Close(true, true);
            }
            continue;
        }
        // Success returns without closing, because later commands use this same open channel.
        if (frame.IsValidFrame()) {
            m_connectedPort = port;
            return true;
        }
        m_channel.Close(true, true);
        clock.SleepMs(kScanPauseMs);
    }
    return false;
}

// Offline, the call reports LINK_OK but leaves reply exactly as the caller passed it, so reply
// data must not be taken as an answer from a node.
uint32_t CSerialDataDoc::SendCommand(CLinkPacket& request, CLinkPacket& reply, uint32_t timeoutMs) {
    if (m_app.offline)
        return LINK_OK;
    NamedLock lock(kLockName, m_env.lockFolder);
    std::error_code error;
    // A lock folder that cannot be used must not stop the installer's work: the exchange
    // still runs, only without protection against a second copy of the program.
    lock.Acquire(error);
    // Example: a timeout on a request to 0xE1 leaves the lost flag as it was, while one to 0xC0
    // sets it. Other failures, such as LINK_BAD_REPLY, change nothing.
    const uint32_t status = m_channel.Transact(request, reply, timeoutMs);
    // A module that is not fitted never answers either; only the control unit's silence says
    // the line is down.
    if (status == LINK_OK)
        m_bCommunicationLost = false;
    else if (status == LINK_TIMEOUT && request.GetDestination() == NODE_CONTROL_UNIT)
        m_bCommunicationLost = true;
    return status;
}

}  // namespace orvel
