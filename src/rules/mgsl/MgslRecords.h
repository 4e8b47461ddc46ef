// The record classes of the media-gateway signalling tables, releases 3.3 to
// 5.5. Each field list is one layout; a later release that keeps "the same
// fields" reuses the list under its own class and table.
#ifndef KELDO_RULES_MGSL_MGSLRECORDS_H
#define KELDO_RULES_MGSL_MGSLRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

// The media-gateway interface record as release 3.3 stores it: the head,
// the user label (36 characters up to 4.0, 64 from 4.1 on), the tail.
#define MGSL_MGI_ADDR_FIELDS(X)              \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, peerMg, "peerMg", 4, false, 0)       \
  X(UL, MGCVLAN, "MGCVLAN", 4, false, 0)     \
  X(UL, SGId, "SGId", 4, false, 0)           \
  X(UL, MGIIP, "MGIIP", 4, false, 0)         \
  X(UL, priIP, "priIP", 4, false, 0)         \
  X(UL, secIP, "secIP", 4, false, 0)
#define MGSL_MGI_NET_FIELDS(X)               \
  X(UL, nextHop, "nextHop", 4, false, 0)     \
  X(UL, subnet, "subnet", 4, false, 0)
#define MGSL_MGI_PORT_FIELDS(X)              \
  X(US, MGIPort, "MGIPort", 2, false, 0)     \
  X(US, priPort, "priPort", 2, false, 0)     \
  X(US, secPort, "secPort", 2, false, 0)
#define MGSL_MGI_HEAD_FIELDS(X) \
  MGSL_MGI_ADDR_FIELDS(X)       \
  MGSL_MGI_NET_FIELDS(X)        \
  MGSL_MGI_PORT_FIELDS(X)
#define MGSL_MGI_TAIL_FIELDS(X)              \
  X(US, mgcType, "mgcType", 2, false, 0)     \
  X(UC, admst, "admst", 1, false, 0)         \
  X(UC, IPConf, "IPConf", 1, false, 0)       \
  X(UC, PRTConf, "PRTConf", 1, false, 0)     \
  X(UC, SRTConf, "SRTConf", 1, false, 0)
#define MGSL_MGI33_FIELDS(X)                 \
  MGSL_MGI_HEAD_FIELDS(X)                    \
  X(S, userLab, "userLab", 36, false, "")    \
  MGSL_MGI_TAIL_FIELDS(X)

// From release 3.4 on the record ends with the MEGACO extension flag.
#define MGSL_MGI34_FIELDS(X) \
  MGSL_MGI33_FIELDS(X)       \
  X(UC, MgcExt, "MgcExt", 1, false, 0)

#define MGSL_MGILIST34_FIELDS(X) X(UL, idMGI, "idMGI", 4, false, 0)

// The signalling-gateway interface record: the label (36 characters up to
// 4.0, 64 from 4.1 on) between the head and the tail.
#define MGSL_SGI_ADDR_FIELDS(X)              \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, SGIId, "SGIId", 4, false, 0)         \
  X(UL, SGIIP, "SGIIP", 4, false, 0)         \
  X(UL, priAIP, "priAIP", 4, false, 0)       \
  X(UL, secAIP, "secAIP", 4, false, 0)
#define MGSL_SGI_PORT_FIELDS(X)              \
  X(US, SGIPort, "SGIPort", 2, false, 0)     \
  X(US, priPort, "priPort", 2, false, 0)     \
  X(US, secPort, "secPort", 2, false, 0)
#define MGSL_SGI_HEAD_FIELDS(X) \
  MGSL_SGI_ADDR_FIELDS(X)       \
  MGSL_SGI_PORT_FIELDS(X)
#define MGSL_SGI_TAIL_FIELDS(X)              \
  X(UC, admst, "admst", 1, false, 0)         \
  X(UC, priConf, "PriConf", 1, false, 0)     \
  X(UC, secConf, "SecConf", 1, false, 0)
#define MGSL_SGI34_FIELDS(X)                 \
  MGSL_SGI_HEAD_FIELDS(X)                    \
  X(S, SGUlab, "SGUlab", 36, false, "")      \
  MGSL_SGI_TAIL_FIELDS(X)

// The MEGACO extension record; its four texts are of the setter kind K
// (S up to 3.7, SF from 4.0 on).
#define MGSL_MGIEXT_TIMER_FIELDS(X)          \
  X(UL, TMAX, "TMAX", 4, false, 0)           \
  X(UL, MNWDLY, "MNWDLY", 4, false, 0)       \
  X(UL, MAXRtr, "MAXRtr", 4, false, 0)       \
  X(UL, RdBtDly, "RdBtDly", 4, false, 0)     \
  X(UL, RlsDly, "RlsDly", 4, false, 0)
#define MGSL_MGIEXT_HEARTBEAT_FIELDS(X)      \
  X(UL, GRlsDly, "GRlsDly", 4, false, 0)     \
  X(UL, ActHbMd, "ActHbMd", 4, false, 0)     \
  X(UL, ActHbTm, "ActHbTm", 4, false, 0)     \
  X(UL, PsvHbMd, "PsvHbMd", 4, false, 0)     \
  X(UL, PsvHbTm, "PsvHbTm", 4, false, 0)     \
  X(UL, RTRMD, "RTRMD", 4, false, 0)         \
  X(UL, RTRTM, "RTRTM", 4, false, 0)
#define MGSL_MGIEXT_FIELDS(X, K)             \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, TmFmtTp, "TmFmtTp", 4, false, 0)     \
  X(K, PtFmtS, "PtFmtS", 48, false, "")      \
  X(K, IdFmtS, "IdFmtS", 48, false, "")      \
  X(K, IdSuf1, "IdSuf1", 8, false, "")       \
  X(K, IdSuf2, "IdSuf2", 8, false, "")       \
  MGSL_MGIEXT_TIMER_FIELDS(X)                \
  MGSL_MGIEXT_HEARTBEAT_FIELDS(X)
#define MGSL_MGIEXT34_FIELDS(X) MGSL_MGIEXT_FIELDS(X, S)

// From release 3.6 on the maximum waiting delay and the provisional
// response time follow.
#define MGSL_MGIEXT_DELAY_FIELDS(X)          \
  X(UL, MWDly, "MWDly", 4, false, 0)         \
  X(UL, PrvRSP, "PrvRSP", 4, false, 0)
#define MGSL_MGIEXT36_FIELDS(X) \
  MGSL_MGIEXT_FIELDS(X, S)      \
  MGSL_MGIEXT_DELAY_FIELDS(X)

// From release 3.7 on the event request and its list of 8 bytes follow.
#define MGSL_MGIEXT_EVENT_FIELDS(X)          \
  X(US, EvReqID, "EvReqID", 2, false, 0)     \
  X(SB, EvList, "EvList", 8, false, "")
#define MGSL_MGIEXT37_FIELDS(X) \
  MGSL_MGIEXT36_FIELDS(X)       \
  MGSL_MGIEXT_EVENT_FIELDS(X)
// The same fields; the text setters keep the full width.
#define MGSL_MGIEXT40_FIELDS(X) \
  MGSL_MGIEXT_FIELDS(X, SF)     \
  MGSL_MGIEXT_DELAY_FIELDS(X)   \
  MGSL_MGIEXT_EVENT_FIELDS(X)

// From release 3.6 on the media-gateway interface record ends with the DSCP
// and priority-bit values of sending and receiving.
#define MGSL_MGI_QOS_FIELDS(X)               \
  X(CH, MGSDscp, "MGSDscp", 1, false, 0)     \
  X(CH, MGSPbit, "MGSPbit", 1, false, 0)     \
  X(CH, MGRDscp, "MGRDscp", 1, false, 0)     \
  X(CH, MGRPbit, "MGRPbit", 1, false, 0)
#define MGSL_MGI36_FIELDS(X) \
  MGSL_MGI34_FIELDS(X)       \
  MGSL_MGI_QOS_FIELDS(X)
#define MGSL_MGI41_FIELDS(X)                 \
  MGSL_MGI_HEAD_FIELDS(X)                    \
  X(S, userLab, "userLab", 64, false, "")    \
  MGSL_MGI_TAIL_FIELDS(X)                    \
  X(UC, MgcExt, "MgcExt", 1, false, 0)       \
  MGSL_MGI_QOS_FIELDS(X)

#define MGSL_SGI41_FIELDS(X)                 \
  MGSL_SGI_HEAD_FIELDS(X)                    \
  X(S, SGUlab, "SGUlab", 64, false, "")      \
  MGSL_SGI_TAIL_FIELDS(X)

// From release 4.2 on the media-gateway interface record ends with the
// management type, the domain name, the service change reason and the
// profile name; the names are texts of the setter kind K (S at 4.2, SF from
// 4.3 on).
#define MGSL_MGI_MGM_WIDTH_FIELDS(X, K, nameLength, profileLength) \
  X(US, MGMType, "MGMType", 2, false, 0)                           \
  X(K, MGDName, "MGDName", nameLength, false, "")                  \
  X(US, MGSVCRF, "MGSVCRF", 2, false, 0)                           \
  X(K, MGPName, "MGPName", profileLength, false, "")
#define MGSL_MGI_MGM_FIELDS(X, K) MGSL_MGI_MGM_WIDTH_FIELDS(X, K, 255, 64)
#define MGSL_MGI42_FIELDS(X) \
  MGSL_MGI41_FIELDS(X)       \
  MGSL_MGI_MGM_FIELDS(X, S)

// Release 4.3 adds a third address, port and configuration flag; 4.4 keeps
// the layout.
#define MGSL_MGI43_FIELDS(X)                 \
  MGSL_MGI_ADDR_FIELDS(X)                    \
  X(UL, thiIP, "thiIP", 4, false, 0)         \
  MGSL_MGI_NET_FIELDS(X)                     \
  MGSL_MGI_PORT_FIELDS(X)                    \
  X(US, thiPort, "thiPort", 2, false, 0)     \
  X(SF, userLab, "userLab", 64, false, "")   \
  MGSL_MGI_TAIL_FIELDS(X)                    \
  X(UC, TRTConf, "TRTConf", 1, false, 0)     \
  X(UC, MgcExt, "MgcExt", 1, false, 0)       \
  MGSL_MGI_QOS_FIELDS(X)                     \
  MGSL_MGI_MGM_FIELDS(X, SF)

// Release 5.0 adds a fourth address, port and configuration flag; 5.1 ends
// the record with ESAMGC.
#define MGSL_MGI50_HEAD_FIELDS(X)            \
  MGSL_MGI_ADDR_FIELDS(X)                    \
  X(UL, thiIP, "thiIP", 4, false, 0)         \
  X(UL, quaIP, "quaIP", 4, false, 0)         \
  MGSL_MGI_NET_FIELDS(X)                     \
  MGSL_MGI_PORT_FIELDS(X)                    \
  X(US, thiPort, "thiPort", 2, false, 0)     \
  X(US, quaPort, "quaPort", 2, false, 0)     \
  X(SF, userLab, "userLab", 64, false, "")   \
  MGSL_MGI_TAIL_FIELDS(X)                    \
  X(UC, TRTConf, "TRTConf", 1, false, 0)     \
  X(UC, QRTConf, "QRTConf", 1, false, 0)     \
  X(UC, MgcExt, "MgcExt", 1, false, 0)       \
  MGSL_MGI_QOS_FIELDS(X)
#define MGSL_MGI50_FIELDS(X) \
  MGSL_MGI50_HEAD_FIELDS(X)  \
  MGSL_MGI_MGM_FIELDS(X, SF)
#define MGSL_MGI_ESA_FIELDS(X) X(UC, ESAMGC, "ESAMGC", 1, false, 0)
#define MGSL_MGI51_FIELDS(X) \
  MGSL_MGI50_FIELDS(X)       \
  MGSL_MGI_ESA_FIELDS(X)

// Release 5.4 takes the IP mode over from the extension record and widens
// both names by one byte, which the setters keep zero; 5.5 returns to the
// widths of 5.1.
#define MGSL_MGI_IPMODE_FIELDS(X) X(UC, IPMode, "IPMode", 1, true, 2)
#define MGSL_MGI54_FIELDS(X)                     \
  MGSL_MGI50_HEAD_FIELDS(X)                      \
  MGSL_MGI_MGM_WIDTH_FIELDS(X, S, 256, 65)       \
  MGSL_MGI_ESA_FIELDS(X)                         \
  MGSL_MGI_IPMODE_FIELDS(X)
#define MGSL_MGI55_FIELDS(X) \
  MGSL_MGI51_FIELDS(X)       \
  MGSL_MGI_IPMODE_FIELDS(X)

// The signalling-gateway record of 4.3 (and 4.4) with a third address, port
// and flag, and of 5.0 with a fourth; the label keeps a terminator.
#define MGSL_SGI43_FIELDS(X)                 \
  MGSL_SGI_ADDR_FIELDS(X)                    \
  X(UL, thiAIP, "thiAIP", 4, false, 0)       \
  MGSL_SGI_PORT_FIELDS(X)                    \
  X(US, thiPort, "thiPort", 2, false, 0)     \
  X(S, SGUlab, "SGUlab", 64, false, "")      \
  MGSL_SGI_TAIL_FIELDS(X)                    \
  X(UC, thiConf, "ThiConf", 1, false, 0)
#define MGSL_SGI50_FIELDS(X)                 \
  MGSL_SGI_ADDR_FIELDS(X)                    \
  X(UL, thiAIP, "thiAIP", 4, false, 0)       \
  X(UL, quaAIP, "quaAIP", 4, false, 0)       \
  MGSL_SGI_PORT_FIELDS(X)                    \
  X(US, thiPort, "thiPort", 2, false, 0)     \
  X(US, quaPort, "quaPort", 2, false, 0)     \
  X(S, SGUlab, "SGUlab", 64, false, "")      \
  MGSL_SGI_TAIL_FIELDS(X)                    \
  X(UC, thiConf, "ThiConf", 1, false, 0)     \
  X(UC, quaConf, "QuaConf", 1, false, 0)

// The MEGACO extension record from release 4.2 on: wider format texts, the
// release type and the voice fields, the latter with their initial values.
constexpr d_UShort R42_MGSLMGIExtTbl_RlsType_default_value = 1;
constexpr d_UShort R42_MGSLMGIExtTbl_PldType_default_value = 96;
constexpr d_UShort R42_MGSLMGIExtTbl_Process_default_value = 1;
constexpr d_UShort R42_MGSLMGIExtTbl_StTimer_default_value = 10;
constexpr d_UShort R42_MGSLMGIExtTbl_LTimer_default_value = 20;
constexpr d_UShort R42_MGSLMGIExtTbl_STimer_default_value = 5;
constexpr d_UShort R42_MGSLMGIExtTbl_MinDaJB_default_value = 50;
constexpr d_UShort R42_MGSLMGIExtTbl_IntDaJB_default_value = 50;
constexpr d_UShort R42_MGSLMGIExtTbl_MaxDaJB_default_value = 50;
constexpr d_ULong R42_MGSLMGIExtTbl_EphTmMn_default_value = 65536;
constexpr d_ULong R42_MGSLMGIExtTbl_EphTmMx_default_value = 72366;

// The 4.2 and 5.1 layouts differ only in whether the time format type and
// the pattern text carry their initial values (fmtInit), 2 and "AL" at 5.1.
#define MGSL_MGIEXT_WIDE_FIELDS(X, fmtInit, tmDefault, ptDefault)                                  \
  X(UL, MGIId, "MGIId", 4, false, 0)                                                                \
  X(UL, TmFmtTp, "TmFmtTp", 4, fmtInit, tmDefault)                                                  \
  X(S, PtFmtS, "PtFmtS", 72, fmtInit, ptDefault)                                                    \
  X(S, IdFmtS, "IdFmtS", 72, false, "")                                                             \
  X(S, IdSuf1, "IdSuf1", 8, false, "")                                                              \
  X(S, IdSuf2, "IdSuf2", 8, false, "")                                                              \
  MGSL_MGIEXT_TIMER_FIELDS(X)                                                                       \
  X(US, RlsType, "RlsType", 2, true, R42_MGSLMGIExtTbl_RlsType_default_value)                       \
  MGSL_MGIEXT_HEARTBEAT_FIELDS(X)                                                                   \
  MGSL_MGIEXT_DELAY_FIELDS(X)                                                                       \
  MGSL_MGIEXT_EVENT_FIELDS(X)                                                                       \
  X(US, PldType, "PldType", 2, true, R42_MGSLMGIExtTbl_PldType_default_value)                       \
  X(US, Process, "Process", 2, true, R42_MGSLMGIExtTbl_Process_default_value)                       \
  X(US, StTimer, "StTimer", 2, true, R42_MGSLMGIExtTbl_StTimer_default_value)                       \
  X(US, LTimer, "LTimer", 2, true, R42_MGSLMGIExtTbl_LTimer_default_value)                          \
  X(US, STimer, "STimer", 2, true, R42_MGSLMGIExtTbl_STimer_default_value)                          \
  X(US, MinDaJB, "MinDaJB", 2, true, R42_MGSLMGIExtTbl_MinDaJB_default_value)                       \
  X(US, IntDaJB, "IntDaJB", 2, true, R42_MGSLMGIExtTbl_IntDaJB_default_value)                       \
  X(US, MaxDaJB, "MaxDaJB", 2, true, R42_MGSLMGIExtTbl_MaxDaJB_default_value)                       \
  X(SF, EphTmPr, "EphTmPr", 10, true, "")                                                           \
  X(UL, EphTmMn, "EphTmMn", 4, true, R42_MGSLMGIExtTbl_EphTmMn_default_value)                       \
  X(UL, EphTmMx, "EphTmMx", 4, true, R42_MGSLMGIExtTbl_EphTmMx_default_value)
#define MGSL_MGIEXT42_FIELDS(X) MGSL_MGIEXT_WIDE_FIELDS(X, false, 0, "")
#define MGSL_MGIEXT51_FIELDS(X) MGSL_MGIEXT_WIDE_FIELDS(X, true, 2, "AL")

// Release 5.2 adds the IP mode and the DHCP option; 5.3 keeps the layout,
// 5.4 moves the IP mode into the interface record.
#define MGSL_MGIEXT_DHCP_FIELDS(X) X(SF, DhcpOpt, "DhcpOpt", 64, true, "")
#define MGSL_MGIEXT52_FIELDS(X)       \
  MGSL_MGIEXT51_FIELDS(X)             \
  X(UC, IPMode, "IPMode", 1, true, 2) \
  MGSL_MGIEXT_DHCP_FIELDS(X)
#define MGSL_MGIEXT54_FIELDS(X) \
  MGSL_MGIEXT51_FIELDS(X)       \
  MGSL_MGIEXT_DHCP_FIELDS(X)

KELDO_RECORD_CLASS(MigrMGIMGSL33V, "MGIMGSL_33V", 1, MGSL_MGI33_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl34V, "MGIMGSLTbl34V", 1, MGSL_MGI34_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl35V, "MGSL_MGIInfo", 1, MGSL_MGI34_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGITbl34V, "MGSL_Table", 1, MGSL_MGILIST34_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGITbl35V, "MGSL_MGI", 1, MGSL_MGILIST34_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl34V, "SGIMGSLTable", 1, MGSL_SGI34_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl35V, "MGSL_SGIInfo", 1, MGSL_SGI34_FIELDS);
KELDO_RECORD_CLASS(MigrMegacoExtTbl34V, "MegacoExtTbl", 18, MGSL_MGIEXT34_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl35V, "MGSL_MGIExt", 1, MGSL_MGIEXT34_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl36V, "MGSL_MGIInfo", 1, MGSL_MGI36_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl36V, "MGSL_MGIExt", 1, MGSL_MGIEXT36_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl37V, "MGSL_MGIExt", 1, MGSL_MGIEXT37_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl40V, "MGSL_MGIExt", 1, MGSL_MGIEXT40_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl41V, "MGSL_MGIInfo", 1, MGSL_MGI41_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl41V, "MGSL_SGIInfo", 1, MGSL_SGI41_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl42V, "MGSL_MGIInfo", 1, MGSL_MGI42_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl42V, "MGSL_MGIExt", 1, MGSL_MGIEXT42_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl43V, "MGSL_MGIInfo", 1, MGSL_MGI43_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl43V, "MGSL_SGIInfo", 1, MGSL_SGI43_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl44V, "MGSL_MGIInfo", 1, MGSL_MGI43_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl44V, "MGSL_SGIInfo", 1, MGSL_SGI43_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl50V, "MGSL_MGIInfo", 1, MGSL_MGI50_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLSGITbl50V, "MGSL_SGIInfo", 1, MGSL_SGI50_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl51V, "MGSL_MGIInfo", 1, MGSL_MGI51_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl51V, "MGSL_MGIExt", 1, MGSL_MGIEXT51_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl52V, "MGSL_MGIExt", 1, MGSL_MGIEXT52_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl53V, "MGSL_MGIExt", 1, MGSL_MGIEXT52_FIELDS);
KELDO_RECORD_CLASS(MigrMGSLMGIExtTbl54V, "MGSL_MGIExt", 1, MGSL_MGIEXT54_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl54V, "MGSL_MGIInfo", 1, MGSL_MGI54_FIELDS);
KELDO_RECORD_CLASS(MigrMGIMGSLTbl55V, "MGSL_MGIInfo", 1, MGSL_MGI55_FIELDS);

// Every record class above, for tools and tests; published by mgslClassList.
extern const KitClass* const mgslRecordClasses[];
extern const std::size_t mgslNbrRecordClasses;
KitClassList mgslClassList();

#endif
