/*
 * Mounts directories, size-limited tmpfs disks and loop-backed XFS images for tests, and hands
 * back each mounting failure as text. The mounting functions first move the process into a mount
 * namespace of its own; a file-level flag remembers that, so later mounts share the namespace.
 * Unmounting needs only the mount point and reports nothing.
 */
#include "support/bind_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/process.h"

namespace {

// Set only after both the unshare and the private remount succeed, so a failed attempt is repeated
// in full by the next call.
bool own_namespace = false;

// "" once the process has a mount namespace of its own, else why not.
std::string enter_own_namespace() {
    if (own_namespace) return "";
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // Mounts made here must not reach the parent namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    own_namespace = true;
    return "";
}

}  // namespace

std::string bind_mount(const std::string& from, const std::string& onto, bool read_only) {
    if (std::string reason = enter_own_namespace(); !reason.empty()) return reason;
    if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind-mount: ") + std::strerror(errno);
    // Linux ignores MS_RDONLY in the call that creates a bind mount, so read-only takes a second
    // call that remounts the new mount point.
    if (read_only &&
        mount(nullptr, onto.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        // The text is built before umount2, which may overwrite errno. The unmount then takes away
        // the still writable mount, so a failed call leaves nothing mounted.
        std::string reason =
            std::string("cannot make the mount read-only: ") + std::strerror(errno);
        umount2(onto.c_str(), MNT_DETACH);
        return reason;
    }
    return "";
}

std::string tmpfs_mount(const std::string& onto, unsigned long size_bytes) {
    if (std::string reason = enter_own_namespace(); !reason.empty()) return reason;
    const std::string options = "size=" + std::to_string(size_bytes);
    if (mount("zep-test", onto.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return "";
}

void bind_unmount(const std::string& onto) {
    umount2(onto.c_str(), MNT_DETACH);
}

std::string xfs_reflink_mount(const std::string& image, const std::string& onto,
                              unsigned long size_bytes) {
    if (geteuid() != 0) return "not root: no loop devices";
    if (access("/usr/sbin/mkfs.xfs", X_OK) != 0 && access("/sbin/mkfs.xfs", X_OK) != 0)
        return "mkfs.xfs is not installed (xfsprogs)";
    if (std::string reason = enter_own_namespace(); !reason.empty()) return reason;
    // truncate works only on an existing file and resizes it in place; a missing image is created
    // by the open below and then given its length.
    if (truncate(image.c_str(), off_t(size_bytes)) != 0) {
        const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, off_t(size_bytes)) != 0) {
            if (fd >= 0) close(fd);
            return std::string("cannot make the image: ") + std::strerror(errno);
        }
        close(fd);
    }
    const char* mkfs =
        access("/usr/sbin/mkfs.xfs", X_OK) == 0 ? "/usr/sbin/mkfs.xfs" : "/sbin/mkfs.xfs";
    ProcessResult made = run_process({mkfs, "-q", "-f", "-m", "reflink=1", image}, {}, "/");
    if (made.exit_code != 0) return "mkfs.xfs failed: " + made.err;
    // The child inherits this process's mount namespace, so the mount it makes is visible here
    // after it exits.
    ProcessResult mounted = run_process({"/usr/bin/mount", "-o", "loop", image, onto}, {}, "/");
    if (mounted.exit_code != 0) return "cannot loop-mount the image: " + mounted.err;
    return "";
}
