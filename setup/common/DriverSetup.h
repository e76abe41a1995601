#pragma once
// Registering and removing the port driver service "Lrv": the operations of the driver
// installer (install, uninstall) and of the uninstall hook (remove the service and its keys),
// over the service manager layer and the key store. Display-free; each operation reports what
// went wrong to the system log under "Lrv" and returns it to the caller as well.

#include <optional>
#include <string>
#include <vector>

#include "KeyStore.h"
#include "ServiceManager.h"
#include "SystemLog.h"

namespace orvel::setup {

struct SetupOutcome {
    bool ok = true;        // every step that had to succeed did
    bool started = false;  // install only: systemd took the start request
    std::vector<std::string> problems;  // what failed or was left undone, in order
};

class CDriverSetup {
public:
    // root: "/" for this machine, or a folder standing for another system's root; control
    // and log outlive this object.
    CDriverSetup(std::string root, ServiceControl& control, SystemLog& log)
        : m_root(std::move(root)), m_control(control), m_log(log) {}

    // Registers lorvand of folder as the service "Lrv", writes both keys and starts it. Ends at
    // the first step that fails: a service that is already registered is left as it is and
    // nothing is written. A folder that cannot make a sound unit is refused before anything
    // is touched (see FolderProblem).
    SetupOutcome InstallDriver(const std::string& folder);
    // Stops and deletes the service "Lrv" when it is registered; the keys stay.
    SetupOutcome UninstallDriver();
    // The silent form of the installer: UninstallDriver, then InstallDriver. A folder that
    // InstallDriver would refuse is refused first, so an earlier registration stays whole.
    SetupOutcome ReinstallDriver(const std::string& folder);
    // Stops and deletes the service, then deletes the event-log key and the service key.
    // When the service database cannot be opened nothing is touched.
    SetupOutcome RemoveRegistration();

    // folder + "/lorvand", the folder text as it stands.
    static std::string DriverPath(const std::string& folder);
    // Why a unit for lorvand of this folder would not be sound, or nullopt: text that is not
    // UTF-8, a control character (it would add lines to the unit), a quote or backslash, or a
    // driver path that is not absolute (systemd refuses both).
    static std::optional<std::string> FolderProblem(const std::string& folder);
    // The unit text for the driver path: the template with its words filled in.
    static std::string UnitText(const std::string& driverPath);

    // Where the service's unit file is (or would be), and whether it is there.
    std::string UnitPath() const;
    bool Registered() const;

private:
    void Fail(SetupOutcome& outcome, const std::string& problem);
    void RemoveService(ServiceManager& services, SetupOutcome& outcome);

    std::string m_root;
    ServiceControl& m_control;
    SystemLog& m_log;
};

}  // namespace orvel::setup
