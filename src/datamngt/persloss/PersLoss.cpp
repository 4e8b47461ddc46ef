/*
 * Runs the host persistency-loss service as one PersLoss object, created on first use inside a
 * single XAPI block, and reaches it through the Pelo accessors and a set of flat functions. pelo,
 * raisePeloAlarmWithoutReset and dmPelo all end in report, which formats table id, record id and
 * reason into one non-recoverable error report; they differ only in the line value they pass. The
 * flat functions fetch the instance through serviceOrAssert and skip the call when it is missing.
 * PeloRSM and PeloAlarmInfo keep the node's state record, with their own status rules and
 * allocators.
 */
#include "datamngt/persloss/PersLoss.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"

PersLoss* PersLoss::instance_m = nullptr;
PersLoss::T_ObjectIdSplit PersLoss::objectIdSplit_m = nullptr;
void* PersLoss::ptrPeloMemoryBlock_m = nullptr;
// Exactly one PersLoss fits, because the block that operator new takes has the class's size.
std::size_t PersLoss::totalMemSizeAllocated_m = sizeof(PersLoss);
std::size_t PersLoss::memAllocatedSize_m = 0;
std::uint32_t PersLoss::maxTimeToWatch_m = 600000;

PeloRSM SstPelo;

namespace {

const char serviceSource[] = "src/PERSLOSS/sources/PersLoss";
// The error code carried by every report.
constexpr std::uint32_t PELO_ERROR = 0x10004;
constexpr int dmPeloLine = 932;
constexpr int peloLine = 689;
constexpr int alarmLine = 777;
// Handed to setUdroSysStatusClearBitmap, which in this variant reads neither argument and returns
// noError.
constexpr std::uint32_t clearMaskSwMgnt = 6;
constexpr std::uint32_t clearMaskFlat = 14;

T_InvalidDbCallback invalidDbCallback = nullptr;

// Lower-case hex with no prefix, so 0xFFFF gives "ffff"; 12 bytes hold the 8 digits of any 32-bit
// value and the terminator.
std::string hexText(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

PersLoss* serviceOrAssert() {
  PersLoss* service = PersLoss::getInstance();
  // The platform assertion comes first; the caller still gets the null and must check it.
  if (service == nullptr) UdroAssert("persloss", serviceSource, __LINE__);
  return service;
}

}  // namespace

void PeloAlarmInfo::setInfo(const char* info) {
  // At most 99 characters are copied, so info_m always ends in a terminator.
  const std::size_t n = strnlen(info, sizeof info_m - 1);
  std::memcpy(info_m, info, n);
  info_m[n] = '\0';
}

void* PeloAlarmInfo::operator new(std::size_t size) noexcept {
  void* block = nullptr;
  // Null when xm_alloc returns a nonzero code.
  return xm_alloc("PELO_ALRMINFO", XM_TYPE_APPL, size, &block) == 0 ? block : nullptr;
}

void PeloAlarmInfo::operator delete(void* block) noexcept {
  if (block != nullptr) xm_dealloc(block);
}

void PeloRSM::clear() {
  resetCounter_m = 0;
  peloActive_m = false;
  status_m = peloNoPelo;
}

// Bits 2 and 4 match peloFull and peloPartial, and the middle argument is not read. When setting,
// a full loss always wins and a partial one never lowers a full status. When clearing, the status
// goes back to peloNoPelo only if the bit matches the current status. With status peloFull, a set
// with 4 keeps peloFull, a clear with 4 keeps it too, and a clear with 6 gives peloNoPelo.
void PeloRSM::setClearStatusFromStatusBitmap(std::uint32_t bitmap, bool, bool set) {
  const bool full = (bitmap & 2u) != 0;
  const bool partial = (bitmap & 4u) != 0;
  if (set) {
    if (full) {
      status_m = peloFull;
    } else if (partial && status_m != peloFull) {
      status_m = peloPartial;
    }
  } else if ((full && status_m == peloFull) || (partial && status_m == peloPartial)) {
    status_m = peloNoPelo;
  }
}

// A noexcept allocator that returns null makes a new-expression yield null without running the
// constructor, so new never creates a PeloRSM here.
void* PeloRSM::operator new(std::size_t) noexcept { return nullptr; }

Ostream& operator<<(Ostream& stream, const PeloRSM& rsm) {
  stream << "resetCounter value: " << static_cast<unsigned long>(rsm.resetCounter_m) << endl;
  stream << "peloActive status: " << static_cast<int>(rsm.peloActive_m) << endl;
  stream << "Pelo status: ";
  switch (rsm.status_m) {
    case PeloRSM::peloNoPelo: stream << "NO_PERSISTENT_LOSS "; break;
    case PeloRSM::peloFull: stream << "FULL_PERSISTENT_LOSS "; break;
    case PeloRSM::peloPartial: stream << "PARTIAL_PERSISTENT_LOSS "; break;
    // Any value outside the three named ones, peloNotAppropriate included.
    default: stream << "invalid value "; break;
  }
  return stream << endl;
}

PersLoss* PersLoss::getInstance() {
  // If creation fails, instance_m stays null and the next call tries again.
  if (instance_m == nullptr) instance_m = new PersLoss;
  if (instance_m == nullptr) UdroAssert("instance_m", serviceSource, __LINE__);
  return instance_m;
}

void* PersLoss::operator new(std::size_t size) noexcept {
  if (ptrPeloMemoryBlock_m == nullptr) {
    // xm_alloc's return code is not read; the pointer staying null is what shows a failure.
    xm_alloc("PELO_BKL", XM_TYPE_APPL, totalMemSizeAllocated_m, &ptrPeloMemoryBlock_m);
    if (ptrPeloMemoryBlock_m == nullptr) {
      UdroAssert("PersLoss::ptrPeloMemoryBlock_m != 0", serviceSource, __LINE__);
      return nullptr;
    }
  }
  // Since the block is exactly sizeof(PersLoss) long, the first object uses all of it and any
  // later request of nonzero size gets null.
  if (totalMemSizeAllocated_m - memAllocatedSize_m < size) return nullptr;
  void* piece = static_cast<char*>(ptrPeloMemoryBlock_m) + memAllocatedSize_m;
  memAllocatedSize_m += size;
  return piece;
}

void PersLoss::report(const char* reason, std::uint32_t tableId, std::uint32_t recordId, int line) {
  // Each part is followed by "\n\r"; table 0x12 and record 5 give "pelo: TableId: 12\n\rRecordId:
  // 5\n\rReason: ...".
  const std::string text = "pelo: TableId: " + hexText(tableId) + "\n\rRecordId: " + hexText(recordId) +
                           "\n\rReason: " + reason + "\n\r";
  err_report(PELO_ERROR, ERR_CLASS_NON_RECOV, "pelo", serviceSource, line, text.c_str(),
             static_cast<unsigned short>(text.size()));
}

void PersLoss::pelo(const char* reason, std::uint32_t objectId) {
  if (traceEnableFlag_m) {
    Ostream stream(trcHandlerDes_m);
    stream << "Pelo triggered. Reason: " << reason << "ObjectId : " << hex << static_cast<unsigned long>(objectId)
           << dec << endl;
  }
  // These defaults stand while no split hook is installed.
  std::uint32_t tableId = 0xFFFF;
  std::uint32_t recordIdx = objectId;
  // The hook overwrites both values through its reference parameters.
  if (objectIdSplit_m != nullptr) objectIdSplit_m(objectId, tableId, recordIdx);
  pelo(reason, tableId, recordIdx);
}

void PersLoss::pelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId) {
  report(reason, tableId, recordId, peloLine);
}

void PersLoss::raisePeloAlarmWithoutReset(const char* reason, std::uint32_t tableId, std::uint32_t recordId) {
  report(reason, tableId, recordId, alarmLine);
}

void PersLoss::dmPelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId, bool, bool, bool) {
  report(reason, tableId, recordId, dmPeloLine);
}

void PersLoss::clearUdroSysStatusBitmap() {
  if (traceEnableFlag_m) {
    Ostream stream(trcHandlerDes_m);
    stream << "clearUdroSysStatusBitmap triggered." << endl;
  }
  setUdroSysStatusClearBitmap(clearMaskSwMgnt, false);
}

bool PersLoss::registerCallbackForClrAlarm(T_ClrAlarmCallback funcPtr, void* parList, std::uint32_t mask) {
  // Once ten callbacks are stored, further ones are dropped; the result is true either way.
  if (cbNum_m < maxCallbacks) g_CallbackFuncForAlmClr[cbNum_m++] = T_ClrAlarmEntry{funcPtr, parList, mask};
  return true;
}

PeloNewItf* Pelo::getInstancePelo() { return PersLoss::getInstance(); }
PeloNewItfForDataMngt* Pelo::getInstancePeloForDataMngt() { return PersLoss::getInstance(); }
PeloItfForSnmp* Pelo::getInstancePeloForSnmpAgent() { return PersLoss::getInstance(); }
PeloItfForSwMgnt* Pelo::getInstancePeloForSwMgnt() { return PersLoss::getInstance(); }
PeloItfForZorvMgnt* Pelo::getInstancePeloForZorvMgnt() { return PersLoss::getInstance(); }

// Registers help and command with the debug link under the word "pelo".
PeloTraceAndDebug::PeloTraceAndDebug() { dbg_link("pelo", help, command); }

void PeloTraceAndDebug::help() {
  static const char* const lines[] = {"pelo",
                                      "dmpelo",
                                      "get_reset_counter",
                                      "set_reset_counter prm",
                                      "get_delete_level",
                                      "set_delete_level prm",
                                      "set_degrade_time",
                                      "get_udroSysStatus",
                                      "set_udroSysStatus val",
                                      "clear_udroSysStatus mask",
                                      "trace",
                                      "sst",
                                      "help"};
  for (const char* line : lines) dbg_printf("%s\r\n", line);
}

// Every command line is answered with 1 and nothing is done.
std::uint32_t PeloTraceAndDebug::command(char*, int*, char*) { return 1; }

void persloss_init() {
  if (PersLoss* service = serviceOrAssert()) service->initPelo(false);
}

void initPeloPersistentDataStorage() {
  if (PersLoss* service = serviceOrAssert()) service->initPeloPersistentDataStorage(true, false);
}

// The reset flag is not read, so every call takes the reset path.
void persloss_activate(T_PELO_AlarmInfo info, bool) { persloss_activate_normal(info, true); }

void persloss_activate_normal(T_PELO_AlarmInfo info, bool reset) {
  PersLoss* service = serviceOrAssert();
  if (service == nullptr) return;
  // Forces a terminator, because the caller's copy may fill all 100 bytes.
  info.info[sizeof info.info - 1] = '\0';
  // Both branches end in report and differ only in the line value passed.
  if (reset) {
    service->pelo(info.info, info.tableId, info.recordId);
  } else {
    service->raisePeloAlarmWithoutReset(info.info, info.tableId, info.recordId);
  }
}

void clearPerslossWithoutAlrmUpdate() {
  if (PersLoss* service = serviceOrAssert()) service->setUdroSysStatusClearBitmap(clearMaskFlat, false);
}

// Only makes sure the instance exists.
void persloss_init_sysBitmap() { serviceOrAssert(); }

void pelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId) {
  if (PersLoss* service = serviceOrAssert()) service->pelo(reason, tableId, recordId);
}

void dmPelo(const char* reason, std::uint32_t tableId, std::uint32_t recordId, bool deleteRsTables,
            bool deleteDmTables, bool deleteDmProtTables) {
  if (PersLoss* service = serviceOrAssert())
    service->dmPelo(reason, tableId, recordId, deleteRsTables, deleteDmTables, deleteDmProtTables);
}

T_bool wasPeloActive() {
  PersLoss* service = serviceOrAssert();
  // 1 only when the instance exists and recorded an active loss during init.
  return service != nullptr && service->wasPeloActive() ? 1 : 0;
}

void registerForInvalidDBCallBack(T_InvalidDbCallback callback) {
  serviceOrAssert();
  // The instance is fetched first; the callback is then kept in the file-local pointer.
  invalidDbCallback = callback;
}

// The mode is not read; the call only makes sure the instance exists.
void setRestoreMode(bool) { serviceOrAssert(); }
