#pragma once
// The simulated bus of the end-to-end tests and timed runs: orvel-sim with the unit on a
// pseudo-terminal, lorvand on a private socket with COM1 on the simulator's line, both in a
// private folder and both stopped by pid. The pieces serve on their own too: a test with a unit
// of its own starts only the driver.

#include <cstdint>
#include <string>
#include <vector>

#include "Processes.h"

namespace orvel::testing {

// Writes the settings of a private bus: COM1 on `link`, COM2..COM4 on paths in `folder` that do
// not exist (so nothing reaches a real port), the driver's socket, and the program's locks and
// backups (<folder>/backups) in `folder`. False when the file cannot be written.
bool WriteBusSettings(const std::string& path, const std::string& folder, const std::string& link,
                      const std::string& socket);

// orvel-sim: the unit (and the modules asked for) on a pseudo-terminal behind a link path,
// control commands on a Unix socket in the folder; its output goes to <folder>/orvel-sim.log.
class SimulatorProcess {
public:
    // Starts it with `args` (--system KEY and any other options) and waits until it serves both
    // the line and the control socket. False when it did not (the log says why).
    bool Start(const std::string& folder, const std::string& link,
               const std::vector<std::string>& args);
    // One control command; the answer up to and including its "ok" or "error: ..." line, or an
    // empty text when the simulator could not be reached.
    std::string Control(const std::string& command) const;
    // The memory of a node ("unit", or a module and channel) as the simulator holds it; empty
    // when the answer is not a list of words ending in "ok".
    std::vector<uint16_t> Dump(const std::string& node = "unit") const;
    bool Stop() { return m_process.Stop(); }

    pid_t Pid() const { return m_process.Pid(); }
    const std::string& Link() const { return m_link; }
    const std::string& LogPath() const { return m_log; }
    std::string Log() const { return ReadFile(m_log); }

private:
    ChildProcess m_process;
    std::string m_link;
    std::string m_control;
    std::string m_log;
};

// lorvand in the foreground on <folder>/lorvan.sock, with the settings of WriteBusSettings in
// <folder>/orvel.conf and COM1 on `link`; its output goes to <folder>/lorvand.log.
class DriverProcess {
public:
    // Starts it (extraArgs are appended, e.g. --trace FILE) and waits until it listens. False
    // when it did not (the log says why).
    bool Start(const std::string& folder, const std::string& link,
               const std::vector<std::string>& extraArgs = {});
    // True when it ended cleanly (exit status 0 after SIGTERM), or was not running.
    bool Stop() { return m_process.Stop(); }

    pid_t Pid() const { return m_process.Pid(); }
    const std::string& Socket() const { return m_socket; }
    const std::string& ConfigPath() const { return m_config; }
    const std::string& LogPath() const { return m_log; }
    std::string Log() const { return ReadFile(m_log); }

private:
    ChildProcess m_process;
    std::string m_socket;
    std::string m_config;
    std::string m_log;
};

// Both, for one system, in a folder of their own. Destroyed: the driver stops first, then the
// simulator, then the folder goes.
class BusRig {
public:
    // orvel-sim with --system `system`, --modules `modules` when not empty, and any further
    // options; lorvand with COM1 on its line.
    explicit BusRig(const std::string& system, const std::string& modules = "",
                    const std::vector<std::string>& simArgs = {});

    // Both programs are up: the simulator's line and control socket, the driver's socket.
    bool Ready() const { return m_ready; }
    const std::string& Folder() const { return m_folder.Path(); }
    const std::string& Link() const { return m_link; }
    const std::string& Socket() const { return m_driver.Socket(); }
    // The settings file of this bus (WriteBusSettings), for the program and orvelctl.
    const std::string& ConfigPath() const { return m_driver.ConfigPath(); }

    std::string Control(const std::string& command) const { return m_sim.Control(command); }
    std::vector<uint16_t> Dump(const std::string& node = "unit") const { return m_sim.Dump(node); }
    // The requests the simulated bus has heard so far (its "show"), or -1 when it did not say.
    long FramesHeard() const;
    // Both programs' output, for a failure message.
    std::string Diagnostics() const;

    SimulatorProcess& Simulator() { return m_sim; }
    DriverProcess& Driver() { return m_driver; }
    void KeepFolder() { m_folder.Keep(); }

private:
    TempFolder m_folder;
    std::string m_link;
    SimulatorProcess m_sim;
    DriverProcess m_driver;
    bool m_ready = false;
};

}  // namespace orvel::testing
