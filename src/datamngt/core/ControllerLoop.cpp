// The message loop of the engine's task. A request is four words: kind
// (0x100 + operation), a word not read, the address of its parameter block and
// the sender's task id. A block holds the operation's arguments as words,
// then the address of the result word and the event mask sent back when the
// request is done; kind 8 packs the table id (16 bits) and the clearData
// byte into its first word, in memory order. The loop calls the
// implementations without the mutexes: the queue serialises the requests.
#include <cstring>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/error/Error.h"
#include "platform/fsapi/fsapi.h"
#include "platform/xapi/xapi_event.h"
#include "platform/xapi/xapi_time.h"

namespace {

const char loopSource[] = "src/DATAMNGT/sources/core/Controller";
// A message whose first word is 0x105 is kind 5, served by dmi_nbr_records.
constexpr kword kindBase = 0x100;
// Marks a kind whose block has no result word, so serveRequest writes no result and reports no
// error for it.
constexpr int noResult = -1;

// Block words carry the caller's pointers as plain words; this turns one back into a typed address
// without any check.
template <typename T>
T* ptr(kword word) {
  return reinterpret_cast<T*>(word);
}

std::uint32_t u32(kword word) { return static_cast<std::uint32_t>(word); }
T_TableId tableId(kword word) { return static_cast<T_TableId>(word); }
bool flag(kword word) { return word != 0; }

// The flag bytes at the start of a block's first word, in memory order.
const unsigned char* flagBytes(const kword* block) { return reinterpret_cast<const unsigned char*>(block); }

}  // namespace

// One kind: its implementation over the block, the index of its result word
// (noResult: none) and of its event word.
struct CController::RequestKind {
  // Null for kinds 18 and 20, which serveLock serves, and for kinds 23 and 24, which requestKind
  // refuses.
  T_DMresult (*call)(CController& c, kword* b);
  // Index into the parameter block of the word that holds the address where the result is stored.
  int resultAt;
  // Index into the parameter block of the event mask that is sent back to the sender when the
  // request is done.
  int eventAt;
};

// The table is indexed by kind, so entry n must stay at position n. Example: kind 23 has a null
// call and is not a lock kind, so the answer is nullptr, and so is kind 48, which is past the 48
// entries.
const CController::RequestKind* CController::requestKind(kword kind) {
  static const RequestKind kinds[] = {
      /* 0 */ {[](CController& c, kword* b) {
                 // Kind 0 block: name, record count, field descriptions, persistency level,
                 // address of the new id; result at word 5, event at word 6.
                 return c.dmi_create_table(ptr<const char>(b[0]), u32(b[1]), ptr<const T_FieldDescriptItf>(b[2]),
                                           static_cast<T_DMpersistencyLevel>(b[3]), ptr<T_TableId>(b[4]), false);
               },
               5, 6},
      /* 1 */ {[](CController& c, kword* b) { return c.dmi_table_ident(ptr<const char>(b[0]), ptr<T_TableId>(b[1])); },
               2, 3},
      /* 2 */ {[](CController& c, kword* b) {
                 return c.dmi_table_layout(ptr<const char>(b[0]), ptr<const T_FieldDescriptItf>(b[1]), ptr<bool>(b[2]),
                                           ptr<bool>(b[3]), ptr<bool>(b[4]), u32(b[5]));
               },
               6, 7},
      /* 3 */ {[](CController& c, kword* b) {
                 return c.dmi_convert_table(tableId(b[0]), ptr<const T_FieldDescriptItf>(b[1]));
               },
               2, 3},
      /* 4 */ {[](CController& c, kword* b) {
                 return c.dmi_change_persistency_level(tableId(b[0]), static_cast<T_DMpersistencyLevel>(b[1]));
               },
               2, 3},
      /* 5 */ {[](CController& c, kword* b) { return c.dmi_nbr_records(tableId(b[0]), ptr<std::uint32_t>(b[1])); }, 2,
               3},
      /* 6 */ {[](CController& c, kword* b) { return c.dmi_get_record_size(tableId(b[0]), ptr<std::uint32_t>(b[1])); },
               2, 3},
      /* 7 */ {[](CController& c, kword* b) { return c.dmi_copy_table(tableId(b[0]), ptr<const char>(b[1])); }, 2, 3},
      /* 8 */ {[](CController& c, kword* b) {
                 // The id is copied with memcpy from the first two bytes. On a little-endian
                 // target, bytes 0x12, 0x00, 0x01 give id 0x0012 with clearData true.
                 std::uint16_t id = 0;
                 std::memcpy(&id, flagBytes(b), sizeof id);
                 return c.dmi_delete_table(id, flagBytes(b)[sizeof id] != 0, false);
               },
               1, 2},
      /* 9 */ {[](CController& c, kword* b) {
                 // Kind 9 reads four flag bytes in the order pelo, reset area, dm tables, dmprot
                 // tables. It passes locksHeld as false, so no mutex is released.
                 const unsigned char* f = flagBytes(b);
                 c.dmi_delete_tables2(f[0] != 0, f[1] != 0, f[2] != 0, f[3] != 0, false);
                 return DM_OK;
               },
               noResult, 2},
      /* 10 */ {[](CController& c, kword* b) {
                  return c.dmi_field_ident(tableId(b[0]), ptr<const char>(b[1]), ptr<T_FieldId>(b[2]));
                },
                3, 4},
      /* 11 */ {[](CController& c, kword* b) { return c.dmi_new_record(tableId(b[0]), ptr<T_RecordId>(b[1])); }, 2, 3},
      /* 12 */ {[](CController& c, kword* b) { return c.dmi_get_first_record(tableId(b[0]), ptr<T_RecordId>(b[1])); },
                2, 3},
      /* 13 */ {[](CController& c, kword* b) { return c.dmi_get_next_record(u32(b[0]), ptr<T_RecordId>(b[1])); }, 2, 3},
      /* 14 */ {[](CController& c, kword* b) { return c.dmi_get_record(u32(b[0]), ptr<void>(b[1])); }, 2, 3},
      /* 15 */ {[](CController& c, kword* b) { return c.dmi_put_record(u32(b[0]), ptr<void>(b[1])); }, 2, 3},
      /* 16 */ {[](CController& c, kword* b) { return c.dmi_remove_record(u32(b[0])); }, 1, 2},
      /* 17 */ {[](CController& c, kword* b) { return c.dmi_table_sync(tableId(b[0])); }, 1, 2},
      /* 18 table lock, served by serveLock */ {nullptr, 3, 4},
      /* 19 */ {[](CController& c, kword* b) {
                  // The counter drops only on a successful unlock, so nbrTableLocks_m keeps
                  // matching the table locks that serveLock granted.
                  if (!c.dmi_table_unlock(tableId(b[0]))) return DM_ERR_ALREADY_UNLOCKED;
                  --c.nbrTableLocks_m;
                  return DM_OK;
                },
                1, 2},
      /* 20 lock, served by serveLock */ {nullptr, 2, 3},
      /* 21 */ {[](CController& c, kword*) {
                  // Kind 21 clears the global lock that kind 20 set; clearing an already cleared
                  // lock is refused.
                  if (!c.globalLock_m) return DM_ERR_ALREADY_UNLOCKED;
                  c.globalLock_m = false;
                  return DM_OK;
                },
                0, 1},
      /* 22 */ {[](CController& c, kword* b) {
                  return c.dmi_attach_to_table_change(tableId(b[0]), reinterpret_cast<T_DMnotifyCallback>(b[1]),
                                                      u32(b[2]));
                },
                3, 4},
      /* 23 */ {nullptr, 0, 0},
      /* 24 */ {nullptr, 0, 0},
      /* 25 */ {[](CController& c, kword*) { return c.dmi_table_sync(0xFFFF); }, 0, 1},
      /* 26 */ {[](CController&, kword*) { return FSgc(1) == FS_OK ? DM_OK : DM_ERR_FILE_SYSTEM; },
                0, 1},
      /* 27 */ {[](CController& c, kword* b) {
                  return c.dmi_read_records(u32(b[0]), u32(b[1]), ptr<void>(b[2]), ptr<T_RecordId>(b[3]),
                                            ptr<std::uint32_t>(b[4]));
                },
                5, 6},
      /* 28 */ {[](CController& c, kword* b) {
                  return c.dmi_migrate_field(ptr<const char>(b[0]), ptr<const char>(b[1]),
                                             reinterpret_cast<T_DMmigrateCallback>(b[2]));
                },
                3, 4},
      /* 29 */ {[](CController& c, kword* b) {
                  return c.dmi_migrate_field_default(ptr<const char>(b[0]), ptr<const char>(b[1]), u32(b[2]));
                },
                3, 4},
      /* 30 */ {[](CController& c, kword*) { return c.dmi_enable_writing_access_to_disk(); }, 0, 1},
      /* 31 */ {[](CController& c, kword*) { return c.dmi_disable_writing_access_to_disk(); }, 0, 1},
      /* 32 */ {[](CController& c, kword*) { return c.dmi_reset_cache(); }, 0, 1},
      /* 33 */ {[](CController& c, kword*) { return c.dmi_enable_writing_access_to_dm_dir(); }, 0, 1},
      /* 34 */ {[](CController& c, kword*) { return c.dmi_disable_writing_access_to_dm_dir(); }, 0, 1},
      /* 35 */ {[](CController& c, kword* b) { return c.dmi_clean_directory(ptr<const char>(b[0])); }, 1, 2},
      /* 36 */ {[](CController& c, kword* b) { return c.dmi_max_nbr_records(tableId(b[0]), ptr<std::uint32_t>(b[1])); },
                2, 3},
      /* 37 */ {[](CController& c, kword* b) { return c.dmi_set_max_nbr_records(tableId(b[0]), u32(b[1])); }, 2, 3},
      /* 38 */ {[](CController& c, kword*) { return c.dmi_clean_reset_safe_area(); }, 0, 1},
      /* 39 */ {[](CController& c, kword* b) {
                  return c.dmi_rename_table(ptr<const char>(b[0]), ptr<const char>(b[1]));
                },
                2, 3},
      /* 40 */ {[](CController& c, kword*) { return c.dmi_clear_resetsafe(); }, noResult, 0},
      /* 41 */ {[](CController& c, kword*) {
                  c.dmi_shutdown();
                  return DM_OK;
                },
                noResult, 0},
      /* 42 */ {[](CController& c, kword* b) {
                  // Kind 42 dereferences its block pointers, so the three flags and the table id
                  // are passed as the values they hold when the request is served.
                  return c.dmi_class_schema(*ptr<d_ClassDescription>(b[0]), *ptr<bool>(b[1]), *ptr<bool>(b[2]),
                                            *ptr<T_TableId>(b[3]));
                },
                4, 5},
      /* 43 */ {[](CController& c, kword* b) {
                  return c.dmi_create_class(*ptr<d_ClassDescription>(b[0]), ptr<T_TableId>(b[1]));
                },
                2, 3},
      /* 44 */ {[](CController& c, kword* b) { return c.dmi_delete_class(ptr<const char>(b[0])); }, 1, 2},
      /* 45 */ {[](CController& c, kword* b) {
                  return c.dmi_get_first_next_record(flag(b[0]), *ptr<T_RecordId>(b[1]), ptr<void>(b[2]));
                },
                3, 4},
      /* 46 */ {[](CController& c, kword* b) { return c.dmi_new_object(tableId(b[0]), ptr<T_RecordId>(b[1])); }, 2, 3},
      /* 47 */ {[](CController& c, kword* b) {
                  const unsigned char* f = flagBytes(b);
                  // The flag bytes are passed out of their memory order: byte 1, then byte 2, then
                  // byte 0.
                  c.dmi_database_clean_reset(f[1] != 0, f[2] != 0, f[0] != 0);
                  return DM_OK;
                },
                noResult, 2},
  };
  constexpr kword count = sizeof kinds / sizeof kinds[0];
  // The lock kinds are kept even with a null call, because serveRequest sends them to serveLock
  // instead of calling them.
  const bool lockKind = kind == 18 || kind == 20;
  return kind < count && (kinds[kind].call != nullptr || lockKind) ? &kinds[kind] : nullptr;
}

// A nonzero answer from receive is skipped and the loop waits again; it never returns.
void CController::run() {
  for (;;) {
    T_xapi_msg msg{};
    if (receive(0, 0, &msg) == 0) serveRequest(msg);
  }
}

void CController::serveRequest(T_xapi_msg& msg) {
  kword words[4];
  // Only the first four words of the message are read: kind, an unread word, block address and
  // sender task id.
  std::memcpy(words, &msg, sizeof words);
  const kword kind = words[0] - kindBase;
  // The guard keeps words below kindBase from being looked up, since subtracting kindBase from
  // them gives no valid kind.
  const RequestKind* request = words[0] >= kindBase ? requestKind(kind) : nullptr;
  if (request == nullptr) {
    // An unknown message is reported with all four words, and no event goes back, so its sender
    // receives no answer.
    const std::string text = "Unknown message received=" + std::to_string(words[0]) + "," + std::to_string(words[1]) +
                             "," + std::to_string(words[2]) + "," + std::to_string(words[3]);
    CError::NRecError(DM_ERR_RESOURCE, text.c_str(), loopSource, __LINE__);
    return;
  }
  kword* block = ptr<kword>(words[2]);
  T_DMresult result = DM_OK;
  if (kind == 18 || kind == 20) {
    // When the lock can be neither granted nor given up, the same message is queued again after
    // one tick and nothing is written to the block, so the sender keeps waiting.
    if (!serveLock(kind, block, result)) {
      xtm_wkafter(1);  // the clock stands still while a task runs
      send(&msg);
      return;
    }
  } else {
    result = request->call(*this, block);
  }
  // The result is written into the caller's result word. A failure is also reported with the low
  // 16 bits of the message word.
  if (request->resultAt != noResult) {
    *ptr<T_DMresult>(block[request->resultAt]) = result;
    if (result != DM_OK) reportError(static_cast<std::uint16_t>(words[0]), static_cast<int>(result));
  }
  // The event is sent for every served kind, including kinds without a result word. Word 3 gives
  // the task and the block gives the mask.
  xev_send(u32(words[3]), u32(block[request->eventAt]));
}

// Kind 18: table id, maximum wait, start time; kind 20: maximum wait, start
// time. False: the request waits and is sent again.
bool CController::serveLock(kword kind, const kword* block, T_DMresult& result) {
  const bool tableLock = kind == 18;
  const std::uint32_t maxWait = u32(block[tableLock ? 1 : 0]);
  const std::uint32_t start = u32(block[tableLock ? 2 : 1]);
  // A table lock is granted only while no global lock is held and dmi_table_lock accepts it.
  if (tableLock && !globalLock_m && dmi_table_lock(tableId(block[0]))) {
    ++nbrTableLocks_m;
    result = DM_OK;
    return true;
  }
  // The global lock is granted only when no table lock and no global lock is held.
  if (!tableLock && nbrTableLocks_m == 0 && !globalLock_m) {
    globalLock_m = true;
    result = DM_OK;
    return true;
  }
  const bool expired = xtm_elapse(start) > maxWait;
  // The two kinds read a zero wait in opposite ways. A table lock with maxWait 0 gives up at once.
  // A global lock with maxWait 0 never expires and is retried. Example: maxWait 50 with 51 elapsed
  // gives up either kind.
  const bool givesUp = tableLock ? expired || maxWait == 0 : expired && maxWait != 0;
  // The timeout is stored even when the request will be retried; serveRequest only uses it when
  // givesUp is true.
  result = DM_ERR_LOCK_TIMEOUT;
  return givesUp;
}
