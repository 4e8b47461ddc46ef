// What the step tests of the alarm, trap and system rules share: the current
// container "f" opened read-only and its copy "t" read-write, both written
// from the same description lines, records read back by class, the trace.
#ifndef KELDO_TESTS_UNIT_RULES_STEP_TEST_H
#define KELDO_TESTS_UNIT_RULES_STEP_TEST_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "unit/rules/rules_test_support.h"

namespace rt {

class StepTest : public RulesTest {
 protected:
  void build(const std::string& tables) {
    for (const char* name : {"f", "t"}) ASSERT_EQ("", makeContainer(tables, name));
    dbt::openDb(from, "f", d_Database::readOnly);
    dbt::openDb(to, "t", d_Database::readWrite);
  }
  void close() {
    from.close();
    to.close();
  }
  // The copy reopened read-only, as the engine's check and the next step see it.
  void reopen() {
    to.close();
    dbt::openDb(to, "t", d_Database::readOnly);
  }
  bool traced(const std::string& line) { return trace().find(line + "\n") != std::string::npos; }
  // The lines appear in this order.
  void tracedInOrder(const std::vector<std::string>& lines) {
    const std::string text = trace();
    std::size_t at = 0;
    for (const std::string& line : lines) {
      const std::size_t found = text.find(line + "\n", at);
      EXPECT_NE(std::string::npos, found) << "[" << line << "] in\n" << text;
      if (found != std::string::npos) at = found + line.size();
    }
  }

  d_Database from;
  d_Database to;
};

// Every record of T in db, each turned into a text by show.
template <class T>
std::vector<std::string> recordsOf(d_Database& db, const std::function<std::string(const T&)>& show) {
  std::vector<std::string> shown;
  d_Extent<T> extent(&db);
  for (d_Ref<T> r = extent.getFirst(); r.isValid(); r = extent.getNext()) shown.push_back(show(*r.get()));
  return shown;
}

// Whether T's table exists in db, whatever its layout.
template <class T>
bool hasTable(d_Database& db) {
  d_Extent<T> extent(&db);
  bool diff = false;
  return extent.isClassSchemaPresent(diff);
}

}  // namespace rt

#endif
