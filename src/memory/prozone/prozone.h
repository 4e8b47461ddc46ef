// The reset-safe zone ("prozone"), flat layer: named areas of a memory zone
// whose content would survive a node reset, the master-pointer table that
// finds them, and the common area of flag words. On the host the zone is a
// file of this run mapped into the process (prozone_host.h).
//
// Layout, offsets from the zone's base:
//   0          master-pointer table: 32 entries {address, id}
//   256        free space, then the areas, created from the top downwards
//   5,119,744  common area: 64 words, word 63 the CRC-32 of words 0 to 62
// Every address a table entry (or flag 297) holds is a 32-bit offset from the
// base, so nothing in the zone depends on where the file is mapped; the
// functions below take and give pointers. The node stores absolute addresses
// here, its zone lying at 0xA0000000; the offsets are deliberate, as a 64-bit
// host pointer does not fit these 32-bit words and the kernel chooses where
// the file is mapped. Do not turn them back into addresses.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_H
#define KELDO_MEMORY_PROZONE_PROZONE_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

// An area id: four characters, the first in the most significant byte.
constexpr std::uint32_t prozone_make_id(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

struct T_master_pointer {
  std::uint32_t address;  // offset of the entry's top word
  std::uint32_t id;
};

constexpr std::uint32_t PROZONE_NR_OF_MASTER_PTR = 32;
constexpr std::uint32_t PROZONE_COMMON_WORDS = 64;

struct T_common_area_record {
  std::uint32_t common_area_record[PROZONE_COMMON_WORDS];
};

// Row of the flag table: the flag lives in word id, shifted by offset, under mask.
struct T_common_area_map {
  std::uint8_t id;
  std::uint8_t offset;
  std::uint16_t flag;
  std::uint32_t mask;
};

enum T_prozone_state {
  PROZONE_SEARCH = 0,
  PROZONE_FOUND = 1,
  PROZONE_NOT_FOUND = 2,
  PROZONE_OUT_OF_SEQUENCE = 3,
  PROZONE_INTERNAL_ERROR = 4,
  PROZONE_FULL = 5,
  PROZONE_EXIT = 6
};

// Results of prozone_create.
constexpr std::uint32_t PROZONE_AREA_CREATED = 1001;
constexpr std::uint32_t PROZONE_AREA_EXISTS = 1002;
constexpr std::uint32_t PROZONE_AREA_NO_ROOM = 1004;
constexpr std::uint32_t PROZONE_AREA_REFUSED = 1005;

// Error numbers of the zone.
constexpr std::uint32_t PROZONE_ACCESS_FAILED = 0x13100;
constexpr std::uint32_t PROZONE_RESIZE_REPORT = 0x13101;
constexpr std::uint32_t PROZONE_COMMON_CRC_WRONG = 0x13102;
constexpr std::uint32_t PROZONE_TABLE_CRC_WRONG = 0x13104;
constexpr std::uint32_t PROZONE_INIT_REPORT = 0x13107;

// Accesses of prozone_com_area.
constexpr std::uint32_t PROZONE_WRITE = 1;
constexpr std::uint32_t PROZONE_READ = 2;

// Maps the zone file (created new; a name that exists ends the run with
// "Cannot create a prozone") and initialises what its CRCs do not vouch for.
// The two addresses and two sizes are the board's; the zone's own are used.
std::uint32_t prozone_init(kword master_pointer_address, std::uint32_t prozone_common_size,
                           std::uint32_t prozone_nr_of_master_ptr, kword top_common_area_prozone,
                           const char* file_name);

// Finds or creates the area id. size: wanted (0: whatever it has) and found;
// address: the area's lowest byte, null when none. The CRC check's result.
std::uint32_t prozone_create(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result);
// As prozone_create, but a new area keeps the zone's bytes (zeros in a new
// zone file) instead of getting the fill byte: for a caller that gives every
// byte its own value before anything but a raw dump reads it.
std::uint32_t prozone_create_unfilled(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result);
// 0, or PROZONE_ACCESS_FAILED with both outputs 0 when the area is unknown.
std::uint32_t prozone_get_info(std::uint32_t id, std::uint32_t* size, void** address);
// access PROZONE_WRITE or PROZONE_READ; 0, or PROZONE_ACCESS_FAILED for an
// unknown flag or access.
std::uint32_t prozone_com_area(std::uint32_t flag, std::uint32_t access, std::uint32_t* content);

// The top and bottom words: of the zone ("PTOP", "PBOT"), of the table, of the common area.
std::uint32_t prozone_map(void** top, void** bottom);
std::uint32_t master_pointer_map(void** top, void** bottom);
std::uint32_t common_area_map(void** top, void** bottom);

void prozone_write_common_area(std::uint32_t word, std::uint32_t value);
// 1 when the record's CRC word matches its words 0 to 62, else 0.
int prozone_check_crc_common_area(const T_common_area_record* record);
// The CRC check: PROZONE_COMMON_CRC_WRONG | PROZONE_TABLE_CRC_WRONG, 0 when valid.
std::uint32_t isProzoneValid();
// The first byte after the master-pointer table.
void* getProzoneBottomAddress();
void* getMasterPtrTableAddress();
std::uint32_t getMasterPtrTableNrOfEntries();
void reportResizableMasterPtrTableInit();
// Whether the class layer's manager has finished its init (prozone_manager.h).
bool prozone_manager_init_done();

// text: 5 bytes, the id's characters and a terminator. 0.
std::uint32_t prozone_id_to_str(std::uint32_t id, char* text);

// The host's physical and virtual zone addresses are the same.
inline void* prozone_physical_to_virtual(void* address) { return address; }
inline void* prozone_virtual_to_physical(void* address) { return address; }

typedef void (*T_prozone_error_handler)(std::uint32_t errorType, const char* fileName, const char* info,
                                        std::uint32_t length);
void install_prozone_error_handler(T_prozone_error_handler handler);
int is_prozone_err_handler_installed();
// Hands the report to the installed handler; nothing without one.
void prozone_report_error(std::uint32_t errorType, const char* fileName, const char* info, std::uint32_t length);
// The reports of the last start (resize error, initialisation), then their flags are cleared.
void prozone_error_rec_print();

void set_board_reset_mode(std::uint32_t mode);
std::uint32_t get_board_reset_mode();

// The database's sync of a table (0xFFFF: all tables): its result.
typedef std::uint32_t (*T_init_dmSyncCallback)(std::uint32_t tableId);
// 0 when stored; a null routine is a programming error.
std::uint32_t prozone_register_dmSync_callback(T_init_dmSyncCallback dmSyncCallbackP_i);

// How the zone reads a node file: at most size bytes of path into buffer; the
// count read, negative when the file cannot be read. The layer that owns the
// file API installs it; until then every file reads as missing.
typedef int (*T_prozone_file_reader)(const char* path, char* buffer, int size);
void prozone_set_file_reader(T_prozone_file_reader reader);

#endif
