// What the MgchEqsl step tests share: the MgchMgsl tests' containers and
// trace (the current container and its copy open), and the records of a
// table read back.
#ifndef KELDO_TESTS_UNIT_RULES_EQSL_EQSL_STEP_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_EQSL_EQSL_STEP_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "unit/rules/mgsl/mgsl_step_support.h"

namespace eqslt {

using mgslt::table;
typedef mgslt::MgslSteps EqslSteps;

// A table of a class with one record per field list.
inline std::string tableOf(const char* className, const std::vector<std::vector<rt::FieldValue>>& records) {
  std::string lines = std::string("table ") + className + "\n";
  for (const auto& fields : records) lines += rt::recLine(fields);
  return lines;
}

// What read(record) gives for each record of T, in order.
template <class T, class V>
std::vector<V> readAll(d_Database& db, const std::function<V(const T&)>& read) {
  std::vector<V> values;
  d_Extent<T> extent(&db);
  for (d_Ref<T> r = extent.getFirst(); r.isValid(); r = extent.getNext()) values.push_back(read(*r.get()));
  return values;
}

}  // namespace eqslt

#endif
