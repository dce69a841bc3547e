// Bind mounts and small tmpfs disks for tests, in a mount namespace of the test process's own, so
// nothing outside the test sees them and they vanish with the process.
#pragma once

#include <string>

// Mounts the directory from onto the directory onto (read-only when asked). "" on success,
// otherwise why it cannot be done here (the caller skips the test with that reason).
std::string bind_mount(const std::string& from, const std::string& onto, bool read_only = false);
// Mounts a tmpfs of size_bytes onto the directory: a small disk that really fills up. ""
// or why it cannot be done here.
std::string tmpfs_mount(const std::string& onto, unsigned long size_bytes);
// Makes an XFS image of size_bytes that shares extents (mkfs.xfs -m reflink=1) at image and
// mounts it onto the directory through a loop device. "" or why it cannot be done here.
std::string xfs_reflink_mount(const std::string& image, const std::string& onto,
                              unsigned long size_bytes);
// Undoes a bind_mount, a tmpfs_mount or an xfs_reflink_mount.
void bind_unmount(const std::string& onto);
