// The common head of the two scripted file checks, "fs_sst" on the flat file
// API and "fs_sstpp" on the classes: the interfaces they drive, the names
// they share and the expectation they state in the node's texts. Only these
// two scripts include it; each names its own source, SRC, for the reports of
// its expectations.
#ifndef KELDO_NODEFS_FSSSTSCRIPT_H
#define KELDO_NODEFS_FSSSTSCRIPT_H

#include <cstring>
#include <string>

#include "nodefs/FsDiag.h"
#include "platform/common/dbg_output.h"
#include "platform/fshost/fs_assert.h"
#include "platform/fshost/fs_codes.h"
#include "platform/fshost/fs_pid.h"
#include "platform/fsapi/fsapi.h"

// The scripts are written in the test directory, buffer and names they share.
using namespace fssst;

// The texts are the node's own lines, its names for the codes (FSENOENT,
// FS_SUCCESS) kept on purpose: the diagnostics' output is compared with them.
#define CHECK(cond, text) UDRO_FS_ASSERT(cond, text, SRC)

#endif
