/*
 * Installs, enables, starts, stops and removes services as systemd unit files below a chosen root.
 * Open prepares the unit folder and returns the manager; Create, Start, Stop and Delete then ask
 * Live whether systemctl can be used. Where it cannot, Create makes the .wants links itself, and
 * Delete clears such links in either case. The ServiceControl is held by pointer and not owned, so
 * it must outlive the manager. UnitExecPathProblem and UnitExecPath stand apart: one vets a
 * program path, the other writes it in unit syntax.
 */
#include "ServiceManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WholeFile.h"

extern char** environ;

namespace orvel {
namespace fs = std::filesystem;

namespace {

// No leading slash: joining an absolute path onto the root with the path operator would discard
// the root.
constexpr const char* kUnitFolder = "etc/systemd/system";
// Absolute, as the target system sees it: a link made under /mnt/sys has to resolve once that tree
// is the root.
constexpr const char* kSystemUnitFolder = "/etc/systemd/system";

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

bool SystemctlControl::SystemdRunning(const std::string& root) const {
    struct stat info {};
    // The root is compared as text, which relies on Open having normalised it: "/mnt/.." arrives
    // here as "/". lstat does not follow a symbolic link, so the entry must itself be a directory.
    return root == "/" && ::lstat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

bool SystemctlControl::Systemctl(const std::vector<std::string>& args, std::string& error) {
    const char* program = ::access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl"
                                                                     : "/bin/systemctl";
    // The array borrows the buffers of the strings in args, so these must stay unchanged until
    // posix_spawn returns. The null pointer at the end marks where the arguments stop.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies made on 1
    // and 2 do not inherit the flag and stay open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = SystemError("cannot run systemctl", errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[512];
    // The pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
    // End of input arrives once no write end is open, which is why the parent closes its own
    // first. After a failed spawn there is no writer, so the first read returns 0.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    // posix_spawn returns its error number instead of setting errno, and on failure there is no
    // child to wait for.
    if (spawned != 0) {
        error = SystemError(std::string("cannot run ") + program, spawned);
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal does not count as exited and is reported as a failure, like a
    // non-zero status.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::string command = "systemctl";
    for (const std::string& arg : args)
        command += " " + arg;
    output = Trim(output);
    // Trim leaves newlines alone, so the trailing ones come off here.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    error = command + " failed" + (output.empty() ? std::string() : ": " + output);
    return false;
}

std::optional<ServiceManager> ServiceManager::Open(const std::string& root,
                                                   ServiceControl& control, std::string& error) {
    // An empty root means "/". With "/mnt/sys" the folder becomes "/mnt/sys/etc/systemd/system".
    const std::string base = root.empty() ? "/" : root;
    const std::string folder = (fs::path(base) / kUnitFolder).lexically_normal().string();
    std::error_code made;
    fs::create_directories(folder, made);
    if (made || !fs::is_directory(folder)) {
        error = "cannot open the service folder " + folder + ": " +
                (made ? made.message() : std::string("not a folder"));
        return std::nullopt;
    }
    // Adding and removing entries needs both write and search permission on the folder; testing
    // here reports the problem before a unit is attempted.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = SystemError("cannot open the service folder " + folder, errno);
        return std::nullopt;
    }
    return ServiceManager(fs::path(base).lexically_normal().string(), folder, control);
}

bool ServiceManager::Live() const {
    return m_control->SystemdRunning(m_root);
}

bool ServiceManager::ValidName(const std::string& name) {
    if (name.empty() || name.size() > 200)
        return false;
    // A slash is refused, so a name stays a single path component when UnitPath and WantsLink
    // build on it.
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(":-_.@", c))
            return false;
    }
    return true;
}

std::string ServiceManager::UnitPathUnder(const std::string& root, const std::string& name) {
    return (fs::path(root.empty() ? "/" : root) / kUnitFolder / (name + ".service"))
        .lexically_normal()
        .string();
}

std::string ServiceManager::UnitPath(const std::string& name) const {
    return m_unitFolder + "/" + name + ".service";
}

std::string ServiceManager::WantsLink(const std::string& target, const std::string& name) const {
    return m_unitFolder + "/" + target + ".wants/" + name + ".service";
}

bool ServiceManager::Exists(const std::string& name) const {
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a unit that is a dangling link still exists.
    return ValidName(name) && fs::exists(fs::symlink_status(UnitPath(name), ignored));
}

std::vector<std::string> ServiceManager::WantedBy(const std::string& unitText) {
    std::vector<std::string> targets;
    std::istringstream in(unitText);
    std::string line;
    bool install = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[') {
            // Each section header sets the flag anew, so a WantedBy= line under [Unit] is ignored.
            install = line == "[Install]";
            continue;
        }
        if (!install || line.rfind("WantedBy=", 0) != 0)
            continue;
        // 9 is the length of "WantedBy=". "WantedBy=multi-user.target graphical.target" gives two
        // targets, and further lines add to the list. Words that fail ValidName are dropped, since
        // targets become folder names.
        std::istringstream words(line.substr(9));
        for (std::string word; words >> word;) {
            if (ValidName(word))
                targets.push_back(word);
        }
    }
    return targets;
}

bool ServiceManager::Create(const std::string& name, const std::string& unitText,
                            std::string& error) {
    if (!ValidName(name)) {
        error = "\"" + name + "\" is not a valid service name";
        return false;
    }
    // An existing unit ends the call here, before anything is enabled.
    if (!WriteWholeFile(UnitPath(name), unitText, 0644, Placement::NeverReplace, error))
        return false;
    if (Live()) {
        // The reload makes systemd read the new file. If it fails, enable is not tried; after
        // either failure the unit file stays.
        if (!m_control->Systemctl({"daemon-reload"}, error) ||
            !m_control->Systemctl({"enable", name + ".service"}, error)) {
            return false;
        }
        return true;
    }
    // What `systemctl enable` writes: a link in each wanting target's .wants folder to the
    // unit's path as the system it belongs to sees it.
    for (const std::string& target : WantedBy(unitText)) {
        // For "Lrv" wanted by "multi-user.target" this is multi-user.target.wants/Lrv.service in
        // the unit folder.
        const std::string link = WantsLink(target, name);
        std::error_code failure;
        fs::create_directories(fs::path(link).parent_path(), failure);
        // create_symlink fails on an existing entry, so a leftover link goes first. Each call
        // overwrites failure, so the test below sees the result of create_symlink, which also
        // fails when the folder could not be made.
        fs::remove(link, failure);
        fs::create_symlink(std::string(kSystemUnitFolder) + "/" + name + ".service", link,
                           failure);
        if (failure) {
            error = "cannot enable " + name + ": " + link + ": " + failure.message();
            return false;
        }
    }
    return true;
}

StartResult ServiceManager::Start(const std::string& name, std::string& error) {
    if (!Live()) {
        error = m_root == "/" ? "systemd is not running on this machine"
                              : "the service folder belongs to another system (" + m_root + ")";
        return StartResult::NotRunning;
    }
    return m_control->Systemctl({"start", "--no-block", name + ".service"}, error)
               ? StartResult::Started
               : StartResult::Failed;
}

bool ServiceManager::Stop(const std::string& name, std::string& error) {
    if (!Live())
        return true;
    return m_control->Systemctl({"stop", "--no-block", name + ".service"}, error);
}

bool ServiceManager::Delete(const std::string& name, std::string& error) {
    if (!ValidName(name)) {
        error = "\"" + name + "\" is not a valid service name";
        return false;
    }
    const std::string path = UnitPath(name);
    std::string disableError;
    bool disabled = true;
    // Disabling comes before the file is removed, because systemctl finds the links through the
    // unit's [Install] section. A failure is kept for later so that the removal still goes ahead.
    if (Live())
        disabled = m_control->Systemctl({"disable", name + ".service"}, disableError);
    // The links systemctl would remove, also where it could not run.
    std::string unitText;
    {
        // WantedBy needs the text, so it is read before the file goes. A missing file yields no
        // targets and is reported by the removal below.
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        unitText = text.str();
    }
    for (const std::string& target : WantedBy(unitText)) {
        std::error_code ignored;
        fs::remove(WantsLink(target, name), ignored);
    }
    std::error_code failure;
    // remove returns false without an error code when there was nothing to delete, which tells the
    // two messages apart.
    if (!fs::remove(path, failure)) {
        error = failure ? "cannot delete " + path + ": " + failure.message()
                        : path + " does not exist";
        return false;
    }
    if (Live()) {
        std::string reloadError;
        // The file is already gone, so a failed reload does not change the result.
        m_control->Systemctl({"daemon-reload"}, reloadError);
    }
    // The result is false although the unit file has been deleted; a repeated call would report it
    // as missing.
    if (!disabled) {
        error = disableError;
        return false;
    }
    return true;
}

// "/opt/my app/50%" comes out as "/opt/my app/50%%" inside double quotes. Quotes and backslashes
// pass through unescaped, so a path should first get past UnitExecPathProblem.
std::string UnitExecPath(const std::string& path) {
    std::string escaped;
    bool quote = false;
    for (const char c : path) {
        if (c == '%')
            escaped += '%';
        if (c == ' ' || c == '\t' || c == ';')
            quote = true;
        escaped += c;
    }
    return quote ? "\"" + escaped + "\"" : escaped;
}

std::optional<std::string> UnitExecPathProblem(const std::string& path) {
    for (const char c : path) {
        // As a signed char, bytes from 0x80 up would be negative and pass for control characters;
        // unsigned, UTF-8 names are accepted.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return std::string("it holds a control character");
        if (c == '"' || c == '\'' || c == '\\')
            return std::string("systemd does not accept ") + c + " in a program's path";
    }
    if (path.empty() || path.front() != '/')
        return std::string("it is not an absolute path");
    return std::nullopt;
}

}  // namespace orvel
