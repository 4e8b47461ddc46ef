// The engine's call pattern: its mutexes with the write-lock hold
// statistics, the helpers every operation shares, the advisory locks, and
// suspend, resume and shutdown.
#include <cstdio>
#include <string>

#include "datamngt/core/Cache.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/common/host_standins.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_sem.h"
#include "platform/xapi/xapi_time.h"

namespace {

// Wraps the engine's read and write mutexes and records, across the whole process, the longest
// time between writeLock and writeUnlock together with the call stack captured when that hold
// ended. Also holds the helpers every operation shares: table lookup that reports a missing table
// as persistence loss, write-permission checks, the cache flush and trace filtering. A table lock
// is refused while the global lock is held, and the global lock is refused while any table lock is
// counted. dm_suspend and dm_shutdown take the write mutex and keep it, and only dm_resume
// releases it, so resume must follow either of them.
const char callSource[] = "src/DATAMNGT/sources/core/Controller";
constexpr int callStackDepth = 30;
constexpr int callStackSkip = 5;
constexpr int callStackChunk = 5;

// The longest "SEMw" hold of the process: its start, its length in
// milliseconds and the return addresses seen at its end.
std::uint32_t prevTime = 0;
std::uint32_t maxDiffTime = 0;
std::uintptr_t ip_reg[callStackDepth] = {};

}  // namespace

void CController::readLock() { xsm_p_mutex(readMutexId_m, 0, 0); }

void CController::readUnlock() { xsm_v_mutex(readMutexId_m); }

void CController::writeLock() {
  xsm_p_mutex(writeMutexId_m, 0, 0);
  // The start is taken after the mutex is granted, so time spent waiting for it is not counted;
  // prevTime is one value for the process, not one per controller.
  prevTime = xtm_gettime();
}

void CController::writeUnlock() {
  // The hold is measured before the mutex is released, and only a strictly longer hold replaces
  // the record and its stack.
  const std::uint32_t held = xtm_elapse(prevTime);
  if (held > maxDiffTime) {
    maxDiffTime = held;
    krnl_cpu_get_callstack(ip_reg, 1, callStackDepth);
  }
  xsm_v_mutex(writeMutexId_m);
}

std::uint32_t CController::getMaxWriteLockTime() { return maxDiffTime; }

// Prints all 30 slots, breaking the line after every eighth: after slots 8, 16 and 24, with the
// last 6 ended by the final endl. Clearing zeroes only the length and keeps the old stack until a
// longer hold replaces it.
void CController::printMaxWriteLockInfo(Ostream& os, bool clearDiff) {
  constexpr int perLine = 8;
  os << setfill('0') << "Max writelock msec : 0x" << hex << static_cast<unsigned long>(maxDiffTime) << ", IP stack"
     << endl;
  for (int i = 0; i < callStackDepth; ++i) {
    os << "0x" << reinterpret_cast<const void*>(ip_reg[i]) << " ";
    if ((i + 1) % perLine == 0) {
      os << endl;
    } else {
      os << " ";
    }
  }
  os << endl << dec << setfill(' ');
  if (clearDiff) maxDiffTime = 0;
}

CTable* CController::tableOrLoss(T_TableId tableId, const char* text, int line) {
  CTable* table = tableContainer_m[tableId];
  if (table == nullptr)
    CPersloss::dmPelo((text + dm_hex(tableId)).c_str(), callSource, line, C_FREE_TABLE, 0xFFFF);
  return table;
}

// The table is nulled first, so every failure leaves it null; an unknown name and a known id
// without a table both give DM_ERR_TABLE_NOT_EXIST, but only the second reports a persistence
// loss.
T_DMresult CController::tableByName(const char* name, const char* text, CTable*& table, T_TableId& tableId,
                                    int line) {
  table = nullptr;
  if (!tableContainer_m.tableIdent(name, tableId)) return DM_ERR_TABLE_NOT_EXIST;
  table = tableOrLoss(tableId, text, line);
  return table != nullptr ? DM_OK : DM_ERR_TABLE_NOT_EXIST;
}

// Records a resource error when writing is disabled for the table's persistency level, then gives
// the same verdict to the caller.
bool CController::writeAllowed(const CTable& table, const char* text, int line) {
  noteWriteWhileDisabled(table, text, line);
  return disk_m.isWriteAccessAllowed(table.getPersistencyLevel());
}

void CController::noteWriteWhileDisabled(const CTable& table, const char* text, int line) {
  if (!disk_m.isWriteAccessAllowed(table.getPersistencyLevel()))
    CError::RecError(DM_ERR_RESOURCE, (std::string(text) + table.getTableName()).c_str(), callSource, line);
}

void CController::flushAll() {
  if (dmCacheP_m == nullptr) udro_precondition_failed("dmCacheP_m", callSource, __LINE__);
  dmCacheP_m->moveToDisk(C_FREE_TABLE);
}

void CController::trace(T_TableId tableId, CTraceLog::Type type, const char* text) const {
  if (CTraceLog::match(tableId) && CTraceLog::wants(type)) CTraceLog::log(text, type);
}

void CController::traceName(const char* name, CTraceLog::Type type, const char* text) const {
  if (CTraceLog::matchTableName(name) && CTraceLog::wants(type)) CTraceLog::log(text, type);
}

// The host's capture fills nothing, so this writes "Call Stack :" alone.
void CController::printCallStack() const {
  std::uintptr_t ip[callStackDepth] = {};
  krnl_cpu_get_callstack(ip, callStackSkip, callStackDepth);
  std::string text = "Call Stack :";
  for (int i = 0; i < callStackDepth && ip[i] != 0; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "ip[%d] = %lx", i, static_cast<unsigned long>(ip[i]));
    text += std::string("\n\r") + line;
    // The first batch holds ip[0] to ip[5] and each later batch five more; with 12 addresses, logs
    // go out at i=5, at i=10 and then for ip[11] at the end.
    if (i != 0 && i % callStackChunk == 0) {
      CTraceLog::log(text.c_str(), CTraceLog::writeinfo);
      text.clear();
    }
  }
  CTraceLog::log(text.c_str(), CTraceLog::writeinfo);
}

// Logs only when the trace filter matches table id 0, but counts every error.
void CController::reportError(std::uint16_t msgid, int error_code) {
  if (CTraceLog::match(0))
    CTraceLog::log(("A dm interface function (msgid==" + std::to_string(msgid) + ") has returned an error : " +
                    std::to_string(error_code) + DM_ENDL)
                       .c_str(),
                   CTraceLog::readinfo);
  ++errorCount_m;
}

// Tries first, sleeps a millisecond between tries and gives up once the
// elapsed time measured after a sleep reaches the wait.
template <typename Grant>
T_DMresult CController::pollLock(std::uint32_t maxWaitTime, Grant grant) {
  const std::uint32_t start = xtm_gettime();
  bool expired = false;
  for (;;) {
    if (grant()) return DM_OK;
    // A zero wait means a single try with no sleep.
    if (expired || maxWaitTime == 0) return DM_ERR_LOCK_TIMEOUT;
    xtm_wkafter(1);
    expired = xtm_elapse(start) >= maxWaitTime;
  }
}

// The poll, with its sleeps, runs inside asReader; a grant counts into nbrTableLocks_m, which
// dm_lock needs to be zero.
T_DMresult CController::dm_table_lock(T_TableId tableId, std::uint32_t maxWaitTime) {
  return asReader([&] {
    return pollLock(maxWaitTime, [&] {
      if (globalLock_m || !dmi_table_lock(tableId)) return false;
      ++nbrTableLocks_m;
      return true;
    });
  });
}

// Does not poll: a table that is missing or already unlocked gives DM_ERR_ALREADY_UNLOCKED and
// leaves the count unchanged.
T_DMresult CController::dm_table_unlock(T_TableId tableId) {
  return asReader([&] {
    if (!dmi_table_unlock(tableId)) return DM_ERR_ALREADY_UNLOCKED;
    --nbrTableLocks_m;
    return DM_OK;
  });
}

// Waits until every table lock is released; a second dm_lock before dm_unlock can only time out.
T_DMresult CController::dm_lock(std::uint32_t maxWaitTime) {
  return asReader([&] {
    return pollLock(maxWaitTime, [&] {
      if (nbrTableLocks_m != 0 || globalLock_m) return false;
      globalLock_m = true;
      return true;
    });
  });
}

T_DMresult CController::dm_unlock() {
  return asReader([&] {
    if (!globalLock_m) return DM_ERR_ALREADY_UNLOCKED;
    globalLock_m = false;
    return DM_OK;
  });
}

// A missing table is reported and refused, so dm_table_lock keeps polling it until the wait runs
// out.
bool CController::dmi_table_lock(T_TableId tableId) {
  CTable* table = tableContainer_m[tableId];
  if (table == nullptr) {
    CPersloss::dmPelo(("Table lock:tableId=0x" + dm_hex(tableId) + " does not exist").c_str(), callSource, __LINE__,
                      C_FREE_TABLE, 0xFFFF);
    return false;
  }
  if (table->isLocked()) return false;
  table->setLock();
  trace(tableId, CTraceLog::readinfo, [&] { return std::string("table lock for ") + table->getTableName(); });
  return true;
}

bool CController::dmi_table_unlock(T_TableId tableId) {
  CTable* table = tableContainer_m[tableId];
  if (table == nullptr) {
    CPersloss::dmPelo(("Table unlock:tableId=0x" + dm_hex(tableId) + " does not exist.").c_str(), callSource,
                      __LINE__, C_FREE_TABLE, 0xFFFF);
    return false;
  }
  if (!table->isLocked()) return false;
  table->resetLock();
  trace(tableId, CTraceLog::readinfo, [&] { return std::string("table unlock for ") + table->getTableName(); });
  return true;
}

// The shutdown flag is set before the write mutex is taken; the flush then runs under the mutex,
// which stays held until dm_resume.
void CController::dm_shutdown() {
  requireInit();
  isShutdown_m = true;
  writeLock();
  dmi_shutdown();
}

void CController::dmi_shutdown() {
  trace(0, CTraceLog::writeinfo, "Function shutdown called");
  flushAll();
}

void CController::dm_suspend() {
  requireInit();
  writeLock();
}

// The writeUnlock here measures the whole suspension, so a long suspend becomes the recorded
// maximum write-lock hold.
void CController::dm_resume() {
  requireInit();
  isShutdown_m = false;
  writeUnlock();
}
