#pragma once
// What every orvelctl command shares: the parsed command line, the usage error, the one-line
// failure, and the session that connects to the unit the way the program does (settings,
// port driver device, application core, link document) and reads the unit's image.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Clock.h"
#include "EEPROMClass.h"
#include "MessageBox.h"
#include "OrvelApp.h"
#include "Orvelctl.h"
#include "Progress.h"

namespace orvel {

struct CtlOptions {
    std::string command;
    std::vector<std::string> args;
    std::string device;
    std::string config;
    std::string trace;
    std::string port;
    std::string archive;  // features --archive
    std::string log;      // monitor --log
    long count = -1;
    bool help = false;
    bool json = false;
    bool dryRun = false;
};

// A wrong command line: the text, then the usage, and status 2.
class UsageError {
public:
    explicit UsageError(std::string text) : text(std::move(text)) {}
    std::string text;
};

// Prints "orvelctl: reason" and returns 1.
int Fail(std::ostream& err, const std::string& reason);

// One run against the unit.
//
// The program pauses where its windows need time (a second after orvel mode goes on, a second
// before the final close, 1.1 s after orvel mode off and 0.6 s after the keep-alive stops);
// orvelctl has no windows and keeps only what the bus needs: the unit finishing a frame it was
// sending when orvel mode went on, and the orvel-mode-off frame leaving before the port closes
// (the driver then gives the line its time to send what is queued). The bytes on the wire are
// the same.
class CtlSession {
public:
    static constexpr uint32_t kAfterOrvelModeOnMs = 120;   // one broadcast period and a frame
    static constexpr uint32_t kAfterOrvelModeOffMs = 20;   // the seven bytes' wire time and more

    // A backup that cannot be written is a warning on err.
    CtlSession(const CtlOptions& options, CtlEnvironment& env, std::ostream& err)
        : m_options(options), m_env(env), m_err(err) {}

    // Loads the settings and prepares the device; false with a reason.
    bool Prepare(std::string& reason);
    // Connects on the named port or by the scan; false with a reason.
    bool Connect(std::string& reason);
    // Connect, orvel mode and the interrogation of the unit and its modules.
    bool ConnectAndInterrogate(std::string& reason);
    // The EEPROM document as start-up creates it (type query, upload, forced code, variant).
    bool CreateDocument(std::string& reason);
    // The unit's ECU type and its whole image, read with the page protocol and nothing written
    // (no document is created). Needs ConnectAndInterrogate first.
    std::unique_ptr<CBaseEEPROMClass> ReadImage(int& ecuType, std::string& reason);

    COrvelApp& App() { return *m_app; }
    const std::string& Port() const { return m_port; }
    Clock& GetClock() { return *m_clock; }

private:
    std::string DriverReason();

    const CtlOptions& m_options;
    CtlEnvironment& m_env;
    std::ostream& m_err;
    std::string m_devicePath;
    Clock* m_clock = nullptr;
    MessageBoxSeam* m_messages = nullptr;
    StderrMessages m_stderrMessages;
    NullProgress m_progress;
    std::unique_ptr<COrvelApp> m_app;
    std::string m_port;
};

// "%02X" and "%04X".
std::string Hex2(unsigned value);
std::string Hex4(unsigned value);

}  // namespace orvel
