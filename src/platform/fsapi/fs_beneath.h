// Resolution of a relative path beneath a directory: every component, each
// symbolic link met on the way included, must stay below that directory. A
// path that would leave it (an absolute link, a ".." above it, a link to
// outside) fails with EXDEV, whatever exists out there. The kernel's openat2
// does the walk where it has one; elsewhere a walk of one component at a
// time without following links does it the same way.
#ifndef KELDO_PLATFORM_FSAPI_FS_BENEATH_H
#define KELDO_PLATFORM_FSAPI_FS_BENEATH_H

#include <string>

// A path-only descriptor (O_PATH) of rel beneath dirFd ("" is dirFd's
// directory itself), or minus the host error number. With wantDirectory
// anything but a directory fails with ENOTDIR.
int fsBeneathPath(int dirFd, const std::string& rel, bool wantDirectory);

// The walk of one component at a time, which fsBeneathPath takes where the
// kernel has no openat2; tests call it directly.
int fsBeneathWalk(int dirFd, const std::string& rel, bool wantDirectory);

// The host path of a descriptor (its link in /proc/self/fd read), or "".
std::string fsHostPathOfFd(int fd);

#endif
