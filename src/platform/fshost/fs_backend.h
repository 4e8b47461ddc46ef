// Inside the host back-end: the opcode handlers and what they share.
#ifndef KELDO_PLATFORM_FSHOST_FS_BACKEND_H
#define KELDO_PLATFORM_FSHOST_FS_BACKEND_H

#include "platform/fshost/fs_dir.h"
#include "platform/fshost/fs_handlers.h"
#include "platform/fshost/fs_heads.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_links.h"
#include "platform/fshost/fs_path.h"
#include "platform/fshost/fs_target.h"

#endif
