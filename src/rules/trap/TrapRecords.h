// The record classes of the trap-manager table "TrapMngr" (3.4 and 3.5,
// 4.0.10, 5.8) and of the trap interface-control table "trapItfCtlTbl" (6.0).
#ifndef KELDO_RULES_TRAP_TRAPRECORDS_H
#define KELDO_RULES_TRAP_TRAPRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

// At most 11 trap managers.
#define TRAP_MNGR_MAX 11

#define TRAP_MNGR35_FIELDS(X)               \
  X(UL, Addr, "Addr", 4, false, 0)          \
  X(US, Port, "Port", 2, false, 0)          \
  X(UC, Prio, "Prio", 1, false, 0)          \
  X(UC, Index, "Index", 1, false, 0)        \
  X(UL, Mask, "Mask", 4, false, 0)          \
  X(UL, WinMax, "WinMax", 4, false, 0)      \
  X(UL, WinTime, "WinTime", 4, false, 0)    \
  X(UL, MaxBuf, "MaxBuf", 4, false, 0)      \
  X(UL, Seconds, "Seconds", 4, false, 0)    \
  X(UL, AlSever, "AlSever", 4, false, 0)
// Release 4.0.10 adds the extension mask.
#define TRAP_MNGR4010_FIELDS(X) \
  TRAP_MNGR35_FIELDS(X)         \
  X(UL, ExtMask, "ExtMask", 4, false, 0)
// Release 5.8 adds a second one, stored as "ExtMsk2".
#define TRAP_MNGR58_FIELDS(X) \
  TRAP_MNGR4010_FIELDS(X)     \
  X(UL, ExtMask2, "ExtMsk2", 4, false, 0)

// The 3.4 layout is only read.
KELDO_RECORD_CLASS_SHAPED(MigrTrapMngrTbl34V, "TrapMngr", E_DM_DISK, TRAP_MNGR_MAX, TRAP_MNGR35_FIELDS, KIT_X_GETTERS,
                          KIT_ACTIVATE_EMPTY);
KELDO_RECORD_CLASS(MigrTrapMngrTbl35V, "TrapMngr", TRAP_MNGR_MAX, TRAP_MNGR35_FIELDS);
KELDO_RECORD_CLASS(MigrTrapMngrTbl4010V, "TrapMngr", TRAP_MNGR_MAX, TRAP_MNGR4010_FIELDS);
KELDO_RECORD_CLASS(MigrTrapMngrTbl58V, "TrapMngr", TRAP_MNGR_MAX, TRAP_MNGR58_FIELDS);

#define TRAP_ITF_CTL_FIELDS(X)              \
  X(US, slot, "slot", 2, false, 0)          \
  X(US, logical, "logical", 2, false, 0)    \
  X(UC, ifType, "ifType", 1, false, 0)      \
  X(UL, bitmap, "bitmap", 4, false, 0)
// Its accessors are named getSlot ... setBitmap.
#define TRAP_ITF_GET_slot getSlot
#define TRAP_ITF_SET_slot setSlot
#define TRAP_ITF_GET_logical getLogical
#define TRAP_ITF_SET_logical setLogical
#define TRAP_ITF_GET_ifType getIfType
#define TRAP_ITF_SET_ifType setIfType
#define TRAP_ITF_GET_bitmap getBitmap
#define TRAP_ITF_SET_bitmap setBitmap
#define TRAP_ITF_ACCESS(kind, m, name, len, init, def) \
  KIT_PICK(kind, _ACCESS)(kind, m, len, TRAP_ITF_GET_##m, TRAP_ITF_SET_##m)
// Maximum 0: the database's limit applies.
KELDO_RECORD_CLASS_SHAPED(MigrTrapItfCtrlTblR60, "trapItfCtlTbl", E_DM_DISK, 0, TRAP_ITF_CTL_FIELDS, TRAP_ITF_ACCESS,
                          KIT_ACTIVATE_EMPTY);

extern const KitClass* const trapRecordClasses[];
extern const std::size_t trapNbrRecordClasses;
KitClassList trapClassList();

#endif
