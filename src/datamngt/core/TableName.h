// Table names as the engine takes them. A name is also its table file's name
// in the container's "dm/" directories, so it must never reach outside them;
// and a new table must pass the engine's creation checks, which end the run
// when they fail. Callers that build tables from outside input (the debug
// languages) ask the same checks first and refuse with a result instead.
#ifndef KELDO_DATAMNGT_CORE_TABLENAME_H
#define KELDO_DATAMNGT_CORE_TABLENAME_H

#include <cstdint>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/error/dm_types.h"

// A name holding '/', '\\', "..", a control character or a byte above 126.
bool dm_tableNameUnsafe(const char* name);
// The name field of a stored table-file header: 1 to 14 characters ended
// within the field, and safe as above.
bool dm_storedTableNameValid(const char* field);
// "MappingTable" and "MappingFields" always; the three index tables unless
// the creation is the engine's own.
bool dm_tableNameReserved(const char* name, bool internal);
// Whether creation takes the name: at most 13 characters, a letter first,
// safe and not reserved. 0, 0x35001 (too long) or 0x35016.
T_DMresult dm_checkCreateName(const char* name);
// What dm_create_table would refuse by ending the run, as a result instead:
// the name (as above); 0x3500B for a reset-safe table without maximum or a
// level no table is made at; 0x35006 for a maximum above the configured one;
// 0x3500D for more than 88 fields; 0x35039 for a field name given twice or
// named like the system fields "__oi__" and "__sc__";
// 0x3500A for a record longer than the maximum record length. fields ends
// with an empty name.
T_DMresult dm_checkCreateTable(const char* name, std::uint32_t maxNbrRecords, const T_FieldDescriptItf* fields,
                               T_DMpersistencyLevel level);

#endif
