// What the MgchMgsl step tests share: sound records, tables of one record,
// the fields of a record by name, the current container and its copy open.
#ifndef KELDO_TESTS_UNIT_RULES_MGSL_MGSL_STEP_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_MGSL_MGSL_STEP_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "unit/rules/rules_test_support.h"

namespace mgslt {

// A sound MGI record (3.3 layout and the later ones share these fields), its
// label filling the field.
inline const std::vector<rt::FieldValue> soundMgi = {
    {"MGIId", "1"},      {"peerMg", "2"},      {"MGCVLAN", "3"},     {"SGId", "4"},
    {"MGIIP", "0x0A000001"}, {"priIP", "6"},   {"secIP", "7"},       {"nextHop", "8"},
    {"subnet", "9"},     {"MGIPort", "2944"},  {"priPort", "11"},    {"secPort", "12"},
    {"mgcType", "12"},   {"admst", "1"},       {"IPConf", "1"},      {"PRTConf", "5"},
    {"SRTConf", "6"},    {"userLab", rt::quoted(std::string(36, 'u'))}};

inline const std::vector<rt::FieldValue> soundExt = {
    {"MGIId", "1"},  {"TmFmtTp", "1"}, {"PtFmtS", rt::quoted("pt")}, {"MAXRtr", "7"},
    {"ActHbMd", "1"}, {"PsvHbMd", "3"}, {"RTRMD", "2"},              {"RTRTM", "100"}};

// A MEGACO extension record every check from 3.6 on accepts, its pattern
// text filling the field.
inline const std::vector<rt::FieldValue> soundExt36 = {
    {"MGIId", "1"},  {"TmFmtTp", "1"},   {"PtFmtS", rt::quoted(std::string(48, 'p'))},
    {"TMAX", "2000"}, {"MNWDLY", "200"}, {"MAXRtr", "8"},
    {"ActHbMd", "2"}, {"ActHbTm", "100"}, {"PsvHbMd", "1"},
    {"PsvHbTm", "100"}, {"RTRMD", "1"},  {"RTRTM", "200"}};

// The first record of T in db, handed to check; a failure when there is none.
template <class T>
inline void firstOf(d_Database& db, const std::function<void(const T&)>& check) {
  d_Extent<T> extent(&db);
  d_Ref<T> r = extent.getFirst();
  ASSERT_TRUE(r.isValid());
  check(*r.get());
}

// The table of a class with one record of the fields, changed.
inline std::string table(const char* className, const std::vector<rt::FieldValue>& fields,
                  const std::vector<rt::FieldValue>& changes = {}) {
  return std::string("table ") + className + "\n" + rt::recLine(fields, changes);
}

// The bytes of each field of a record, by field name.
typedef std::map<std::string, std::string> FieldBytes;

template <class T>
inline FieldBytes fieldBytes(const T& r) {
  FieldBytes bytes;
  d_ClassDescription cd = r.getClassDescription(&r);
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    bytes[a.attrName] = std::string(reinterpret_cast<const char*>(&r) + a.offset, a.attrLength);
  }
  return bytes;
}

// The fields of the first record of T in a container.
template <class T>
inline FieldBytes firstRecord(const std::string& container) {
  d_Database db;
  dbt::openDb(db, container, d_Database::readOnly);
  FieldBytes bytes;
  {
    d_Extent<T> extent(&db);
    d_Ref<T> r = extent.getFirst();
    if (r.isValid()) bytes = fieldBytes(*r.get());
  }
  db.close();
  return bytes;
}

class MgslSteps : public rt::RulesTest {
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
  bool traced(const std::string& line) { return trace().find(line + "\n") != std::string::npos; }
  // The trace holds the lines of inOrder in this order, and none of absent.
  void expectTrace(const std::vector<std::string>& inOrder, const std::vector<std::string>& absent = {}) {
    const std::string text = trace();
    std::size_t at = 0;
    for (const std::string& line : inOrder) {
      const std::size_t found = text.find(line + "\n", at);
      EXPECT_NE(std::string::npos, found) << line << " in\n" << text;
      if (found != std::string::npos) at = found + line.size();
    }
    for (const std::string& part : absent) EXPECT_EQ(std::string::npos, text.find(part)) << part << " in\n" << text;
  }

  d_Database from;
  d_Database to;
};

}  // namespace mgslt

#endif
