// Inside the host back-end: the opcode handlers and what they share.
#ifndef KELDO_PLATFORM_FSAPI_FS_BACKEND_H
#define KELDO_PLATFORM_FSAPI_FS_BACKEND_H

#include "platform/fsapi/fs_dir.h"
#include "platform/fsapi/fs_handlers.h"
#include "platform/fsapi/fs_heads.h"
#include "platform/fsapi/fs_host.h"
#include "platform/fsapi/fs_links.h"
#include "platform/fsapi/fs_path.h"
#include "platform/fsapi/fs_target.h"

#endif
