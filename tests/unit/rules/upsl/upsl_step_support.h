// What the MgchUpsl step tests share: sound user ports per layout, the ports
// of a table read back, the current container and its copy open.
#ifndef KELDO_TESTS_UNIT_RULES_UPSL_UPSL_STEP_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_UPSL_UPSL_STEP_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "rules/upsl/UpslRecords.h"
#include "unit/rules/rules_test_support.h"

namespace upslt {

// The layouts of "UPSL_UP" in release order; a sound port sets what the
// layout's rules read.
inline const std::vector<std::string> portClasses = {
    "MigrUP_UPSL33VTbl34V", "MigrUPSL_UPTbl35V", "MigrUPSL_UPTbl36V", "MigrUPSL_UPTbl40V",
    "MigrUPSL_UPTbl42V",    "MigrUPSL_UPTbl43V", "MigrUPSL_UPTbl45V", "MigrUPSL_UPTbl51V",
    "MigrUPSL_UPTbl52V",    "MigrUPSL_UPTbl53V", "MigrUPSL_UPTbl5701V"};

inline std::vector<rt::FieldValue> soundPort(const std::string& className, unsigned portId) {
  std::size_t release = 0;
  while (release < portClasses.size() && portClasses[release] != className) ++release;
  std::vector<rt::FieldValue> fields = {
      {"portId", std::to_string(portId)}, {"adSt", "1"}, {"upType", "3"}, {"imp", "5"}, {"electCh", "0"}};
  if (release >= 4) fields.push_back({"clipMod", "1"});
  if (release >= 5) fields.push_back({"meter", "1"});
  if (release >= 8) fields.push_back({"svAtMgc", "1"});
  return fields;
}

// A table of the class with one sound port per number, each changed.
inline std::string ports(const std::string& className, const std::vector<unsigned>& portIds,
                         const std::vector<rt::FieldValue>& changes = {}) {
  std::string lines = "table " + className + "\n";
  for (unsigned id : portIds) lines += rt::recLine(soundPort(className, id), changes);
  return lines;
}

inline std::string alerts(const std::vector<unsigned>& portIds, const std::vector<rt::FieldValue>& changes = {}) {
  std::string lines = "table MigrupTCATable50V\n";
  for (unsigned id : portIds)
    lines += rt::recLine({{"portId", std::to_string(id)}, {"tcaEn", "2"}, {"lossThd", "1"}}, changes);
  return lines;
}

inline std::string shelf(int type, const char* className = "MigrShelfR33") {
  return std::string("table ") + className + "\n" + rt::recLine({{"Type", std::to_string(type)}});
}

// What the tests read of a user port; -99 for a field the layout lacks.
struct Port {
  unsigned long portId = 0;
  int clipMod = -99, meter = -99, rxGain = -99, txGain = -99, codec = -99, svAtMgc = -99, dscp = -99, pbit = -99;
  std::string DN, ReSrv;
  int tcaEn = -99, lossThd = -99, jittThd = -99, dlyThd = -99;
};

template <class T>
Port portOf(const T& r) {
  Port p;
  p.portId = r.get_portId();
  if constexpr (requires { r.get_vdscp(); }) {
    p.dscp = static_cast<signed char>(r.get_vdscp());
    p.pbit = static_cast<signed char>(r.get_vp());
  }
  if constexpr (requires { r.get_clipMod(); }) p.clipMod = r.get_clipMod();
  if constexpr (requires { r.get_meterMod(); }) {
    p.meter = r.get_meterMod();
    p.DN = r.get_DN();
    p.rxGain = r.get_rxGain();
    p.txGain = r.get_txGain();
  }
  if constexpr (requires { r.get_isdnCodec(); }) p.codec = r.get_isdnCodec();
  if constexpr (requires { r.get_svAtMgc(); }) p.svAtMgc = r.get_svAtMgc();
  if constexpr (requires { r.get_ReSrv(); }) p.ReSrv = r.get_ReSrv();
  if constexpr (requires { r.get_tcaEn(); }) {
    p.tcaEn = r.get_tcaEn();
    p.lossThd = r.get_lossThd();
    p.jittThd = r.get_jittThd();
    p.dlyThd = r.get_dlyThd();
  }
  return p;
}

// The records of T in table order.
template <class T>
std::vector<Port> portsOf(d_Database& db) {
  std::vector<Port> all;
  d_Extent<T> extent(&db);
  for (d_Ref<T> r = extent.getFirst(); r.isValid(); r = extent.getNext()) all.push_back(portOf(*r.get()));
  return all;
}

template <class T>
std::vector<unsigned long> portIds(d_Database& db) {
  std::vector<unsigned long> ids;
  for (const Port& p : portsOf<T>(db)) ids.push_back(p.portId);
  return ids;
}

class UpslSteps : public rt::RulesTest {
 protected:
  // The current container "f" and its copy "t", both with the tables.
  void build(const std::string& tables) {
    for (const char* name : {"f", "t"}) ASSERT_EQ("", rt::makeContainer(tables, name));
    dbt::openDb(from, "f", d_Database::readOnly);
    dbt::openDb(to, "t", d_Database::readWrite);
  }
  void close() {
    from.close();
    to.close();
  }
  // Whether the trace holds the lines, each whole, in this order, from at on.
  static bool traced(const std::vector<std::string>& lines, std::size_t at = 0) {
    const std::string text = "\n" + trace();
    for (const std::string& line : lines) {
      at = text.find("\n" + line + "\n", at);
      if (at == std::string::npos) return false;
      at += line.size() + 1;
    }
    return true;
  }
  static int tracedTimes(const std::string& line) {
    const std::string text = "\n" + trace();
    int n = 0;
    for (std::size_t at = text.find("\n" + line + "\n"); at != std::string::npos;
         at = text.find("\n" + line + "\n", at + 1))
      ++n;
    return n;
  }

  d_Database from;
  d_Database to;
};

}  // namespace upslt

#endif
