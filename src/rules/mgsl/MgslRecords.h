// The record classes of the media-gateway signalling tables, releases 3.3 to
// 4.1. Each field list is one layout; a later release that keeps "the same
// fields" reuses the list under its own class and table.
#ifndef KELDO_RULES_MGSL_MGSLRECORDS_H
#define KELDO_RULES_MGSL_MGSLRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

// The media-gateway interface record as release 3.3 stores it: the head,
// the user label (36 characters up to 4.0, 64 from 4.1 on), the tail.
#define MGSL_MGI_HEAD_FIELDS(X)              \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, peerMg, "peerMg", 4, false, 0)       \
  X(UL, MGCVLAN, "MGCVLAN", 4, false, 0)     \
  X(UL, SGId, "SGId", 4, false, 0)           \
  X(UL, MGIIP, "MGIIP", 4, false, 0)         \
  X(UL, priIP, "priIP", 4, false, 0)         \
  X(UL, secIP, "secIP", 4, false, 0)         \
  X(UL, nextHop, "nextHop", 4, false, 0)     \
  X(UL, subnet, "subnet", 4, false, 0)       \
  X(US, MGIPort, "MGIPort", 2, false, 0)     \
  X(US, priPort, "priPort", 2, false, 0)     \
  X(US, secPort, "secPort", 2, false, 0)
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
#define MGSL_SGI_HEAD_FIELDS(X)              \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, SGIId, "SGIId", 4, false, 0)         \
  X(UL, SGIIP, "SGIIP", 4, false, 0)         \
  X(UL, priAIP, "priAIP", 4, false, 0)       \
  X(UL, secAIP, "secAIP", 4, false, 0)       \
  X(US, SGIPort, "SGIPort", 2, false, 0)     \
  X(US, priPort, "priPort", 2, false, 0)     \
  X(US, secPort, "secPort", 2, false, 0)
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
#define MGSL_MGIEXT_FIELDS(X, K)             \
  X(UL, MGIId, "MGIId", 4, false, 0)         \
  X(UL, TmFmtTp, "TmFmtTp", 4, false, 0)     \
  X(K, PtFmtS, "PtFmtS", 48, false, "")      \
  X(K, IdFmtS, "IdFmtS", 48, false, "")      \
  X(K, IdSuf1, "IdSuf1", 8, false, "")       \
  X(K, IdSuf2, "IdSuf2", 8, false, "")       \
  X(UL, TMAX, "TMAX", 4, false, 0)           \
  X(UL, MNWDLY, "MNWDLY", 4, false, 0)       \
  X(UL, MAXRtr, "MAXRtr", 4, false, 0)       \
  X(UL, RdBtDly, "RdBtDly", 4, false, 0)     \
  X(UL, RlsDly, "RlsDly", 4, false, 0)       \
  X(UL, GRlsDly, "GRlsDly", 4, false, 0)     \
  X(UL, ActHbMd, "ActHbMd", 4, false, 0)     \
  X(UL, ActHbTm, "ActHbTm", 4, false, 0)     \
  X(UL, PsvHbMd, "PsvHbMd", 4, false, 0)     \
  X(UL, PsvHbTm, "PsvHbTm", 4, false, 0)     \
  X(UL, RTRMD, "RTRMD", 4, false, 0)         \
  X(UL, RTRTM, "RTRTM", 4, false, 0)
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

// Every record class above, for tools and tests; published by mgslClassList.
extern const KitClass* const mgslRecordClasses[];
extern const std::size_t mgslNbrRecordClasses;
KitClassList mgslClassList();

#endif
