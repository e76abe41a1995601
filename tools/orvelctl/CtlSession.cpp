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
        Warn(m_err, "no backup of the unit was written: " + reason);
    }

private:
    std::ostream& m_err;
};

}  // namespace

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
    Settings settings = Settings::LoadStandard(&reason);
    if (!reason.empty())
        return false;
    if (!m_options.config.empty()) {
        // A pipe or a device would block the run or be no settings file.
        if (!CheckInputFile(m_options.config, reason)) {
            reason = "settings file: " + reason;
            return false;
        }
        if (!settings.ReadFile(m_options.config, &reason))
            return false;
    }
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
        auto trace = std::make_shared<std::ofstream>(m_options.trace, std::ios::app);
        if (!*trace) {
            reason = "cannot open trace file " + m_options.trace;
            return false;
        }
        DeviceOpener inner = m_env.opener;
        m_env.opener = [inner, trace](std::error_code& error) -> std::unique_ptr<PortDevice> {
            std::unique_ptr<PortDevice> device = inner(error);
            if (!device)
                return nullptr;
            return std::make_unique<TraceDevice>(std::move(device), trace);
        };
    }
    if (m_env.stopControl != nullptr) {
        // A stop reaches the device while it is open (orvel mode off, port closed).
        DeviceOpener inner = m_env.opener;
        StopControl* control = m_env.stopControl;
        m_env.opener = [inner, control](std::error_code& error) -> std::unique_ptr<PortDevice> {
            std::unique_ptr<PortDevice> device = inner(error);
            if (!device)
                return nullptr;
            return std::make_unique<StopWatchedDevice>(std::move(device), *control);
        };
    }
    m_clock = m_env.clock != nullptr ? m_env.clock : &SystemClockInstance();
    m_collected = std::make_unique<CollectedMessages>(m_env.messages);
    m_messages = m_collected.get();

    COrvelApp::Environment appEnv;
    appEnv.clock = m_clock;
    appEnv.messages = m_messages;
    appEnv.progress = &m_progress;
    appEnv.orvelModePauseMs = kAfterOrvelModeOnMs;
    COrvelApp::ReadWriteSafety(settings, appEnv);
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
    CEEPROMDoc& doc = m_app->CreateEEPROMDoc();
    if (!doc.m_pEEPROM) {
        reason = "the control unit's type has no memory layout";
        return false;
    }
    if (!doc.UploadComplete()) {
        reason = "the upload failed, nothing was written: " + doc.UploadFailure();
        return false;
    }
    WarnOfChecksums(*doc.m_pEEPROM);
    return true;
}

std::unique_ptr<CBaseEEPROMClass> CtlSession::ReadImage(int& ecuType, std::string& reason) {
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
    WarnOfChecksums(*memory);
    return memory;
}

void CtlSession::WarnOfChecksums(const CBaseEEPROMClass& memory) {
    // Every page answered, but one can still have read wrong (a failing cell reads FFFF).
    for (const int word : memory.ChecksumMismatches()) {
        Warn(m_err, "the checksum in word " + std::to_string(word) +
                        " does not match the words it covers (a page may have read wrong)");
    }
}

int CtlSession::Fail(std::ostream& err, const std::string& reason) {
    std::string line = reason;
    const std::vector<std::string> notes =
        m_collected ? m_collected->Take() : std::vector<std::string>();
    for (size_t i = 0; i < notes.size(); ++i)
        line += (i == 0 ? " (" : "; ") + notes[i] + (i + 1 == notes.size() ? ")" : "");
    return orvel::Fail(err, line);
}

CtlSession::~CtlSession() {
    Done(m_err);
}

int CtlSession::Done(std::ostream& err) {
    if (m_collected) {
        for (const std::string& note : m_collected->Take())
            Warn(err, note);
    }
    return 0;
}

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
