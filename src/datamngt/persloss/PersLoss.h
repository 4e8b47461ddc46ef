// The persistency-loss service, host variant: it keeps no reset counters and
// raises no alarm; every loss becomes one non-recoverable report (0x10004,
// user "pelo") that ends the run. The status-bitmap, state-record and debug
// interfaces of the node's service are kept; nothing in this system uses them.
#ifndef KELDO_DATAMNGT_PERSLOSS_PERSLOSS_H
#define KELDO_DATAMNGT_PERSLOSS_PERSLOSS_H

#include <cstddef>
#include <cstdint>

#include "platform/xapi/xapi_codes.h"

class Ostream;

enum SNMP_ERROR { noError = 0, EndOfTable = 19, snmpErrorMask = 31 };

class PeloNewItf {
 public:
  // The loss of one object, named by its record id.
  virtual void pelo(const char* reason, std::uint32_t objectId) = 0;
  virtual void pelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId) = 0;
  virtual void raisePeloAlarmWithoutReset(const char* reason, std::uint32_t tableId, std::uint32_t recordId) = 0;
  virtual ~PeloNewItf() = default;
};

class PeloNewItfForDataMngt {
 public:
  virtual void initPelo(bool clearResetSafe) = 0;
  virtual void initPeloPersistentDataStorage(bool raisePeloAlarm, bool clearResetSafe) = 0;
  virtual void dmPelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId, bool deleteRsTables,
                      bool deleteDmTables, bool deleteDmProtTables) = 0;
  virtual void raisePeloAlarmWithoutReset(const char* reason, std::uint32_t tableId, std::uint32_t recordId) = 0;
  virtual bool wasPeloActive() = 0;
  virtual ~PeloNewItfForDataMngt() = default;
};

class PeloItfForSnmp {
 public:
  virtual SNMP_ERROR getUdroSysStatusBitmap(std::uint32_t* bitmap) = 0;
  virtual SNMP_ERROR setUdroSysStatusSetBitmap(std::uint32_t mask) = 0;
  virtual SNMP_ERROR setUdroSysStatusClearBitmap(std::uint32_t mask, bool alarmOn) = 0;
  virtual ~PeloItfForSnmp() = default;
};

class PeloItfForSwMgnt {
 public:
  virtual void clearUdroSysStatusBitmap() = 0;
  virtual ~PeloItfForSwMgnt() = default;
};

class PeloItfForZorvMgnt {
 public:
  virtual void setTovrConfLoss() = 0;
  virtual ~PeloItfForZorvMgnt() = default;
};

// The text a loss report carries, at most 99 characters, with the ids.
class PeloAlarmInfo {
 public:
  void setInfo(const char* info);
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  std::uint32_t tableId_m = 0;
  std::uint32_t recordId_m = 0;
  char info_m[100] = {};
};

struct T_PELO_AlarmInfo {
  std::uint8_t status;
  std::uint16_t tableId;
  std::uint32_t recordId;
  char info[100];
};

// The service's state as the node keeps it in reset-safe memory.
class PeloRSM {
 public:
  enum peloId : std::uint32_t { peloNoPelo = 1, peloFull = 2, peloPartial = 4, peloNotAppropriate = 0xFFFF };

  void clear();
  void setClearStatusFromStatusBitmap(std::uint32_t bitmap, bool alarmOn, bool set);
  // No reset-safe memory on the host.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void*) noexcept {}

  bool dummy_m = false;
  std::uint32_t resetCounter_m = 0;
  bool peloActive_m = false;
  peloId status_m = peloNoPelo;
  PeloAlarmInfo peloInfo_m;
};
Ostream& operator<<(Ostream& stream, const PeloRSM& rsm);

// The process-wide self-test record.
extern PeloRSM SstPelo;

class PersLoss : public PeloNewItf,
                 public PeloNewItfForDataMngt,
                 public PeloItfForSnmp,
                 public PeloItfForSwMgnt,
                 public PeloItfForZorvMgnt {
 public:
  typedef void (*T_ClrAlarmCallback)(void* parList);

  // Created on first use; a missing instance is a platform assertion.
  static PersLoss* getInstance();
  // How an object id splits into table id and record index: the database's
  // packing, installed by its object interface (until then, no table and the
  // id itself).
  typedef void (*T_ObjectIdSplit)(std::uint32_t objectId, std::uint32_t& tableId, std::uint32_t& recordIdx);
  static void setObjectIdSplit(T_ObjectIdSplit split) { objectIdSplit_m = split; }
  // One block "PELO_BKL" of XAPI memory, taken once, handed out in pieces.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void*) noexcept {}

  // Its table and record index come from the hook the database installs.
  void pelo(const char* reason, std::uint32_t objectId) override;
  void pelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId) override;
  void raisePeloAlarmWithoutReset(const char* reason, std::uint32_t tableId, std::uint32_t recordId) override;
  ~PersLoss() override = default;
  void initPelo(bool) override {}
  void initPeloPersistentDataStorage(bool, bool) override {}
  void dmPelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId, bool deleteRsTables,
              bool deleteDmTables, bool deleteDmProtTables) override;
  bool wasPeloActive() override { return peloActiveDuringInit_m; }
  SNMP_ERROR getUdroSysStatusBitmap(std::uint32_t*) override { return noError; }
  SNMP_ERROR setUdroSysStatusSetBitmap(std::uint32_t) override { return noError; }
  void setTovrConfLoss() override {}
  SNMP_ERROR setUdroSysStatusClearBitmap(std::uint32_t, bool) override { return noError; }
  void clearUdroSysStatusBitmap() override;

  void setMurbConfLoss() {}
  void resetResetCounterWrapper() {}
  bool registerCallbackForClrAlarm(T_ClrAlarmCallback funcPtr, void* parList, std::uint32_t mask);
  bool isDataMngtRunning() { return true; }
  bool retrieveOrCreateUdroSysBitmapTable() { return true; }
  bool retrieveUdroSysBitmapFromDmProtTable() { return true; }
  bool toggleTrace() { return traceEnableFlag_m = !traceEnableFlag_m; }
  void setTraceHandlerId(std::uint32_t id) { trcHandlerDes_m = id; }

 private:
  struct T_ClrAlarmEntry {
    T_ClrAlarmCallback funcPtr;
    void* parList;
    std::uint32_t mask;
  };
  static constexpr unsigned maxCallbacks = 10;

  PersLoss() = default;
  void report(const char* reason, std::uint32_t tableId, std::uint32_t recordId, int line);

  // The node's state of the service; the host variant reads the unmarked
  // fields alone, the others stay so that the block "PELO_BKL", of the class's
  // size, is as large as the node's.
  [[maybe_unused]] std::uint32_t degradeTime_m = 0;
  [[maybe_unused]] std::uint32_t deleteLevel_m = 2;
  [[maybe_unused]] PeloRSM* udroSysStatusTable_m = nullptr;
  [[maybe_unused]] bool isDataMngtUp_m = false;
  std::uint32_t cbNum_m = 0;
  T_ClrAlarmEntry g_CallbackFuncForAlmClr[maxCallbacks] = {};
  [[maybe_unused]] void* peloPtr_m = nullptr;
  bool peloActiveDuringInit_m = false;
  bool traceEnableFlag_m = false;
  std::uint32_t trcHandlerDes_m = 0;
  [[maybe_unused]] bool sstFlag_m = false;
  [[maybe_unused]] bool powerOn_m = false;
  [[maybe_unused]] bool reset_m = false;

  static PersLoss* instance_m;
  static T_ObjectIdSplit objectIdSplit_m;
  static void* ptrPeloMemoryBlock_m;
  static std::size_t totalMemSizeAllocated_m;
  static std::size_t memAllocatedSize_m;
  static std::uint32_t maxTimeToWatch_m;
};

// The singleton through each of its interfaces, created on first use.
class Pelo {
 public:
  static PeloNewItf* getInstancePelo();
  static PeloNewItfForDataMngt* getInstancePeloForDataMngt();
  static PeloItfForSnmp* getInstancePeloForSnmpAgent();
  static PeloItfForSwMgnt* getInstancePeloForSwMgnt();
  static PeloItfForZorvMgnt* getInstancePeloForZorvMgnt();
};

// The "pelo" debug command set; nothing constructs it in this system.
class PeloTraceAndDebug {
 public:
  PeloTraceAndDebug();
  static void help();
  static std::uint32_t command(char* line, int* index, char* cmdWord);
};

// The flat interface.
typedef void (*T_InvalidDbCallback)();
void persloss_init();
void initPeloPersistentDataStorage();
void persloss_activate(T_PELO_AlarmInfo info, bool reset);
void persloss_activate_normal(T_PELO_AlarmInfo info, bool reset);
void clearPerslossWithoutAlrmUpdate();
void persloss_init_sysBitmap();
void pelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId);
void dmPelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId, bool deleteRsTables,
            bool deleteDmTables, bool deleteDmProtTables);
T_bool wasPeloActive();
void registerForInvalidDBCallBack(T_InvalidDbCallback callback);
void setRestoreMode(bool on);

#endif
