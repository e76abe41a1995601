#pragma once
// MonitorDecoder: the logic of monitor mode. Once per timer tick it takes at most one frame that
// the port driver captured on the bus and turns it into lamps: the control unit's status
// broadcast (system state, three-way group, function lamps), the remote-start module's report
// and the pager's report. It also keeps the bus-activity indicator, holds a flash code for a
// while so the user can read it, writes the live system state into the two flags that gate
// programming, and in offline mode plays a demonstration cycle over the lamps.
//
// Lives as long as the monitor screen; display-free (controls are reached through FormSink).

#include <array>
#include <cstdint>

#include "FormSink.h"
#include "LinkPacket.h"

namespace orvel {

// Where the live system state goes: the main frame's armed lock and the application's
// programming-allowed flag.
class SystemFlagsSink {
public:
    virtual ~SystemFlagsSink() = default;
    virtual void SetArmedLock(bool armed) = 0;
    virtual void SetProgrammingAllowed(bool allowed) = 0;
};

class MonitorDecoder {
public:
    // Control ids of the monitor form.
    static constexpr std::array<int, 11> kStateLamps = {1704, 1705, 1706, 1707, 1708, 1709,
                                                        1710, 1711, 1712, 1713, 1714};
    static constexpr std::array<int, 3> kThreeWayLamps = {1715, 1716, 1717};
    static constexpr int kBusActivity = 1358;
    static constexpr int kFlashCodeLamp = 1636;
    static constexpr int kPagerId = 1761;
    static constexpr int kSensorButton = 1739;
    // Empty polls in a row after which the bus-activity indicator disappears.
    static constexpr int kSilentPolls = 4;
    // Module reports for which a non-zero flash code stays shown.
    static constexpr int kFlashHold = 10;
    // Demonstration: ticks per state step.
    static constexpr int kDemoTicks = 21;

    MonitorDecoder(FormSink& form, SystemFlagsSink& flags);

    // Start of monitor mode: the empty-poll counter restarts.
    void Start();
    // One timer tick. readStatus is what ReadCapturedFrame returned for frame (LINK_OK: a frame
    // was delivered). In offline mode the demonstration step runs first.
    void Tick(bool offline, uint32_t readStatus, const CLinkPacket& frame);

    // Decoders of the three reports, fed with a frame's bytes (header first, 20 bytes).
    void DecodeModuleReport(const uint8_t* frame);
    void DecodePagerReport(const uint8_t* frame);
    void DecodeStatusBroadcast(const uint8_t* frame);
    void DemonstrationStep();

    int LitStateLamp() const { return m_litState; }
    int LitThreeWayLamp() const { return m_litThreeWay; }
    bool BusActivityShown() const { return m_bBusActivityShown; }

private:
    using Record = std::array<uint8_t, CLinkPacket::kFrameBufferSize>;
    static uint8_t Data(const Record& record, int i) { return record[3 + i]; }

    void FunctionLamps();
    void LightStateLamp(int code);
    void LightThreeWayLamp(int index);

    FormSink& m_form;
    SystemFlagsSink& m_flags;

    Record m_status{};
    Record m_module{};
    Record m_pager{};
    int m_emptyPolls = -1;
    bool m_bBusActivityShown = false;
    int m_latchedFlashCode = 0;
    int m_flashHold = 0;
    int m_litState = -1;
    int m_litThreeWay = -1;
    // Demonstration counters.
    int m_demoTick = 0;
    int m_demoState = 0;
    int m_demoFunction = 0;
    int m_demoThreeWay = -1;
};

}  // namespace orvel
