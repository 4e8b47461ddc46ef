// What the node's shell asks of two node paths before it moves, removes or
// replaces a name: whether they lie one within the other, whether one leads
// out of the node root, whether one names an open file; and its rename.
#ifndef KELDO_PLATFORM_FSHOST_FS_SHELLPATHS_H
#define KELDO_PLATFORM_FSHOST_FS_SHELLPATHS_H

// Whether the node path (its final link followed) names the file open at
// the file API's descriptor fd, the same device and inode: 1, 0 (also where
// it names nothing), or the node error of a look that failed.
[[nodiscard]] int fsNamesOpenFile(const char* path, int fd);
// Renames the node path from to the node path to in one step, neither final
// link followed: a link at either name is moved or replaced itself. As the
// host's rename, it refuses a directory onto anything else and anything else
// onto a directory, touching neither. 1, or the node error.
[[nodiscard]] int fsRenameName(const char* from, const char* to);
// Whether the directory the node path inner names (links followed) is the
// directory outer names or lies below it, by device and inode whatever the
// spelling: 1, 0 (also when either names no directory), or the node error
// of a look that failed, which says nothing either way.
[[nodiscard]] int fsLiesWithin(const char* inner, const char* outer);
// Whether the node path, its links followed, leads out of the node root (an
// absolute link, a link above the root), whether or not anything is there;
// a link that names nothing inside the root does not. 1, 0, or the node
// error of a look that failed.
[[nodiscard]] int fsLeadsOutOfRoot(const char* path);

#endif
