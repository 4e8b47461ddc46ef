// The record classes of the user-port tables: "UPSL_UP" (and its 3.4 name
// "UP_UPSL33V") in each release layout, "upTCATable", "SLUpTbl" and
// "upLITable". Releases that keep the fields reuse a list under their own
// class. The accessors follow the names the rules use (vdscp for "PtDscp",
// vp for "PtPbit", meterMod for "meter", isdnCodec for "isdnCdc").
#ifndef KELDO_RULES_UPSL_UPSLRECORDS_H
#define KELDO_RULES_UPSL_UPSLRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

constexpr std::uint32_t upslMaxPorts = 5000;

// A user port as release 3.4 stores it.
#define UPSL_UP34_FIELDS(X)                  \
  X(UL, portId, "portId", 4, false, 0)       \
  X(US, v5Addr, "v5Addr", 2, false, 0)       \
  X(UC, v5ItfNr, "v5ItfNr", 1, false, 0)     \
  X(UC, adSt, "adSt", 1, false, 0)           \
  X(US, upType, "upType", 2, false, 0)       \
  X(UL, ipAddr, "ipAddr", 4, false, 0)       \
  X(US, udpPort, "udpPort", 2, false, 0)     \
  X(UC, electCh, "electCh", 1, false, 0)     \
  X(UC, l1Act, "l1Act", 1, false, 0)         \
  X(UC, pktSw, "pktSw", 1, false, 0)         \
  X(UC, imp, "imp", 1, false, 0)             \
  X(CH, reserv1, "reserv1", 1, false, 0)     \
  X(CH, reserv2, "reserv2", 1, false, 0)

// From 3.6 on: the port's DSCP and priority bits.
#define UPSL_UP36_FIELDS(X)                  \
  UPSL_UP34_FIELDS(X)                        \
  X(CH, vdscp, "PtDscp", 1, false, 0)        \
  X(CH, vp, "PtPbit", 1, false, 0)

// 4.2 adds the caller-id mode, with its initial value 1.
#define UPSL_UP42_FIELDS(X)                  \
  UPSL_UP36_FIELDS(X)                        \
  X(US, clipMod, "clipMod", 2, true, 1)

// 4.3 adds metering, the directory number (17 characters, its setter of
// kind DNKIND) and the gains; the caller-id mode loses its initial value.
#define UPSL_UP43_BODY(X, DNKIND)            \
  UPSL_UP36_FIELDS(X)                        \
  X(US, clipMod, "clipMod", 2, false, 0)     \
  X(US, meterMod, "meter", 2, false, 0)      \
  X(DNKIND, DN, "DN", 17, false, "")         \
  X(SH, rxGain, "rxGain", 2, false, 0)       \
  X(SH, txGain, "txGain", 2, false, 0)
#define UPSL_UP43_FIELDS(X) UPSL_UP43_BODY(X, SF)

// 4.5 adds the ISDN codec; its DN setter keeps all 17 characters (SF), the
// one from 5.2 on 16 (S).
#define UPSL_UP45_BODY(X, DNKIND)            \
  UPSL_UP43_BODY(X, DNKIND)                  \
  X(UC, isdnCodec, "isdnCdc", 1, false, 0)
#define UPSL_UP45_FIELDS(X) UPSL_UP45_BODY(X, SF)

// 5.2 adds the service-attribute flag, initial value 1.
#define UPSL_UP52_FIELDS(X)                  \
  UPSL_UP45_BODY(X, S)                       \
  X(UC, svAtMgc, "svAtMgc", 1, true, 1)

// 5.7.01 adds a reserved text of 32 characters, initially empty.
#define UPSL_UP5701_FIELDS(X)                \
  UPSL_UP52_FIELDS(X)                        \
  X(SF, ReSrv, "ReSrv", 32, true, "")

#define UPSL_TCA50_FIELDS(X)                 \
  X(UL, portId, "portId", 4, false, 0)       \
  X(CH, tcaEn, "tcaEn", 1, false, 2)         \
  X(UC, lossThd, "lossThd", 1, false, 1)     \
  X(L, jittThd, "jittThd", 4, false, 60)     \
  X(L, dlyThd, "dlyThd", 4, false, 400)

#define UPSL_SLUP56_FIELDS(X)                \
  X(UL, portId, "portId", 4, false, 0)       \
  X(US, termId, "termId", 2, false, 0)       \
  X(UC, adminSt, "adminSt", 1, true, 1)      \
  X(SF, DN, "dirNum", 16, true, "")          \
  X(UC, svAtMgc, "svAtMgc", 1, true, 1)

#define UPSL_UPLI56_FIELDS(X)                \
  X(UL, portId, "portId", 4, false, 0)       \
  X(UC, LIState, "LIState", 1, true, 2)      \
  X(US, LIsPort, "LIsPort", 2, false, 0)     \
  X(UL, LIdIp, "LIdIp", 4, false, 0)         \
  X(US, LIdPort, "LIdPort", 2, false, 0)

KELDO_RECORD_CLASS(MigrUP_UPSL33VTbl34V, "UP_UPSL33V", upslMaxPorts, UPSL_UP34_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl35V, "UPSL_UP", upslMaxPorts, UPSL_UP34_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl36V, "UPSL_UP", upslMaxPorts, UPSL_UP36_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl40V, "UPSL_UP", upslMaxPorts, UPSL_UP36_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl42V, "UPSL_UP", upslMaxPorts, UPSL_UP42_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl43VFields, "UPSL_UP", upslMaxPorts, UPSL_UP43_FIELDS);
// The 4.3 layout's DN setter takes no text: it empties the field.
class MigrUPSL_UPTbl43V : public MigrUPSL_UPTbl43VFields {
 public:
  void set_DN() { MigrUPSL_UPTbl43VFields::set_DN(""); }
  KIT_DESCRIPTION(MigrUPSL_UPTbl43V, "UPSL_UP", upslMaxPorts, UPSL_UP43_FIELDS)
};
KELDO_RECORD_CLASS(MigrUPSL_UPTbl45V, "UPSL_UP", upslMaxPorts, UPSL_UP45_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl51V, "UPSL_UP", upslMaxPorts, UPSL_UP45_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl52V, "UPSL_UP", upslMaxPorts, UPSL_UP52_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl53V, "UPSL_UP", upslMaxPorts, UPSL_UP52_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_UPTbl5701V, "UPSL_UP", upslMaxPorts, UPSL_UP5701_FIELDS);
KELDO_RECORD_CLASS(MigrupTCATable50V, "upTCATable", upslMaxPorts, UPSL_TCA50_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_SLUpTbl56V, "SLUpTbl", 2500, UPSL_SLUP56_FIELDS);
KELDO_RECORD_CLASS(MigrUPSL_upLITbl56V, "upLITable", 50, UPSL_UPLI56_FIELDS);

// The classes, for tools and tests; published by upslClassList.
extern const KitClass* const upslRecordClasses[];
extern const std::size_t upslNbrRecordClasses;
KitClassList upslClassList();

#endif
