// The debug languages on an open database: the process's database object
// opened read-write on an empty container in a fresh directory, its "dm"
// command set, and the console text of each command.
#ifndef KELDO_TESTS_DEBUG_DEBUG_DB_SUPPORT_H
#define KELDO_TESTS_DEBUG_DEBUG_DB_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db_test_support.h"

class CController;
class CDmTrDe;

namespace dbg {

class DebugDb : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One console line inside the "dm" module; what it printed.
  std::string dm(const std::string& line);
  // DML statements as a command line; the message ("" on success).
  std::string dml(const std::string& statements);
  // A DML file run through loaddml; the message line.
  std::string loadFile(const std::string& text);
  CController& engine();
  // The table's printout (pt) without the record ids.
  std::string rows(const std::string& table);

  std::unique_ptr<dbt::TempDir> dir_m;
};

// The example table T of the exports: a (UNSIGNED_INT 4, init 1), s (STRING 8).
extern const char* const createT;

}  // namespace dbg

#endif
