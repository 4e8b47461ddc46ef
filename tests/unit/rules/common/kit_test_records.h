// A test-only record class with every kind the kit knows, defaults and init
// flags, and two text policies beside the usual one.
#ifndef KELDO_TESTS_RULES_COMMON_KIT_TEST_RECORDS_H
#define KELDO_TESTS_RULES_COMMON_KIT_TEST_RECORDS_H

#include <cstddef>

#include "rules/common/RecordKit.h"

#define KIT_TEST_BASE_FIELDS(X)           \
  X(UL, count, "count", 4, true, 7)       \
  X(L, delta, "delta", 4, false, -3)      \
  X(US, port, "port", 2, false, 0)        \
  X(SH, level, "level", 2, true, -2)      \
  X(UC, flag, "Flag", 1, false, 0)        \
  X(CH, sign, "sign", 1, false, 0)        \
  X(S, label, "label", 36, true, "ab")

#define KIT_TEST_FIELDS(X)              \
  KIT_TEST_BASE_FIELDS(X)               \
  X(SF, wide, "wide", 4, false, "")     \
  X(SX, raw, "raw", 3, false, "")

KELDO_RECORD_CLASS(KitTestRec, "KITTEST", 5, KIT_TEST_FIELDS);
KELDO_RECORD_CLASS(KitTestBase, "KITBASE", 1, KIT_TEST_BASE_FIELDS);

// The frame's test pair: KitTestRec's table into a new layout (one field
// more) of maximum 5 or 1.
#define KIT_TEST_NEW_FIELDS(X) \
  KIT_TEST_FIELDS(X)           \
  X(UL, added, "added", 4, false, 0)
KELDO_RECORD_CLASS(KitTestNew, "KITNEW", 5, KIT_TEST_NEW_FIELDS);
KELDO_RECORD_CLASS(KitTestNew1, "KITNEW1", 1, KIT_TEST_NEW_FIELDS);

// A protected table with accessors of its own and its own d_activate, which
// counts the records loaded.
#define KIT_TEST_PROT_FIELDS(X) X(S, ident, "ident", 8, false, "")
#define KIT_TEST_PROT_ACCESS(kind, m, name, len, init, def)                                     \
  const d_Char* getIdent() const { return m##_m; }                                             \
  void setIdent(const char* text, unsigned short count) { kitSetTextCount(m##_m, len, text, count); }
KELDO_RECORD_CLASS_SHAPED(KitTestProt, "KITPROT", E_DM_DISK_PROT, 0, KIT_TEST_PROT_FIELDS, KIT_TEST_PROT_ACCESS,
                          KIT_ACTIVATE_OWN);
inline int kitTestProtActivations = 0;
inline void KitTestProt::d_activate() { ++kitTestProtActivations; }

// A layout that is only read: getters, no setters.
KELDO_RECORD_CLASS_SHAPED(KitTestRead, "KITBASE", E_DM_DISK, 1, KIT_TEST_BASE_FIELDS, KIT_X_GETTERS, KIT_ACTIVATE_EMPTY);

// The classes above, for the tests that have the fixture write their tables
// (fixtureAddRecordClasses).
inline const KitClass* const kitTestRecordClasses[] = {&KitTestRec::kitClass(), &KitTestBase::kitClass(),
                                                       &KitTestNew::kitClass(), &KitTestNew1::kitClass(),
                                                       &KitTestProt::kitClass()};
constexpr std::size_t kitTestNbrRecordClasses = sizeof kitTestRecordClasses / sizeof kitTestRecordClasses[0];

#endif
