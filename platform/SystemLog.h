#pragma once
// The system log: what the driver setup tells the administrator goes here, under the name of
// the service it looks after ("Lrv"), where `journalctl -t Lrv` or /var/log/syslog shows it.

#include <string>
#include <vector>

namespace orvel {

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void Error(const std::string& message) = 0;
    virtual void Notice(const std::string& message) = 0;
};

// syslog(3) under an identifier. The log is opened around each message and closed again, so a
// library that logs leaves its host process's own log set-up as it found it.
class Syslog final : public SystemLog {
public:
    explicit Syslog(std::string identifier) : m_identifier(std::move(identifier)) {}
    void Error(const std::string& message) override;
    void Notice(const std::string& message) override;

private:
    void Write(int priority, const std::string& message);
    std::string m_identifier;
};

// Test double: keeps every message, errors prefixed with "error: ".
class RecordingLog final : public SystemLog {
public:
    void Error(const std::string& message) override { lines.push_back("error: " + message); }
    void Notice(const std::string& message) override { lines.push_back(message); }
    std::vector<std::string> lines;
};

}  // namespace orvel
