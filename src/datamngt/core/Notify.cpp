/*
 * Holds two kinds of callback registry, each a fixed array of ten entries filled from the front.
 * CNotifyTable takes no lock: attach appends, dettach closes the gap, and check passes an event to
 * every entry for that table or for every table (C_FREE_TABLE). CNotifySuspendResume holds its
 * semaphore across attach and across check, so its callbacks run while the semaphore is held.
 */
#include "datamngt/core/Notify.h"

#include "datamngt/error/Error.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_sem.h"

namespace {

const char notifySource[] = "src/DATAMNGT/sources/core/Notify";

}  // namespace

bool CNotifyTable::attach(T_TableId tableId, T_DMnotifyCallback callback, std::uint32_t userParm) {
  if (nbrNotifReg_m >= DM_MAX_NOTIFY_REG) return false;
  // Duplicates are kept, so one callback registered twice is called twice.
  notificationRecord_m[nbrNotifReg_m++] = T_Registration{tableId, callback, userParm};
  return true;
}

bool CNotifyTable::dettach(T_TableId tableId) {
  for (std::uint32_t i = 0; i < nbrNotifReg_m; ++i) {
    const T_TableId id = notificationRecord_m[i].tableId;
    // An every-table entry matches any id, so it is removed instead if it comes before that
    // table's own entry.
    if (id != tableId && id != C_FREE_TABLE) continue;
    // Shifting keeps the remaining callbacks in registration order.
    for (std::uint32_t j = i + 1; j < nbrNotifReg_m; ++j) notificationRecord_m[j - 1] = notificationRecord_m[j];
    --nbrNotifReg_m;
    return true;
  }
  return false;
}

void CNotifyTable::check(T_DMevent event, T_TableId tableId, T_RecordId recordId) {
  if (nbrNotifReg_m != 0) callBackFunction(event, tableId, recordId);
}

void CNotifyTable::callBackFunction(T_DMevent event, T_TableId tableId, T_RecordId recordId) {
  for (std::uint32_t i = 0; i < nbrNotifReg_m; ++i) {
    const T_Registration& r = notificationRecord_m[i];
    if (r.tableId == C_FREE_TABLE || r.tableId == tableId) r.callBackFunction(event, tableId, recordId, r.userParm);
  }
}

Ostream& operator<<(Ostream& stream, const CNotifyTable& table) {
  stream << "nbrNotifReg = " << static_cast<unsigned long>(table.nbrNotifReg_m) << endl;
  for (std::uint32_t i = 0; i < table.nbrNotifReg_m; ++i) {
    // Every-table entries count in the total but are not listed.
    if (table.notificationRecord_m[i].tableId != C_FREE_TABLE)
      stream << "tableId = " << static_cast<unsigned long>(table.notificationRecord_m[i].tableId) << endl;
  }
  return stream;
}

CNotifySuspendResume::CNotifySuspendResume() {
  if (xsm_create("SEMA", 1, 0, &semaphoreId_m) != 0) {
    CError::Assert("sema_error==0", notifySource, __LINE__);
    // Zero marks that there is no semaphore, so the destructor deletes nothing.
    semaphoreId_m = 0;
  }
}

CNotifySuspendResume::~CNotifySuspendResume() {
  if (semaphoreId_m != 0) xsm_delete(semaphoreId_m);
}

bool CNotifySuspendResume::attach(T_DMsuspendCallback callback, std::uint32_t userParm) {
  xsm_p(semaphoreId_m, 0, 0);
  const bool added = nbrNotifReg_m < DM_MAX_NOTIFY_REG;
  if (added) notificationRecord_m[nbrNotifReg_m++] = T_Registration{callback, userParm};
  xsm_v(semaphoreId_m);
  return added;
}

void CNotifySuspendResume::check() {
  xsm_p(semaphoreId_m, 0, 0);
  for (std::uint32_t i = 0; i < nbrNotifReg_m; ++i)
    notificationRecord_m[i].callBackFunction(notificationRecord_m[i].userParm);
  xsm_v(semaphoreId_m);
}

Ostream& operator<<(Ostream& stream, const CNotifySuspendResume& table) {
  stream << "nbrNotifReg = " << static_cast<unsigned long>(table.nbrNotifReg_m) << endl;
  for (std::uint32_t i = 0; i < table.nbrNotifReg_m; ++i)
    stream << "callbackFunction = " << hex
           << reinterpret_cast<const void*>(table.notificationRecord_m[i].callBackFunction) << dec << endl;
  return stream;
}
