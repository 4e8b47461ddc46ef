// The master-pointer table and its areas. Entry 0 is "PTOP" (the zone's top
// word), 1 "PBOT" (the lowest byte in use by areas), 2 "PCOM" (the common
// area's top word), then one entry per area in creation order holding the
// area's top word, then "PFRE" (the top word of the free space), zeros, and
// entry 31 the table's CRC. An entry's area reaches down to the next entry's
// address + 4.
#include "memory/prozone/prozone.h"

#include <cstring>

#include "memory/prozone/prozone_host.h"
#include "memory/prozone/prozone_state.h"
#include "platform/common/crc.h"
#include "platform/common/err_service.h"

namespace prozone {

State state = {nullptr, nullptr, PROZONE_NR_OF_MASTER_PTR, 0, 0, 0, 2, nullptr, nullptr, false, nullptr};

namespace {

constexpr std::uint32_t idTop = prozone_make_id("PTOP");
constexpr std::uint32_t idBottom = prozone_make_id("PBOT");
constexpr std::uint32_t idCommon = prozone_make_id("PCOM");
constexpr std::uint32_t idFree = prozone_make_id("PFRE");
constexpr std::uint32_t idCrc = 0x43524300;  // "CRC" and a zero byte
constexpr unsigned char areaFill = 0xA1;
constexpr std::uint32_t entryBottom = 1;
constexpr std::uint32_t firstArea = 3;
// Areas live in entries 3 to 29: the search ends there, one entry short of
// the CRC, so the "PFRE" written into entry 30 is never read.
constexpr std::uint32_t entriesNotSearched = 2;

constexpr int managerLine = 906;
constexpr char bootPackageFile[] = "/boot/oswp.sel";
constexpr int bootPackageBytes = 9;

std::uint32_t crcEntry() { return state.nrOfEntries - 1; }

void renewTableCrc() {
  state.table[crcEntry()] = T_master_pointer{crc32(state.table, crcEntry() * sizeof(T_master_pointer)), idCrc};
}

// Where the search for id ended; top and bottom of the entry it ended at.
struct Search {
  T_prozone_state state;
  std::uint32_t entry;
  std::uint32_t top;
  std::uint32_t bottom;
};

Search search_area(std::uint32_t id) {
  for (std::uint32_t i = firstArea; i + entriesNotSearched < state.nrOfEntries; ++i) {
    const T_master_pointer& e = state.table[i];
    if (e.id == idFree) {
      return Search{id == idFree ? PROZONE_FOUND : PROZONE_NOT_FOUND, i, e.address,
                    offsetOf(getProzoneBottomAddress())};
    }
    if (e.id == id) return Search{PROZONE_FOUND, i, e.address, state.table[i + 1].address + wordSize};
  }
  return Search{PROZONE_FULL, 0, 0, 0};
}

// The area takes the "PFRE" entry found; the free space moves below it.
void create_area(const Search& at, std::uint32_t id, std::uint32_t size, bool fill) {
  std::uint32_t bottom = at.top - size + wordSize;
  state.table[at.entry].id = id;
  if (at.entry + 1 < crcEntry()) state.table[at.entry + 1] = T_master_pointer{at.top - size, idFree};
  state.table[entryBottom].address = bottom;
  if (fill) std::memset(pointerAt(bottom), areaFill, size);
  renewTableCrc();
}

std::uint32_t answer(std::uint32_t* size, void** address, std::uint32_t* result, std::uint32_t areaSize,
                     void* areaAddress, std::uint32_t areaResult) {
  *size = areaSize;
  *address = areaAddress;
  *result = areaResult;
  return 0;
}

// The operating software package the boot file names: 1 or 2, else 0.
std::uint32_t bootPackage() {
  char text[bootPackageBytes] = {};
  if (state.fileReader == nullptr || state.fileReader(bootPackageFile, text, bootPackageBytes) <= 0) return 0;
  return text[0] == '1' ? 1 : text[0] == '2' ? 2 : 0;
}

// Recorded for the next start as the node records it: resize error, the id,
// and the recovery flag cleared when the package did not change.
void recordResize(std::uint32_t id) {
  std::uint32_t value = 1;
  accessFlag(277, PROZONE_WRITE, &value);
  accessFlag(278, PROZONE_WRITE, &id);
  value = 4;
  accessFlag(257, PROZONE_WRITE, &value);
  std::uint32_t package = 0;
  if (accessFlag(269, PROZONE_READ, &package) != 0) package = 0;
  if (package == bootPackage()) {
    value = 0;
    accessFlag(264, PROZONE_WRITE, &value);
  }
}

// An existing area asked for with another size. The node would sync the
// database and reset the board, dropping every area; the run ends instead.
std::uint32_t resizeRequested(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result) {
  recordResize(id);
  if (state.resetMode == 1 || state.resetMode == 2) {
    err_report(PROZONE_RESIZE_REPORT, ERR_CLASS_NON_RECOV, user, sourceFile, __LINE__, "prozone_create", 0);
  }
  return answer(size, address, result, 0, nullptr, PROZONE_AREA_REFUSED);
}

std::uint32_t areaFound(const Search& s, std::uint32_t id, std::uint32_t* size, void** address,
                        std::uint32_t* result) {
  std::uint32_t areaSize = s.top - s.bottom + wordSize;
  if (*size == 0) return answer(size, address, result, areaSize, pointerAt(s.bottom), PROZONE_AREA_EXISTS);
  if (roundUpToWord(*size) == areaSize) {
    return answer(size, address, result, *size, pointerAt(s.bottom), PROZONE_AREA_EXISTS);
  }
  return resizeRequested(id, size, address, result);
}

std::uint32_t areaNew(const Search& s, std::uint32_t id, std::uint32_t* size, void** address,
                      std::uint32_t* result, bool fill) {
  std::uint32_t wanted = roundUpToWord(*size);
  std::uint32_t room = s.top - offsetOf(getProzoneBottomAddress()) + wordSize;
  if (wanted == 0 || wanted > room) return answer(size, address, result, 0, nullptr, PROZONE_AREA_NO_ROOM);
  create_area(s, id, wanted, fill);
  return answer(size, address, result, wanted, pointerAt(s.top - wanted + wordSize), PROZONE_AREA_CREATED);
}

}  // namespace

void initTable() {
  std::memset(state.table, 0, state.nrOfEntries * sizeof(T_master_pointer));
  const std::uint32_t commonBelow = state.commonBottom - wordSize;
  const T_master_pointer first[] = {
      {static_cast<std::uint32_t>(prozone_length() - wordSize), idTop},
      {state.commonBottom, idBottom},
      {state.commonTop, idCommon},
      {commonBelow, idFree},
  };
  std::memcpy(state.table, first, sizeof first);
  renewTableCrc();
}

}  // namespace prozone

using namespace prozone;

std::uint32_t prozone_init(kword, std::uint32_t prozone_common_size, std::uint32_t prozone_nr_of_master_ptr, kword,
                           const char* file_name) {
  kword table = 0;
  kword top = 0;
  init_prozone_pointers(&table, &top, prozone_common_size, prozone_nr_of_master_ptr, file_name);
  state.base = reinterpret_cast<unsigned char*>(table);
  state.table = reinterpret_cast<T_master_pointer*>(table);
  state.nrOfEntries = PROZONE_NR_OF_MASTER_PTR;
  state.commonSize = PROZONE_COMMON_WORDS * wordSize;
  state.commonTop = offsetOf(reinterpret_cast<void*>(top)) / wordSize * wordSize;
  state.commonBottom = state.commonTop - state.commonSize + wordSize;
  std::uint32_t what = 0;
  switch (check_crcs()) {
    case PROZONE_COMMON_CRC_WRONG:
      clearCommonArea();
      what = 1;
      accessFlag(276, PROZONE_WRITE, &what);
      break;
    case PROZONE_TABLE_CRC_WRONG:
      initTable();
      accessFlag(276, PROZONE_READ, &what);
      what |= 2;
      accessFlag(276, PROZONE_WRITE, &what);
      break;
    case PROZONE_COMMON_CRC_WRONG | PROZONE_TABLE_CRC_WRONG:
      clearCommonArea();
      initTable();
      what = 3;
      accessFlag(276, PROZONE_WRITE, &what);
      break;
    default: break;
  }
  return 0;
}

namespace {

std::uint32_t createArea(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result, bool fill) {
  if (prozone_manager_init_done()) {
    err_printf(0, ERR_CLASS_RECOV, user, sourceFile, managerLine,
               "Prozone client (0x%x) calls prozone_create after prozoneInit. This is not allowed. "
               "ProzoneClient object should be used instead.\n",
               id);
  }
  if (std::uint32_t rc = checkOrReport(__LINE__, "prozone_create")) {
    answer(size, address, result, 0, nullptr, PROZONE_AREA_REFUSED);
    return rc;
  }
  const Search s = search_area(id);
  switch (s.state) {
    case PROZONE_FOUND: return areaFound(s, id, size, address, result);
    case PROZONE_NOT_FOUND: return areaNew(s, id, size, address, result, fill);
    case PROZONE_FULL: return answer(size, address, result, 0, nullptr, PROZONE_AREA_NO_ROOM);
    default: return answer(size, address, result, 0, nullptr, PROZONE_AREA_REFUSED);
  }
}

}  // namespace

std::uint32_t prozone_create(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result) {
  return createArea(id, size, address, result, true);
}

std::uint32_t prozone_create_unfilled(std::uint32_t id, std::uint32_t* size, void** address, std::uint32_t* result) {
  return createArea(id, size, address, result, false);
}

std::uint32_t prozone_get_info(std::uint32_t id, std::uint32_t* size, void** address) {
  *size = 0;
  *address = nullptr;
  if (std::uint32_t rc = checkOrReport(__LINE__, "prozone_get_info")) return rc;
  const Search s = search_area(id);
  if (s.state != PROZONE_FOUND) return PROZONE_ACCESS_FAILED;
  *size = s.top - s.bottom + wordSize;
  *address = pointerAt(s.bottom);
  return 0;
}

namespace {

std::uint32_t map(int line, const char* caller, void** top, void** bottom, void* topWord, void* bottomWord) {
  if (std::uint32_t rc = checkOrReport(line, caller)) return rc;
  *top = topWord;
  *bottom = bottomWord;
  return 0;
}

}  // namespace

std::uint32_t prozone_map(void** top, void** bottom) {
  return map(__LINE__, "prozone_map", top, bottom, pointerAt(state.table[0].address),
             pointerAt(state.table[entryBottom].address));
}

std::uint32_t master_pointer_map(void** top, void** bottom) {
  void* last = reinterpret_cast<unsigned char*>(state.table + state.nrOfEntries) - wordSize;
  return map(__LINE__, "master_pointer_map", top, bottom, last, state.table);
}

std::uint32_t common_area_map(void** top, void** bottom) {
  return map(__LINE__, "common_area_map", top, bottom, pointerAt(state.table[2].address), commonArea());
}

std::uint32_t isProzoneValid() { return check_crcs(); }

void* getProzoneBottomAddress() { return state.table + state.nrOfEntries; }

void* getMasterPtrTableAddress() { return state.table; }

std::uint32_t getMasterPtrTableNrOfEntries() { return state.nrOfEntries; }


std::uint32_t prozone_id_to_str(std::uint32_t id, char* text) {
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(id >> (24 - 8 * i));
  text[4] = '\0';
  return 0;
}

void prozone_set_file_reader(T_prozone_file_reader reader) { state.fileReader = reader; }
