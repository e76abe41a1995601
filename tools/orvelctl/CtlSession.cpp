/*
 * Takes one run from settings to a control unit whose memory can be read or programmed. Prepare
 * comes first: it fills what the environment leaves open from the options and settings and creates
 * the application core, which the later steps dereference without a check. Connect then creates
 * the link document in that core and opens a port, and ConnectAndInterrogate adds the
 * interrogation. After that a command takes either ReadImage, for a copy of the memory, or
 * CreateDocument, for the document that programming works on. A step that fails returns false or
 * null and leaves a one-line reason.
 */
#include "CtlSession.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "NamedLock.h"
#include "Settings.h"
#include "SocketPortDevice.h"
#include "TraceDevice.h"

namespace orvel {

namespace {

// The application core of a run: a backup that cannot be written is a warning on stderr.
class CtlApp final : public COrvelApp {
public:
    CtlApp(Environment environment, std::ostream& err)
        : COrvelApp(std::move(environment)), m_err(err) {}
    void BackupNotWritten(const std::string& reason) override {
        m_err << "orvelctl: warning: no backup of the unit was written: " << reason << '\n';
    }

private:
    std::ostream& m_err;
};

}  // namespace

int Fail(std::ostream& err, const std::string& reason) {
    err << "orvelctl: " << reason << '\n';
    return 1;
}

// Only the low byte is printed, so 0x1A5 gives "A5" and the text is two digits for any input.
std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

bool CtlSession::Prepare(std::string& reason) {
    // The text in reason is the only sign of failure looked at here, so callers pass in an empty
    // string.
    Settings settings = Settings::LoadStandard(&reason);
    if (!reason.empty())
        return false;
    // The probe gives a file that cannot be opened its own message. The file is read into the same
    // Settings object after the standard settings.
    if (!m_options.config.empty()) {
        std::ifstream probe(m_options.config);
        if (!probe) {
            reason = "cannot read settings file " + m_options.config;
            return false;
        }
        if (!settings.ReadFile(m_options.config, &reason))
            return false;
    }
    // An opener the caller supplied wins over --device and the settings. m_devicePath then stays
    // empty, and DriverReason names no path.
    if (!m_env.opener) {
        const std::string path =
            m_options.device.empty() ? DriverSocketPath(settings) : m_options.device;
        m_devicePath = path;
        m_env.opener = SocketDeviceOpener(path);
    }
    if (!m_env.probe)
        m_env.probe = PathPortProbe(PortMap::FromSettings(settings));
    if (m_env.lockFolder.empty()) {
        m_env.lockFolder = settings.Get("program", "lock_folder", DefaultLockFolder());
    }
    if (!m_options.trace.empty()) {
        // Opened for appending, so the trace of an earlier run stays. The stream is shared because
        // the opener and each device it makes hold it, and it closes with the last of them.
        auto trace = std::make_shared<std::ofstream>(m_options.trace, std::ios::app);
        if (!*trace) {
            reason = "cannot open trace file " + m_options.trace;
            return false;
        }
        // A copy of the opener is captured because m_env.opener is replaced on the next line;
        // reaching it through m_env would make the lambda call itself.
        DeviceOpener inner = m_env.opener;
        m_env.opener = [inner, trace](std::error_code& error) -> std::unique_ptr<PortDevice> {
            std::unique_ptr<PortDevice> device = inner(error);
            if (!device)
                return nullptr;
            return std::make_unique<TraceDevice>(std::move(device), trace);
        };
    }
    m_clock = m_env.clock != nullptr ? m_env.clock : &SystemClockInstance();
    m_messages = m_env.messages != nullptr ? m_env.messages : &m_stderrMessages;

    COrvelApp::Environment appEnv;
    appEnv.clock = m_clock;
    appEnv.messages = m_messages;
    appEnv.progress = &m_progress;
    appEnv.orvelModePauseMs = kAfterOrvelModeOnMs;
    COrvelApp::ReadWriteSafety(settings, appEnv);
    // The core gets the addresses of m_progress and perhaps m_stderrMessages. Both are declared
    // before m_app in the class, so the core is destroyed first; keep that order.
    m_app = std::make_unique<CtlApp>(appEnv, m_err);
    return true;
}

bool CtlSession::Connect(std::string& reason) {
    CSerialDataDoc::Environment linkEnv;
    linkEnv.opener = m_env.opener;
    linkEnv.probe = m_env.probe;
    linkEnv.clock = m_clock;
    linkEnv.messages = m_messages;
    linkEnv.lockFolder = m_env.lockFolder;
    linkEnv.finalPauseMs = 0;
    linkEnv.closePauses.afterOrvelModeOffMs = kAfterOrvelModeOffMs;
    linkEnv.closePauses.afterKeepAliveStopMs = 0;
    CSerialDataDoc& doc = m_app->CreateLinkDoc(linkEnv);
    // A named port is the only one tried: when it does not open, there is no fallback to the scan.
    if (!m_options.port.empty()) {
        if (!PortMap().PathFor(m_options.port)) {
            reason = "--port takes COM1 to COM4, not " + m_options.port;
            return false;
        }
        if (doc.GetChannel().Open(m_options.port)) {
            m_port = m_options.port;
            return true;
        }
        reason = "cannot open " + m_options.port + DriverReason();
        return false;
    }
    if (doc.ScanPorts()) {
        m_port = doc.ConnectedPort();
        return true;
    }
    reason = "no control unit found on COM1 to COM4" + DriverReason();
    return false;
}

bool CtlSession::ConnectAndInterrogate(std::string& reason) {
    if (!Connect(reason))
        return false;
    if (!m_app->InterrogateSystem()) {
        reason = "the control unit on " + m_port + " does not answer";
        return false;
    }
    return true;
}

bool CtlSession::CreateDocument(std::string& reason) {
    // On success the core's document holds a complete image, which is what CommandSet relies on
    // when it dereferences m_pEEPROM.
    CEEPROMDoc& doc = m_app->CreateEEPROMDoc();
    if (!doc.m_pEEPROM) {
        reason = "the control unit's type has no memory layout";
        return false;
    }
    if (!doc.UploadComplete()) {
        reason = "the upload failed, nothing was written: " + doc.UploadFailure();
        return false;
    }
    return true;
}

std::unique_ptr<CBaseEEPROMClass> CtlSession::ReadImage(int& ecuType, std::string& reason) {
    // The result of GetSystemType is not looked at: a type without a memory class shows up as the
    // null memory below.
    ecuType = 0;
    m_app->GetSystemType(ecuType);
    std::unique_ptr<CBaseEEPROMClass> memory = CreateEEPROMClass(ecuType, m_app->Services());
    if (!memory) {
        reason = "ECU type " + std::to_string(ecuType) + " has no memory layout";
        return nullptr;
    }
    if (!memory->Upload()) {
        reason = "the upload of the control unit's image failed";
        return nullptr;
    }
    return memory;
}

// Gives an empty text when there is no link document or no system error, so callers append it
// without a test. Error 2 on Linux gives " (port driver: No such file or directory at PATH)".
std::string CtlSession::DriverReason() {
    if (!m_app->m_pLinkDoc)
        return std::string();
    const uint32_t error = m_app->m_pLinkDoc->GetChannel().LastSystemError();
    if (error == 0)
        return std::string();
    std::string text = " (port driver: " + std::string(std::strerror(static_cast<int>(error)));
    if (!m_devicePath.empty())
        text += " at " + m_devicePath;
    return text + ")";
}

}  // namespace orvel
