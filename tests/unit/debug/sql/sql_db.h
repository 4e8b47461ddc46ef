// The SQL language on the debug database: a script run through "loadsql".
#ifndef KELDO_TESTS_DEBUG_SQL_SQL_DB_H
#define KELDO_TESTS_DEBUG_SQL_SQL_DB_H

#include <string>

#include "debug_db_support.h"

namespace sqltest {

class SqlDb : public dbg::DebugDb {
 protected:
  // The console text of the script.
  std::string sql(const std::string& script) {
    dbt::writeFile("s.sql", script);
    return dm("loadsql s.sql");
  }
  // Closes the database, adds the fixture's tables to its container and
  // opens it again.
  void addTables(const std::string& fixture);
};

// The index table of the "dm" location naming indexes of the table 0x400.
extern const char* const indexFixture;

}  // namespace sqltest

#endif
