// Directory handles of the host back-end: the handlers of FSopendir,
// FSreaddir and FSclosedir.
#ifndef KELDO_PLATFORM_FSHOST_FS_DIR_H
#define KELDO_PLATFORM_FSHOST_FS_DIR_H

#include "platform/fshost/fs_call.h"

[[nodiscard]] int fsOpenDir(t_args* args);
[[nodiscard]] int fsReadDir(t_args* args);
[[nodiscard]] int fsCloseDir(t_args* args);

#endif
