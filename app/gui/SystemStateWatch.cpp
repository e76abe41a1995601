/*
 * Turns captured bus frames into the display of the start-up gate. Listen polls the reader and
 * passes each result to OnRead, which keeps the link flag and the last state code; Tick, called
 * from another thread, looks that code up in a table. Those shared values are atomics, while the
 * blink flag belongs to Tick alone.
 */
#include "SystemStateWatch.h"

#include <array>

namespace orvel {
namespace {

// What the dialog does for each state code.
struct DialogRow {
    int first;
    int last;
    bool continueEnabled;
    bool red;
    FlagEffect programmingAllowed;
};

// clang-format off
constexpr std::array<DialogRow, 3> kDialogRows{{
    {0, 1,  true,  false, FlagEffect::Set},
    {2, 8,  false, true,  FlagEffect::Unchanged},
    {9, 10, true,  false, FlagEffect::Clear},
}};
// clang-format on

}  // namespace

void CSystemStateWatch::Listen(const FrameReader& read, Clock& clock) {
    while (m_bRunning) {
        CLinkPacket frame = CLinkPacket::ReceiveBuffer();
        const uint32_t status = read(frame);
        OnRead(status, frame);
        clock.WaitMs(kReadPeriodMs, m_bRunning);
    }
}

void CSystemStateWatch::Stop(Clock& clock) {
    // The flag falls before the wake, so that a woken wait finds it false.
    m_bRunning = false;
    clock.WakeWaiters();
}

void CSystemStateWatch::OnRead(uint32_t status, const CLinkPacket& frame) {
    if (status != LINK_OK) {
        // Tested before the count is raised: the fifth empty read finds 4 and passes, the sixth
        // finds 5 and drops the link.
        if (m_nEmptyReads > kEmptyReadsTolerated)
            m_bLinkAlive = false;
        ++m_nEmptyReads;
        return;
    }
    m_nEmptyReads = 0;
    m_bLinkAlive = true;
    // Other frames still prove the link alive but leave the state code as it was.
    if (frame.IsValidFrame() && frame.GetDestination() == NODE_BROADCAST) {
        m_nState = frame.Data(2) & 0x0F;
    }
}

SystemStateDisplay CSystemStateWatch::Tick(bool offline) {
    SystemStateDisplay display;
    if (m_bLinkAlive && !offline) {
        const int code = m_nState;
        for (const DialogRow& row : kDialogRows) {
            // The low four bits can also give 11 to 15; no row matches these, so the display keeps
            // its last look.
            if (code < row.first || code > row.last)
                continue;
            display.text = kSystemStates[code].text;
            display.textChanged = true;
            display.continueEnabled = row.continueEnabled;
            display.red = row.red;
            display.programmingAllowed = row.programmingAllowed;
        }
        return display;
    }
    display.text = m_bBlink ? kOfflineText : "";
    display.textChanged = true;
    m_bBlink = !m_bBlink;
    return display;
}

}  // namespace orvel
