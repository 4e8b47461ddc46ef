// Registries that call registered functions when a table changes or is read,
// and when the database is suspended or resumed.
#ifndef KELDO_DATAMNGT_CORE_NOTIFY_H
#define KELDO_DATAMNGT_CORE_NOTIFY_H

#include <cstdint>

#include "datamngt/error/dm_types.h"

class Ostream;

enum T_DMevent : std::uint32_t {
  E_DM_RECORD_ADD = 0,
  E_DM_RECORD_DELETE = 1,
  E_DM_RECORD_CHANGE = 2,
  E_DM_TABLE_LAYOUT_CHANGE = 3,
  E_DM_TABLE_ADD = 4,
  E_DM_TABLE_DELETE = 5,
  E_DM_RECORD_GET_FIRST = 6,
  E_DM_RECORD_GET_NEXT = 7,
  E_DM_RECORD_GET = 8,
  E_DM_READ_RECORDS = 9
};

typedef void (*T_DMnotifyCallback)(T_DMevent event, T_TableId tableId, T_RecordId recordId, std::uint32_t userParm);
typedef void (*T_DMsuspendCallback)(std::uint32_t userParm);

constexpr unsigned DM_MAX_NOTIFY_REG = 10;

class CNotifyTable {
 public:
  // False when 10 registrations exist. Table 0xFFFF: every table.
  [[nodiscard]] bool attach(T_TableId tableId, T_DMnotifyCallback callback, std::uint32_t userParm);
  // Removes the first registration of that table or of every table.
  [[nodiscard]] bool dettach(T_TableId tableId);
  void check(T_DMevent event, T_TableId tableId, T_RecordId recordId);
  void callBackFunction(T_DMevent event, T_TableId tableId, T_RecordId recordId);
  [[nodiscard]] std::uint32_t size() const { return nbrNotifReg_m; }

  friend Ostream& operator<<(Ostream& stream, const CNotifyTable& table);

 private:
  struct T_Registration {
    T_TableId tableId;
    T_DMnotifyCallback callBackFunction;
    std::uint32_t userParm;
  };

  T_Registration notificationRecord_m[DM_MAX_NOTIFY_REG] = {};
  std::uint32_t nbrNotifReg_m = 0;
};

// The suspend and resume registries serialise themselves with an XAPI
// semaphore "SEMA", made by the constructor: objects of them exist only once
// XAPI does.
class CNotifySuspendResume {
 public:
  CNotifySuspendResume();
  CNotifySuspendResume(const CNotifySuspendResume&) = delete;
  CNotifySuspendResume& operator=(const CNotifySuspendResume&) = delete;
  virtual ~CNotifySuspendResume();

  [[nodiscard]] bool attach(T_DMsuspendCallback callback, std::uint32_t userParm);
  void check();
  [[nodiscard]] std::uint32_t size() const { return nbrNotifReg_m; }

  friend Ostream& operator<<(Ostream& stream, const CNotifySuspendResume& table);

 private:
  struct T_Registration {
    T_DMsuspendCallback callBackFunction;
    std::uint32_t userParm;
  };

  std::uint32_t semaphoreId_m = 0;
  T_Registration notificationRecord_m[DM_MAX_NOTIFY_REG] = {};
  std::uint32_t nbrNotifReg_m = 0;
};

class CNotifySuspend : public CNotifySuspendResume {};
class CNotifyResume : public CNotifySuspendResume {};

#endif
