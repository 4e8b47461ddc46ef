// Types and limits shared by every part of the object database: table and
// record ids, result codes, table-id formats, persistency levels, field types.
#ifndef KELDO_DATAMNGT_ERROR_DM_TYPES_H
#define KELDO_DATAMNGT_ERROR_DM_TYPES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/xapi/xapi_codes.h"  // T_bool

// 16-bit table id: location bits and the table's number within its location.
typedef std::uint16_t T_TableId;
// 32-bit record id: crash bit, table id and slot index (record_id.h packs them).
typedef std::uint32_t T_RecordId;
// 0, or one of the result codes below.
typedef std::uint32_t T_DMresult;

constexpr T_TableId C_FREE_TABLE = 0xFFFF;        // no table; also "all tables"
constexpr T_RecordId C_FREE_RECORD = 0xFFFFFFFF;  // no record; also the id of a free slot
constexpr std::uint32_t C_REF_NULL = 0xFFFFFFFF;  // no slot

// How a container packs its table and record ids; any other value packs like
// the extended format but names no valid table.
enum T_DMtableIdFormat : std::uint32_t {
  E_DM_LEGACY_TABLE_ID_FORMAT = 0,
  E_DM_EXTENDED_TABLE_ID_FORMAT = 1,
  E_DM_MIGRATION_ONGOING_TABLE_ID_FORMAT = 99
};

// Highest record index (and record count) of each format.
constexpr std::uint32_t E_DM_MAX_REC_LEGACY_TABLE_ID = 0x3FFFF;
constexpr std::uint32_t E_DM_MAX_REC_EXTENDED_TABLE_ID = 0xFFFFF;
constexpr std::uint32_t E_DM_MAX_REC_INVALID = 0;

enum T_DMpersistencyLevel : std::uint32_t {
  E_DM_RESET_SAFE = 0,
  E_DM_DISK = 1,
  E_DM_DISK_PROT = 2,
  E_DM_VOLATILE = 3,
  E_DM_DISK_RDONLY = 4,
  E_DM_MEM_DISK = 5,
  E_DM_MEM_DISK_PROT = 6,
  E_DM_MEM_DISK_RDONLY = 7,
  E_DM_RAM_DISK = 8
};

enum T_DMfieldType : std::uint32_t {
  E_DM_UNSIGNED_CHAR = 0,
  E_DM_CHAR = 1,
  E_DM_SHORT = 2,
  E_DM_UNSIGNED_SHORT = 3,
  E_DM_UNSIGNED_INT = 4,
  E_DM_INT = 5,
  E_DM_UNSIGNED_LONG = 6,
  E_DM_LONG = 7,
  E_DM_STRING = 8,
  E_DM_TIME = 9,
  E_DM_BINARY_STRING = 10
};
constexpr std::uint32_t E_DM_LAST_FIELD_TYPE = E_DM_BINARY_STRING;

// Table indexes (never built: creating one ends the run).
enum T_IndexType : std::uint32_t { E_UNIQUE = 0, E_NOT_UNIQUE = 1 };
enum T_IndexSearch : std::uint32_t { E_BTREE = 0, E_HASH = 1 };

// Result codes (dm_error gives their texts).
constexpr T_DMresult DM_OK = 0;
constexpr T_DMresult DM_ERR_TABLE_NOT_EXIST = 0x35003;
constexpr T_DMresult DM_ERR_MAX_RECORDS = 0x35006;
constexpr T_DMresult DM_ERR_FIELD_NAME_TOO_LONG = 0x35008;
constexpr T_DMresult DM_ERR_INVALID_RECORD_ID = 0x35015;
constexpr T_DMresult DM_ERR_FILE_SYSTEM = 0x3501E;
constexpr T_DMresult DM_ERR_FUNCTION_NOT_IMPLEMENTED = 0x35033;
constexpr T_DMresult DM_ERR_NOTIFY = 0x35034;
constexpr T_DMresult DM_ERR_FIELD_NAME_DEFINED = 0x35039;
constexpr T_DMresult DM_ERR_FILE_CORRUPT = 0x3503A;
constexpr T_DMresult DM_ERR_CACHE_CORRUPT = 0x3503B;
constexpr T_DMresult DM_ERR_NOT_FOUND_WHERE = 0x3503D;
// Error numbers of the node's generic reports.
constexpr std::uint32_t DM_ERR_RESOURCE = 0x10004;   // buffers, pools, disk write access
constexpr std::uint32_t DM_ERR_ASSERTION = 0x10007;  // assertions and file-layer reports

// Limits.
constexpr unsigned DM_MAX_PATH_NAME_LEN = 100;   // container and directory paths
constexpr unsigned DM_MAX_FILE_PATH_LEN = 133;   // a table file's path
constexpr unsigned DM_MAX_TABLE_NAME_SIZE = 14;
constexpr unsigned DM_MAX_NBR_FIELDS_PER_TABLE = 90;
constexpr unsigned DM_MAX_FIELD_NAME_SIZE = 7;
constexpr unsigned DM_FIELD_NAME_FIELD = 8;      // bytes of a stored field name
constexpr unsigned DM_MAX_MAX_RECORD_LEN = 2048;
constexpr unsigned DM_VERSION_LEN = 64;
constexpr unsigned DM_TRACE_TABLES = 5;

// At most max characters of from, terminated (to holds max + 1 bytes).
inline void dm_copyText(char* to, const char* from, std::size_t max) {
  const std::size_t n = strnlen(from, max);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// A fixed field of size bytes: the text's characters, zero-padded; a text
// of size characters or more fills it without a terminator.
inline void dm_copyField(void* to, const char* from, std::size_t size) {
  std::memset(to, 0, size);
  std::memcpy(to, from, strnlen(from, size));
}

// Line end of the database's report texts, as the node's streams write it.
#define DM_ENDL "\n\r"

#endif
