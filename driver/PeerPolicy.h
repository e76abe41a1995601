#pragma once
// Who may talk to the driver: root, the allowed user (by default the user the daemon runs as)
// and, when one is configured, the members of the allowed group. Credentials come from the
// kernel (SO_PEERCRED, SO_PEERGROUPS), never from what the peer says.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

struct PeerCredentials {
    uint32_t uid = 0;
    uint32_t gid = 0;
    int32_t pid = 0;
    std::vector<uint32_t> groups;  // supplementary groups of the peer process
};

class PeerPolicy {
public:
    // user: a user name or uid, empty for ownUid; group: a group name or gid, empty for none.
    // Nullopt with a reason when a name is unknown.
    static std::optional<PeerPolicy> FromSettings(const std::string& user, const std::string& group,
                                                  uint32_t ownUid, std::string& error);
    PeerPolicy(uint32_t uid, std::optional<uint32_t> gid) : m_uid(uid), m_gid(gid) {}

    bool Allows(const PeerCredentials& peer) const;
    uint32_t AllowedUser() const { return m_uid; }
    std::optional<uint32_t> AllowedGroup() const { return m_gid; }

private:
    uint32_t m_uid;
    std::optional<uint32_t> m_gid;
};

// Credentials of the process at the other end of a connected Unix socket. False with an
// errno when the kernel does not tell.
bool ReadPeerCredentials(int fd, PeerCredentials& peer, int& error);

}  // namespace orvel
