/*
 * Stands in for the port driver within the process: IoControl takes the driver's request codes and
 * serves them from a simulated bus. Devices made by one InProcessBus share its mutex, clock and
 * SimBus, and one device at a time holds the unit's port. Nothing here runs in the background;
 * each request first calls Pump, which advances the bus, turns its bytes into frames and gives
 * each to the reply router or, if that does not take it, to the capture buffer. A device has to
 * select a port and then start before frames are sent or collected.
 */
#include "InProcessPort.h"

#include <cstring>

#include "BusLine.h"
#include "DriverCore.h"
#include "DriverSocketProtocol.h"

namespace orvel::sim {
namespace {

// A buffer under four bytes gets nothing at all, unlike PutRecord, which shortens the record to
// fit.
void PutWord(void* out, size_t outLength, uint32_t value, IoResult& result) {
    if (outLength < 4)
        return;
    driverproto::PutU32(static_cast<uint8_t*>(out), value);
    result.outLength = 4;
}

void PutRecord(void* out, size_t outLength, const CLinkPacket::Record& record, IoResult& result) {
    const size_t n = outLength < record.size() ? outLength : record.size();
    std::memcpy(out, record.data(), n);
    result.outLength = n;
}

CLinkPacket::Record Delivered(const BusFrame& frame) {
    return CLinkPacket::Delivered(frame.bytes.data(), frame.length).GetRecord();
}

// An empty read is still a successful request; the caller recognises it by the status inside the
// record, not by the IoResult.
CLinkPacket::Record NothingThere() {
    CLinkPacket packet = CLinkPacket::ReceiveBuffer();
    packet.SetStatus(LINK_NOT_ACCEPTED);
    return packet.GetRecord();
}

}  // namespace

InProcessBus::InProcessBus(const SimConfig& config, Clock& clock, std::string unitPort)
    : m_clock(clock), m_bus(config, clock.NowMs() * 1000), m_unitPort(std::move(unitPort)) {}

// The opener and the devices it makes refer to this bus, so the bus must outlive them. Opening
// does not claim the line; that happens at DRV_SELECT_PORT.
DeviceOpener InProcessBus::Opener() {
    return [this](std::error_code&) -> std::unique_ptr<PortDevice> {
        return std::make_unique<InProcessPortDevice>(*this);
    };
}

PortProbe InProcessBus::Probe() {
    return [](const std::string& name) {
        return name == "COM1" || name == "COM2" || name == "COM3" || name == "COM4";
    };
}

InProcessPortDevice::InProcessPortDevice(InProcessBus& bus) : m_shared(bus) {}

InProcessPortDevice::~InProcessPortDevice() {
    std::lock_guard lock(m_shared.m_mutex);
    Release();
}

// The caller must hold the shared mutex, as the destructor and IoControl do. The mode-off frame
// goes out first because SendToLine discards frames once m_onUnitLine is cleared. The holder is
// reset only if it is this device, so closing another port does not take the line from its owner.
void InProcessPortDevice::Release() {
    if (m_orvelMode && m_onUnitLine) {
        const BusFrame off = OrvelModeFrame(false);
        SendToLine(off.bytes.data(), off.length);
    }
    m_orvelMode = false;
    if (m_shared.m_holder == this)
        m_shared.m_holder = nullptr;
    m_selected = m_onUnitLine = m_started = false;
    m_router.Reset();
    m_capture.Clear();
    m_receiver.Reset();
}

// Off the unit's port a frame goes nowhere, yet the request still succeeds, as on a port with
// nothing attached. On it, the frame is stamped with the time its last byte would arrive, not the
// time of the call.
void InProcessPortDevice::SendToLine(const uint8_t* frame, size_t length) {
    if (!m_onUnitLine)
        return;
    const uint64_t nowUs = m_shared.NowUs();
    m_shared.m_bus.Receive(frame, length, nowUs + orvel::WireTimeUs(length));
}

// Requires the shared mutex. The bus is advanced even when this device is not listening, so
// simulated time goes on for the unit; the output is taken after that, to include what the advance
// produced.
void InProcessPortDevice::Pump() {
    const uint64_t nowUs = m_shared.NowUs();
    SimBus& bus = m_shared.m_bus;
    bus.Advance(nowUs);
    if (!m_onUnitLine || !m_started)
        return;
    const std::vector<uint8_t> bytes = bus.TakeOutput(nowUs);
    if (!bytes.empty()) {
        m_lastByteMs = nowUs / 1000;
        m_anyByte = true;
    }
    CollectingSink sink;
    m_receiver.Feed(bytes.data(), bytes.size(), nowUs / 1000, sink);
    for (const BusFrame& frame : sink.frames) {
        ++m_framesSinceStatus;
        if (m_router.Route(frame, nowUs / 1000))
            continue;
        // Tested before the push, since a full buffer looks the same afterwards whether or not a
        // frame was lost. The flag stays set until DRV_AFTER_LINK_STATUS.
        if (m_capture.Size() == CaptureBuffer::kCapacity)
            m_overflowLatched = true;
        m_capture.Push(frame);
    }
    // The driver's watchdog: orvel mode without keep-alive for too long is switched off.
    if (m_orvelMode && nowUs / 1000 >= m_lastKeepAliveMs + DriverCore::kWatchdogMs) {
        const BusFrame off = OrvelModeFrame(false);
        SendToLine(off.bytes.data(), off.length);
        m_orvelMode = false;
    }
}

IoResult InProcessPortDevice::IoControl(uint32_t code, const void* in, size_t inLength, void* out,
                                        size_t outLength) {
    std::unique_lock lock(m_shared.m_mutex);
    Pump();
    IoResult result;
    result.ok = true;
    switch (code) {
        case DRV_SEND_FRAME: {
            CLinkPacket::Record record{};
            // The record starts zeroed and the copy is limited to the shorter length, so a short
            // input leaves zeros at the end.
            std::memcpy(record.data(), in, inLength < record.size() ? inLength : record.size());
            CLinkPacket packet = CLinkPacket::ReceiveBuffer();
            packet.GetRecord() = record;
            const uint8_t destination = packet.GetDestination();
            // As the driver: a node that owes a late reply gets no new request until it came.
            while (m_started && !m_router.MayHandOver(destination, m_shared.m_clock.NowMs())) {
                // The mutex is released while sleeping so that other devices can work, and Pump
                // afterwards collects the reply being waited for. The port may be closed in that
                // gap, which is why m_started is checked again after the loop.
                lock.unlock();
                m_shared.m_clock.SleepMs(1);
                lock.lock();
                Pump();
            }
            if (!m_started) {
                packet.SetStatus(LINK_NOT_ACCEPTED);
            } else {
                const uint8_t* frame = packet.GetFrame();
                // The length comes from the frame's own header byte, so it is capped before it is
                // used to read the frame.
                size_t length = CLinkPacket::FrameLengthFromHeader(frame[0]);
                if (length > BusFrame::kMaxBytes)
                    length = BusFrame::kMaxBytes;
                m_router.RequestSent(destination);
                SendToLine(frame, length);
                packet.SetStatus(LINK_OK);
            }
            PutRecord(out, outLength, packet.GetRecord(), result);
            break;
        }
        case DRV_SELECT_PORT: {
            const std::string name(static_cast<const char*>(in), inLength < 4 ? inLength : 4);
            uint8_t answer = SELECT_OK;
            // The order decides the answer: an unknown name first, then a device that already has
            // a port, even the same one, then a unit port held by another device. The other known
            // ports have no holder, so several devices can select them.
            if (!InProcessBus::Probe()(name)) {
                answer = SELECT_BAD_NAME;
            } else if (m_selected) {
                answer = SELECT_IN_USE;
            } else if (name == m_shared.m_unitPort && m_shared.m_holder &&
                       m_shared.m_holder != this) {
                answer = SELECT_IN_USE;
            } else {
                m_selected = true;
                m_onUnitLine = name == m_shared.m_unitPort;
                if (m_onUnitLine) {
                    m_shared.m_holder = this;
                    m_shared.m_bus.TakeOutput(m_shared.NowUs());  // nothing from before
                }
            }
            if (outLength >= 1) {
                static_cast<uint8_t*>(out)[0] = answer;
                result.outLength = 1;
            }
            break;
        }
        case DRV_CONFIGURE:
            if (outLength >= 1) {
                static_cast<uint8_t*>(out)[0] = 0;
                result.outLength = 1;
            }
            break;
        case DRV_CLOSE_PORT:
            Release();
            break;
        case DRV_START:
            // Starting without a selected port reports success but leaves the device stopped; a
            // later send then returns LINK_NOT_ACCEPTED.
            m_started = m_selected;
            m_lastKeepAliveMs = m_shared.m_clock.NowMs();
            break;
        case DRV_READ_CAPTURED:
            if (const std::optional<BusFrame> frame = m_capture.Pop()) {
                PutRecord(out, outLength, Delivered(*frame), result);
            } else {
                PutRecord(out, outLength, NothingThere(), result);
            }
            break;
        case DRV_ORVEL_MODE_ON:
        case DRV_ORVEL_MODE_OFF: {
            const bool on = code == DRV_ORVEL_MODE_ON;
            const BusFrame frame = OrvelModeFrame(on);
            SendToLine(frame.bytes.data(), frame.length);
            m_orvelMode = on;
            // Restarts the watchdog's interval, so that switching the mode on after a long pause
            // does not let the next Pump turn it off at once.
            m_lastKeepAliveMs = m_shared.m_clock.NowMs();
            break;
        }
        case DRV_READ_REPLY:
            if (const std::optional<BusFrame> reply = m_router.TakeReply()) {
                PutRecord(out, outLength, Delivered(*reply), result);
            } else {
                PutRecord(out, outLength, NothingThere(), result);
            }
            break;
        case DRV_READ_TICKS: {
            // A tick read waits until the counter has moved on since the previous one.
            uint64_t now = m_shared.m_clock.NowMs();
            // If the last tick was 500 and the clock still shows 500, this sleeps 1 ms with the
            // mutex released, so other devices are not held up.
            if (now <= m_lastTickMs) {
                lock.unlock();
                m_shared.m_clock.SleepMs(static_cast<uint32_t>(m_lastTickMs + 1 - now));
                lock.lock();
                now = m_shared.m_clock.NowMs();
            }
            m_lastTickMs = now;
            PutWord(out, outLength, static_cast<uint32_t>(now), result);
            break;
        }
        case DRV_KEEP_ALIVE:
            // Pump has already run for this request, so a keep-alive that comes after the
            // watchdog's limit finds orvel mode switched off and does not bring it back.
            m_lastKeepAliveMs = m_shared.m_clock.NowMs();
            PutWord(out, outLength, static_cast<uint32_t>(m_capture.Pushed()), result);
            break;
        case DRV_ABANDON:
            m_router.Abandon(m_shared.m_clock.NowMs());
            break;
        case DRV_READ_LINK_STATUS: {
            const FrameReceiver& rx = m_receiver;
            uint32_t status = 0;
            if (m_started)
                status |= DriverCore::STATUS_STARTED;
            // m_anyByte is needed because m_lastByteMs means nothing before the first byte has
            // come in.
            if (m_anyByte &&
                m_shared.m_clock.NowMs() < m_lastByteMs + DriverCore::kActivityWindowMs) {
                status |= DriverCore::STATUS_ACTIVITY;
            }
            if (rx.GetCounters().garbageBytes + rx.GetCounters().badFrames != m_badSeen) {
                status |= DriverCore::STATUS_BAD_INPUT;
            }
            if (m_overflowLatched)
                status |= DriverCore::STATUS_OVERFLOW;
            // The count has just the upper 16 bits, so it stops at 0xFFFF; without the limit,
            // 70000 frames would be shown as 4464. Reading the status clears nothing, so repeating
            // the request keeps the latched bits.
            const uint32_t frames = m_framesSinceStatus > 0xFFFF ? 0xFFFF : m_framesSinceStatus;
            status |= frames << 16;
            PutWord(out, outLength, status, result);
            break;
        }
        case DRV_AFTER_LINK_STATUS:
            // Takes the present error total as the new baseline, so the next status reports bad
            // input only if the total has changed since.
            m_badSeen = m_receiver.GetCounters().garbageBytes + m_receiver.GetCounters().badFrames;
            m_overflowLatched = false;
            m_framesSinceStatus = 0;
            PutWord(out, outLength, static_cast<uint32_t>(m_capture.Dropped()), result);
            break;
        default:
            result.ok = false;
            result.systemError = EINVAL;
            break;
    }
    return result;
}

}  // namespace orvel::sim
