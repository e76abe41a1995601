/*
 * Registers and removes the port driver as a system service, together with two registry-like keys.
 * Installing checks the folder, writes the unit made from a template, creates the keys and starts
 * the service last. Each operation opens its own ServiceManager under m_root and collects its
 * messages in a SetupOutcome, which goes back to the caller. Some failures end the operation,
 * while others are recorded and the remaining steps still run.
 */
#include "DriverSetup.h"

#include <filesystem>
#include <sstream>

#include "DriverNames.h"
#include "UnitTemplate.h"

namespace orvel::setup {
namespace {

void Replace(std::string& text, const std::string& word, const std::string& value) {
    const std::string marked = "@" + word + "@";
    // The search goes on behind the inserted value, so a value that contains its own marker is not
    // replaced again and the loop ends.
    for (size_t at = text.find(marked); at != std::string::npos;
         at = text.find(marked, at + value.size())) {
        text.replace(at, marked.size(), value);
    }
}

// Checks each character's lead byte, its following bytes and the resulting code point. Empty text
// is valid.
bool ValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t point = lead;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) {
                length = 2;
                point = lead & 0x1F;
            } else if ((lead & 0xF0) == 0xE0) {
                length = 3;
                point = lead & 0x0F;
            } else if ((lead & 0xF8) == 0xF0) {
                length = 4;
                point = lead & 0x07;
            } else {
                // A following byte without a lead (0x80 to 0xBF), or 0xF8 and above, cannot start
                // a character.
                return false;
            }
            // The text ends in the middle of a character.
            if (i + length > text.size())
                return false;
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    return false;
                // Each following byte adds six bits: for C3 A9 the lead gives 3, and 3 * 64 + 0x29
                // = 0xE9.
                point = (point << 6) | (next & 0x3F);
            }
            // The smallest code point that needs each length, indexed by length. It rejects longer
            // spellings of short characters: C0 AF would give 0x2F, which is below 0x80.
            // Surrogates and values above 0x10FFFF are refused as well.
            static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (point < kSmallest[length] || point > 0x10FFFF ||
                (point >= 0xD800 && point <= 0xDFFF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string CDriverSetup::DriverPath(const std::string& folder) {
    return folder + kDriverFileName;
}

// Gives the reason without a closing full stop, because the callers put it into a sentence of
// their own. No value means the folder can be used.
std::optional<std::string> CDriverSetup::FolderProblem(const std::string& folder) {
    // Checked before the path's characters: invalid UTF-8 bytes are not control characters.
    if (!ValidUtf8(folder))
        return "the folder \"" + folder + "\" is not UTF-8 text";
    if (auto problem = UnitExecPathProblem(DriverPath(folder)))
        return "the folder \"" + folder + "\" cannot be used: " + *problem;
    return std::nullopt;
}

std::string CDriverSetup::UnitText(const std::string& driverPath) {
    // The template's leading comments describe the template; the unit gets its own.
    std::istringstream in(kUnitTemplate);
    std::string body;
    bool inBody = false;
    for (std::string line; std::getline(in, line);) {
        // The first line that starts with a bracket opens the unit's first section; from there on
        // every line is kept, comments included.
        if (!inBody && !line.empty() && line.front() == '[')
            inBody = true;
        if (inBody)
            body += line + "\n";
    }
    Replace(body, "DESCRIPTION", kServiceDisplayName);
    // The path goes through UnitExecPath, which gives it the form used in the unit; FolderProblem
    // checks the same path with UnitExecPathProblem beforehand.
    Replace(body, "LORVAND", UnitExecPath(driverPath));
    Replace(body, "CONFIG", kSettingsFile);
    Replace(body, "LOG_IDENTIFIER", kServiceName);
    return "# The Orvel port driver, registered by LorvanInstall; removed by LorvanInstall's\n"
           "# Uninstall or by the package's removal. Edits are lost on the next install.\n\n" +
           body;
}

// Marks the outcome as failed and logs the problem, but does not stop anything: the caller decides
// whether to return or go on.
void CDriverSetup::Fail(SetupOutcome& outcome, const std::string& problem) {
    outcome.ok = false;
    outcome.problems.push_back(problem);
    m_log.Error(problem);
}

SetupOutcome CDriverSetup::InstallDriver(const std::string& folder) {
    SetupOutcome outcome;
    const std::string driverPath = DriverPath(folder);
    if (auto problem = FolderProblem(folder)) {
        Fail(outcome, "The service Lrv was not registered: " + *problem + ".");
        return outcome;
    }
    std::string error;
    std::optional<ServiceManager> services = ServiceManager::Open(m_root, m_control, error);
    if (!services) {
        Fail(outcome, "The service Lrv was not registered: " + error + ".");
        return outcome;
    }
    // An existing registration is left as it is; replacing one is the job of ReinstallDriver,
    // which removes it first.
    if (services->Exists(kServiceName)) {
        Fail(outcome, "The service Lrv is already registered (" +
                          services->UnitPath(kServiceName) + "); nothing was changed.");
        return outcome;
    }
    if (!services->Create(kServiceName, UnitText(driverPath), error)) {
        Fail(outcome, "The service Lrv was not registered: " + error + ".");
        // Create can fail before or after the unit is written, and Exists tells the two apart.
        // Only without a unit is there nothing to go on with.
        if (!services->Exists(kServiceName))
            return outcome;
        // The unit is written but not enabled: go on, as with a failed key value.
    }

    KeyStore keys(m_root);
    // Without this key the values have no place, so the installation ends before the start; a
    // single value that fails below is only recorded.
    if (!keys.CreateKey(kEventLogKey, error)) {
        Fail(outcome, "The service Lrv is registered but not started: " + error + ".");
        return outcome;
    }
    for (const KeyValue& value : {KeyValue::ExpandString(kEventMessageFile, driverPath),
                                  KeyValue::Dword(kTypesSupported, kAllEventTypes)}) {
        if (!keys.SetValue(kEventLogKey, value, error))
            Fail(outcome, "The value " + value.name + " was not written: " + error + ".");
    }
    if (!keys.CreateKey(kServiceKey, error)) {
        Fail(outcome, "The service Lrv is registered but not started: " + error + ".");
        return outcome;
    }

    // A service that does not start leaves outcome.ok as it was, since the registration itself
    // stands. The two unsuccessful cases differ in log level only: a notice for NotRunning, an
    // error for Failed.
    switch (services->Start(kServiceName, error)) {
        case StartResult::Started:
            outcome.started = true;
            m_log.Notice("The service Lrv is registered for " + driverPath + " and started.");
            break;
        case StartResult::NotRunning:
            outcome.problems.push_back("The service Lrv is registered for " + driverPath +
                                       " but could not be started: " + error + ".");
            m_log.Notice(outcome.problems.back());
            break;
        case StartResult::Failed:
            outcome.problems.push_back("The service Lrv is registered for " + driverPath +
                                       " but could not be started: " + error + ".");
            m_log.Error(outcome.problems.back());
            break;
    }
    return outcome;
}

void CDriverSetup::RemoveService(ServiceManager& services, SetupOutcome& outcome) {
    if (!services.Exists(kServiceName))
        return;
    std::string error;
    // A failed stop is recorded, and the deletion is tried all the same. A service that is not
    // registered is no problem and adds no message.
    if (!services.Stop(kServiceName, error))
        Fail(outcome, "The service Lrv could not be stopped: " + error + ".");
    if (!services.Delete(kServiceName, error))
        Fail(outcome, "The service Lrv could not be deleted: " + error + ".");
    else
        m_log.Notice("The service Lrv is removed.");
}

// Removes the service but leaves its keys in place; RemoveRegistration takes those away too.
SetupOutcome CDriverSetup::UninstallDriver() {
    SetupOutcome outcome;
    std::string error;
    std::optional<ServiceManager> services = ServiceManager::Open(m_root, m_control, error);
    if (!services) {
        Fail(outcome, "The service Lrv was not removed: " + error + ".");
        return outcome;
    }
    RemoveService(*services, outcome);
    return outcome;
}

SetupOutcome CDriverSetup::ReinstallDriver(const std::string& folder) {
    // Checked before anything is removed, so an unusable folder leaves the present service
    // untouched.
    if (auto problem = FolderProblem(folder)) {
        SetupOutcome outcome;
        Fail(outcome, "The service Lrv was not registered: " + *problem + ".");
        return outcome;
    }
    SetupOutcome outcome = UninstallDriver();
    SetupOutcome installed = InstallDriver(folder);
    // Both halves must succeed, and the problems are listed in the order they came up. If the old
    // service could not be removed, InstallDriver finds it still registered and reports that as
    // well.
    outcome.ok = outcome.ok && installed.ok;
    outcome.started = installed.started;
    outcome.problems.insert(outcome.problems.end(), installed.problems.begin(),
                            installed.problems.end());
    return outcome;
}

std::string CDriverSetup::UnitPath() const {
    return ServiceManager::UnitPathUnder(m_root, kServiceName);
}

bool CDriverSetup::Registered() const {
    std::error_code ignored;
    // symlink_status does not follow links, so a unit that is a dangling link still counts as
    // registered. A path that cannot be examined reads as not registered.
    return std::filesystem::exists(std::filesystem::symlink_status(UnitPath(), ignored));
}

SetupOutcome CDriverSetup::RemoveRegistration() {
    SetupOutcome outcome;
    std::string error;
    std::optional<ServiceManager> services = ServiceManager::Open(m_root, m_control, error);
    if (!services) {
        Fail(outcome, "The service Lrv and its keys were not removed: " + error + ".");
        return outcome;
    }
    RemoveService(*services, outcome);
    KeyStore keys(m_root);
    for (const char* key : {kEventLogKey, kServiceKey}) {
        // A key that is already gone is skipped, so the removal can be repeated, and a failure on
        // the first key does not keep the second from being tried.
        if (keys.KeyExists(key) && !keys.DeleteKey(key, error))
            Fail(outcome, "The key " + std::string(key) + " was not deleted: " + error + ".");
    }
    return outcome;
}

}  // namespace orvel::setup
