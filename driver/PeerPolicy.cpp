/*
 * Decides which local processes may use the driver. FromSettings turns the configured names or
 * numbers into ids once, ReadPeerCredentials asks the kernel about a connected peer, and Allows
 * compares the two.
 */
#include "PeerPolicy.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace orvel {
namespace {

std::optional<uint32_t> ParseId(const std::string& text) {
    // The largest id, 4294967295, has 10 digits. The length limit keeps stoull from overflowing,
    // and the range check below rejects values such as 4294967296.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(text);
    if (value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

std::optional<PeerPolicy> PeerPolicy::FromSettings(const std::string& user,
                                                   const std::string& group, uint32_t ownUid,
                                                   std::string& error) {
    uint32_t uid = ownUid;
    if (!user.empty()) {
        // Digits are taken as an id before any name lookup, so "1000" means uid 1000 even if an
        // account has that name. Whether such an id exists is not checked.
        if (auto id = ParseId(user)) {
            uid = *id;
        } else {
            std::vector<char> buffer(16384);
            passwd entry{};
            passwd* found = nullptr;
            // getpwnam_r may return 0 with found still null, which means there is no such user, so
            // both are tested.
            if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
                !found) {
                error = "unknown user \"" + user + "\" in [driver] allowed_user";
                return std::nullopt;
            }
            uid = found->pw_uid;
        }
    }
    std::optional<uint32_t> gid;
    if (!group.empty()) {
        if (auto id = ParseId(group)) {
            gid = *id;
        } else {
            std::vector<char> buffer(16384);
            // The struct keyword is needed because the parameter group hides the type of the same
            // name.
            struct group entry {};
            struct group* found = nullptr;
            if (::getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
                !found) {
                error = "unknown group \"" + group + "\" in [driver] allowed_group";
                return std::nullopt;
            }
            gid = found->gr_gid;
        }
    }
    return PeerPolicy(uid, gid);
}

bool PeerPolicy::Allows(const PeerCredentials& peer) const {
    if (peer.uid == 0 || peer.uid == m_uid)
        return true;
    if (!m_gid)
        return false;
    // The group may be the peer's primary one or a supplementary one, and the kernel reports these
    // separately.
    return peer.gid == *m_gid ||
           std::find(peer.groups.begin(), peer.groups.end(), *m_gid) != peer.groups.end();
}

bool ReadPeerCredentials(int fd, PeerCredentials& peer, int& error) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        error = errno;
        return false;
    }
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.pid = credentials.pid;
    peer.groups.clear();
#ifdef SO_PEERGROUPS
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // On input size is the room in bytes, on return the bytes used or needed. For 100 groups
        // the first try offers 256 bytes and fails with ERANGE, size becomes 400, and the next try
        // has room for 101 entries.
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            peer.groups.assign(groups.begin(), groups.end());
            break;
        }
        if (errno != ERANGE)
            break;  // no group list: the primary group still counts
        groups.resize(size / sizeof(gid_t) + 1);
    }
#endif
    // Also reached when the group list could not be read; groups is then empty and Allows goes by
    // uid and primary gid.
    return true;
}

}  // namespace orvel
