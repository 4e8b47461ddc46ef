// What the rule tests read back from a container: a table file's header.
#ifndef KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_RULES_RULES_TEST_SUPPORT_H

#include <cstdint>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"

namespace rt {

struct TableHeader {
  std::uint32_t max, reclen, first;
};

// The header of a table file (big-endian words: first at 4, reclen at 32,
// max at 36).
inline TableHeader tableHeader(const std::string& file) {
  auto word = [&file](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(file.at(at + i));
    return v;
  };
  return TableHeader{word(36), word(32), word(4)};
}

template <class T>
void makeTable(d_Database& db) {
  d_Extent<T> extent(&db);
  extent.makeTableIfNotExisting();
}

}  // namespace rt

#endif
