// The record classes of the database tests: the reference table "TESTTBL"
// (disk, at most 10 objects) and a later layout of it with a longer text.
#ifndef KELDO_TESTS_DATAMNGT_DB_TEST_RECORDS_H
#define KELDO_TESTS_DATAMNGT_DB_TEST_RECORDS_H

#include <cstring>

#include "datamngt/core/Object.h"

namespace dbt {

template <unsigned TextLength>
class TestTblOf : public d_Object {
 public:
  TestTblOf() : a_m(0), b_m(0), c_m(0), s_m() {}

  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override {
    auto* self = static_cast<TestTblOf*>(const_cast<void*>(object));
    d_ClassDescription cd(object, "TESTTBL", E_DM_DISK, 10);
    cd.reg(self->a_m, "a", false);
    cd.reg(self->b_m, "b", false);
    cd.reg(self->c_m, "c", false);
    cd.reg(self->s_m, "s", false, TextLength);
    return cd;
  }
  void d_activate() override { ++activations_m; }

  void set(d_Octet a, d_ULong b, d_Short c, const char* s) {
    a_m = a;
    b_m = b;
    c_m = c;
    std::memset(s_m, 0, sizeof s_m);
    std::strncpy(s_m, s, sizeof s_m);
  }

  d_Octet a_m;
  d_ULong b_m;
  d_Short c_m;
  d_Char s_m[TextLength];
  int activations_m = 0;
};

typedef TestTblOf<6> TestTbl;
typedef TestTblOf<8> TestTblV2;

}  // namespace dbt

#endif
