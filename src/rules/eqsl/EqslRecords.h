// The record classes of the voice-equipment tables: boards, the IP settings
// of the voice subsystem, the voice nodes and, in release 3.4 only, the OAM
// VLAN. Each field list is one layout; the releases that keep a layout reuse
// its list under their own class.
#ifndef KELDO_RULES_EQSL_EQSLRECORDS_H
#define KELDO_RULES_EQSL_EQSLRECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

// A board: its identity and type; from 3.4 on also its Zorv port, which
// 3.3 keeps in bits 8 to 15 of the identity.
#define EQSL_BOARD33_FIELDS(X)          \
  X(UL, BoardId, "BoardId", 4, false, 0) \
  X(US, BrdType, "BrdType", 2, false, 0)
#define EQSL_BOARD34_FIELDS(X) \
  EQSL_BOARD33_FIELDS(X)       \
  X(UC, LnxPort, "LnxPort", 1, false, 0)

KELDO_RECORD_CLASS(MigrBOARD_EQSLTbl33V, "BOARD_EQSL", 208, EQSL_BOARD33_FIELDS);
KELDO_RECORD_CLASS(MigrBOARD_EQSLTbl34V, "BOARD_EQSL34V", 208, EQSL_BOARD34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_BOARDTbl35V, "EQSL_BOARD", 208, EQSL_BOARD34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_BOARDTbl40V, "EQSL_BOARD", 208, EQSL_BOARD34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_BOARDTbl41V, "EQSL_BOARD", 208, EQSL_BOARD34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_BOARDTbl42V, "EQSL_BOARD", 208, EQSL_BOARD34_FIELDS);
// From 4.5 on the table holds half as many boards.
KELDO_RECORD_CLASS(MigrEQSL_BOARDTbl45V, "EQSL_BOARD", 104, EQSL_BOARD34_FIELDS);

// The IP settings: the access side; from 3.4 on also the provider side; from
// 5.2 on the IP mode and the DHCP option text, both with initial values.
#define EQSL_XLES33_FIELDS(X)              \
  X(UL, xlIpadd, "xlIpadd", 4, false, 0)   \
  X(UL, xlntMsk, "xlntMsk", 4, false, 0)   \
  X(UL, xlnxHop, "xlnxHop", 4, false, 0)   \
  X(UL, xlVlan, "xlVlan", 4, false, 0)
#define EQSL_XLES34_FIELDS(X)              \
  EQSL_XLES33_FIELDS(X)                    \
  X(UL, prIpadd, "prIpadd", 4, false, 0)   \
  X(UL, prntMsk, "prntMsk", 4, false, 0)   \
  X(UL, prVlan, "prVlan", 4, false, 0)

constexpr d_Octet MIGR_EQSL_XLES_IPMode_DefValue = 2;
#define MIGR_EQSL_XLES_DhcpOpt_DefValue ""
#define EQSL_XLES52_FIELDS(X)                                         \
  EQSL_XLES34_FIELDS(X)                                               \
  X(UC, IPMode, "IPMode", 1, true, MIGR_EQSL_XLES_IPMode_DefValue)    \
  X(SF, DhcpOpt, "DhcpOpt", 64, true, MIGR_EQSL_XLES_DhcpOpt_DefValue)

KELDO_RECORD_CLASS(MigrZAVO_EQSLTbl33V, "ZAVO_EQSL", 1, EQSL_XLES33_FIELDS);
KELDO_RECORD_CLASS(MigrZAVO_EQSLTbl34V, "ZAVO_EQSL34V", 1, EQSL_XLES34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_XLESTbl35V, "EQSL_XLES", 1, EQSL_XLES34_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_XLESTbl52V, "EQSL_XLES", 1, EQSL_XLES52_FIELDS);

// The OAM VLAN of release 3.4: one field, which the member keeps under its
// own name.
class MigrZAVO_OAMTbl34V : public d_Object {
 public:
  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override;
  void d_activate() override {}
  void set_oVlan(d_ULong value) { oam_vlan = value; }
  static const KitClass& kitClass();

  d_ULong oam_vlan = 0;
};

// A voice node: its identity (R33VNId in 3.3 and 3.4), address, next hop and
// user label of 36 characters (37 bytes); from 4.1 on the label field has 65
// bytes, of which the setter keeps 36 characters.
#define EQSL_NODE_TAIL_FIELDS(X, labelBytes) \
  X(UL, NodeIp, "NodeIp", 4, false, 0)       \
  X(UL, NextHop, "NextHop", 4, false, 0)     \
  X(S, Userlab, "Userlab", labelBytes, false, "")
#define EQSL_R33V_FIELDS(X)              \
  X(UL, R33VNId, "R33VNId", 4, false, 0) \
  EQSL_NODE_TAIL_FIELDS(X, 37)
#define EQSL_NODE35_FIELDS(X)          \
  X(UL, NodeId, "NodeId", 4, false, 0) \
  EQSL_NODE_TAIL_FIELDS(X, 37)
#define EQSL_NODE41_FIELDS(X)          \
  X(UL, NodeId, "NodeId", 4, false, 0) \
  EQSL_NODE_TAIL_FIELDS(X, 65)

constexpr std::size_t MIGR_EQSL_NODE_Userlab_MaxLength = 36;

KELDO_RECORD_CLASS(MigrR33V_EQSLTbl34V, "R33V_EQSL", 32, EQSL_R33V_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_NODETbl35V, "EQSL_NODE", 32, EQSL_NODE35_FIELDS);
KELDO_RECORD_CLASS(MigrEQSL_NODETbl41Fields, "EQSL_NODE", 32, EQSL_NODE41_FIELDS);
class MigrEQSL_NODETbl41V : public MigrEQSL_NODETbl41Fields {
 public:
  KIT_DESCRIPTION(MigrEQSL_NODETbl41V, "EQSL_NODE", 32, EQSL_NODE41_FIELDS)
  // At most the first 36 characters; the rest of the field is zero.
  void set_Userlab(const char* text);
};

// The classes above, for tools and tests; published by eqslClassList.
extern const KitClass* const eqslRecordClasses[];
extern const std::size_t eqslNbrRecordClasses;
KitClassList eqslClassList();

#endif
