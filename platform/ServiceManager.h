#pragma once
// The service manager layer: services are systemd units.
//
// A service "NAME" is the unit file <root>/etc/systemd/system/NAME.service. Registering it
// writes that file (never over an existing one) and enables it for the targets named by the
// unit's WantedBy= lines; deleting it disables it and removes the file. Where systemd runs this
// machine (and the root is "/"), enabling, starting and stopping go through systemctl; on any
// other root, or where systemd is not running, the enable links are made by hand as
// `systemctl enable` would make them and nothing can be started or stopped.

#include <optional>
#include <string>
#include <vector>

namespace orvel {

// What the layer asks of systemctl. Tests plug a recording one.
class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    // True when systemd runs the system whose root is root, so that its units can be loaded,
    // started and stopped now.
    virtual bool SystemdRunning(const std::string& root) const = 0;
    // Runs systemctl with args (no shell). False with systemctl's own message, or the reason it
    // could not run, when it did not succeed.
    virtual bool Systemctl(const std::vector<std::string>& args, std::string& error) = 0;
};

// The real one: /usr/bin/systemctl; systemd runs the root "/" when /run/systemd/system exists,
// and never runs another root.
class SystemctlControl final : public ServiceControl {
public:
    bool SystemdRunning(const std::string& root) const override;
    bool Systemctl(const std::vector<std::string>& args, std::string& error) override;
};

enum class StartResult {
    Started,     // systemctl took the start request (the layer does not wait for the service)
    NotRunning,  // systemd is not running here (or the root is another system's): not started
    Failed,      // systemctl refused
};

class ServiceManager {
public:
    // Opens the service database under root ("/" for this machine): the unit folder, made when
    // missing. Nullopt with a reason when it is not a folder this process can write to.
    static std::optional<ServiceManager> Open(const std::string& root, ServiceControl& control,
                                              std::string& error);

    // <root>/etc/systemd/system/<name>.service, whether or not the folder can be opened.
    static std::string UnitPathUnder(const std::string& root, const std::string& name);

    const std::string& UnitFolder() const { return m_unitFolder; }
    std::string UnitPath(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // Registers the service with the unit text given and enables it. Fails (with a reason)
    // when a unit of that name exists or cannot be written; a unit file is never left
    // half-written. A failure to enable is reported but leaves the registration in place.
    bool Create(const std::string& name, const std::string& unitText, std::string& error);
    // Asks systemd to start the service, without waiting for it to run.
    StartResult Start(const std::string& name, std::string& error);
    // Asks systemd to stop the service, without waiting. True where nothing can run.
    bool Stop(const std::string& name, std::string& error);
    // Disables the service and removes its unit file. False with a reason when the file
    // cannot be removed (or is missing).
    bool Delete(const std::string& name, std::string& error);

    // The targets of the WantedBy= lines in the [Install] section of a unit text.
    static std::vector<std::string> WantedBy(const std::string& unitText);
    // A unit name of letters, digits and ":-_.@" (what systemd accepts), not empty.
    static bool ValidName(const std::string& name);

private:
    ServiceManager(std::string root, std::string unitFolder, ServiceControl& control)
        : m_root(std::move(root)), m_unitFolder(std::move(unitFolder)), m_control(&control) {}
    bool Live() const;
    std::string WantsLink(const std::string& target, const std::string& name) const;

    std::string m_root;
    std::string m_unitFolder;
    ServiceControl* m_control;
};

// A program's path as the first word of an ExecStart= line: "%" doubled (it would start a
// specifier) and the path double-quoted when it holds white space or a ";".
std::string UnitExecPath(const std::string& path);
// Why systemd would refuse this as a program's path, or nullopt: a control character, a quote
// or a backslash, or a path that is not absolute.
std::optional<std::string> UnitExecPathProblem(const std::string& path);

}  // namespace orvel
