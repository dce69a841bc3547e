/*
 * Binds one directory over another after moving the process, on first use, into a private mount
 * namespace that later calls share.
 */
#include "support/bind_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

bool own_namespace = false;

}  // namespace

std::string bind_mount(const std::string& from, const std::string& onto, bool read_only) {
    if (!own_namespace) {
        if (unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        // Mounts made here must not reach the parent namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("cannot make the mounts private: ") + std::strerror(errno);
        // Set only once both steps have worked, so a failed first call is tried again in full.
        own_namespace = true;
    }
    if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind-mount: ") + std::strerror(errno);
    // A plain bind ignores MS_RDONLY, so read-only needs this second remount.
    if (read_only &&
        mount(nullptr, onto.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        // The text is built before umount2, which could overwrite errno.
        std::string reason =
            std::string("cannot make the mount read-only: ") + std::strerror(errno);
        umount2(onto.c_str(), MNT_DETACH);
        return reason;
    }
    return "";
}

void bind_unmount(const std::string& onto) {
    umount2(onto.c_str(), MNT_DETACH);
}
