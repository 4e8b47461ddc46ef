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

class CRsMemoryPool;
class CTable;

// A name holding '/', '\\', "..", a control character or a byte above 126.
[[nodiscard]] bool dm_tableNameUnsafe(const char* name);
// The name field of a stored table-file header: 1 to 14 characters ended
// within the field, and safe as above.
[[nodiscard]] bool dm_storedTableNameValid(const char* field);
// "MappingTable" and "MappingFields" always; the three index tables unless
// the creation is the engine's own.
[[nodiscard]] bool dm_tableNameReserved(const char* name, bool internal);
// Whether creation takes the name: at most 13 characters, a letter first,
// safe and not reserved. 0, 0x35001 (too long) or 0x35016.
[[nodiscard]] T_DMresult dm_checkCreateName(const char* name);
// Whether a table file can hold a field of that type and length: a text
// (STRING, BINARY_STRING) takes 1 byte up to the longest record; every other
// type takes its own width, whatever length is given. 0, 0x3500D (no byte)
// or 0x3500A (longer than a record).
[[nodiscard]] T_DMresult dm_checkFieldLength(T_DMfieldType type, std::int64_t length);
// What dm_create_table would refuse by ending the run, as a result instead:
// the name (as above); 0x3500B for a reset-safe table without maximum or a
// level no table is made at; 0x35006 for a maximum above the configured one;
// 0x3500D for more than 88 fields; a field length as above (a text of no
// byte makes a table no open takes, which the engine itself accepts);
// 0x35039 for a field name given twice or named like the system fields
// "__oi__" and "__sc__";
// 0x3500A for a record longer than the maximum record length. fields ends
// with an empty name.
[[nodiscard]] T_DMresult dm_checkCreateTable(const char* name, std::uint32_t maxNbrRecords,
                                             const T_FieldDescriptItf* fields, T_DMpersistencyLevel level);

// What creating a reset-safe table of that layout would end the run for: no
// free buffer of the pool as large as its image, counting the buffer of the
// reset-safe table held (when given; a delete that runs first gives it back).
// 0 when one is free, else the image's size.
[[nodiscard]] std::uint32_t dm_resetSafeShortage(const CRsMemoryPool& pool, std::uint32_t maxNbrRecords,
                                                 const T_FieldDescriptItf* fields, const CTable* held = nullptr);

#endif
