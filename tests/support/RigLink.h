#pragma once
// The link document of a timed run on the rig: COM1 of the rig's bus opened through its driver,
// orvel mode on and the unit given a second to finish what it was sending, as the program
// connects. Header only: its users link orvel_link already.

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "BusRig.h"
#include "SerialDataDoc.h"
#include "Settings.h"
#include "SocketPortDevice.h"

namespace orvel::testing {

class RigLink {
public:
    explicit RigLink(BusRig& bus) {
        m_ports.Set("COM1", bus.Link());
        CSerialDataDoc::Environment env;
        env.opener = SocketDeviceOpener(bus.Socket());
        env.probe = PathPortProbe(m_ports);
        env.clock = &SystemClockInstance();
        env.messages = &m_messages;
        env.lockFolder = bus.Folder();
        m_doc.emplace(env, m_state);
    }

    // Opens COM1 and puts the unit in orvel mode; false, said on stderr, when COM1 does not open.
    bool Open() {
        if (!m_doc->GetChannel().Open("COM1")) {
            std::fprintf(stderr, "cannot open COM1 through the driver\n");
            return false;
        }
        m_doc->SetOrvelMode(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return true;
    }

    CSerialDataDoc& Doc() { return *m_doc; }
    StderrMessages& Messages() { return m_messages; }

private:
    PortMap m_ports;
    LinkAppState m_state;
    StderrMessages m_messages;
    std::optional<CSerialDataDoc> m_doc;
};

}  // namespace orvel::testing
