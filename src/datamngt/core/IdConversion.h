// The in-place conversion of a table file from the legacy to the extended
// table-id packing (RecordId.h).
#ifndef KELDO_DATAMNGT_CORE_IDCONVERSION_H
#define KELDO_DATAMNGT_CORE_IDCONVERSION_H

#include "platform/fsapi/File.h"

// Every id is checked before anything is written: an id without an extended
// form leaves the file unchanged (recoverable report, false).
[[nodiscard]] bool dmi_migrateTableHeaderAndRecordIdTo50(const FsFileName& fileName);

#endif
