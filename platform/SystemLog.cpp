/*
 * Sends each message to syslog under the daemon facility, with both public methods passing their
 * priority to Write, which formats through "%s".
 */
#include "SystemLog.h"

#include <syslog.h>

namespace orvel {

void Syslog::Error(const std::string& message) {
    Write(LOG_ERR, message);
}

void Syslog::Notice(const std::string& message) {
    Write(LOG_NOTICE, message);
}

void Syslog::Write(int priority, const std::string& message) {
    ::openlog(m_identifier.c_str(), LOG_PID, LOG_DAEMON);
    ::syslog(priority, "%s", message.c_str());
    ::closelog();
}

}  // namespace orvel
