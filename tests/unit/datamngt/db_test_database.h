// Database objects for the tests: opened as the migration engine opens its
// two containers, in a temporary current directory.
#ifndef KELDO_TESTS_DATAMNGT_DB_TEST_DATABASE_H
#define KELDO_TESTS_DATAMNGT_DB_TEST_DATABASE_H

#include <string>

#include "datamngt/api/Database.h"

namespace dbt {

// The migration engine's open values for a container.
T_InitValues migrationValues(const std::string& container);
// Opens db on the container with the migration engine's values.
void openDb(d_Database& db, const std::string& container, d_Database::AccessStatus access);

// XAPI APPL memory in use, counted from construction on (blocks taken
// before are not counted when they are given back).
class ApplMemoryCounter {
 public:
  ApplMemoryCounter();
  ~ApplMemoryCounter();
  ApplMemoryCounter(const ApplMemoryCounter&) = delete;
  ApplMemoryCounter& operator=(const ApplMemoryCounter&) = delete;
  long long inUse() const;
};

}  // namespace dbt

#endif
