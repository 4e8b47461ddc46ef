// A reset-safe table: its header, field descriptors and records kept in one
// named buffer of the engine's reset-safe pool, in host order.
//
// Stand-in: the table itself is not built yet. Every buffer is refused as
// having no valid header (open answers 1), so the engine gives it back to
// the pool, and no record operation is possible.
#ifndef KELDO_DATAMNGT_CORE_RSTABLE_H
#define KELDO_DATAMNGT_CORE_RSTABLE_H

#include <cstdint>

#include "datamngt/core/Table.h"

class CRsTable : public CTable {
 public:
  enum OpenResult { openOk = 0, openInvalid = 1 };

  // An empty table for open.
  explicit CRsTable(CController* controller);

  // The table kept in zonePtr under name: openOk, or openInvalid for a bad
  // magic number or header sumcheck.
  int open(const char* name, void* zonePtr);

  bool setMaxNbrRec(std::uint32_t) override { return false; }
  bool updateHeader() override { return false; }
  bool getRecord(std::uint32_t, char*) override { return false; }
  bool readRecords(std::uint32_t, std::uint32_t, char*, std::uint32_t&, std::uint32_t& nbrRetrRec) override;
  bool migrateField(const char*, T_DMmigrateCallback) override { return false; }
  bool rename(const char*) override { return false; }
  bool getAccess(bool) override { return bm_isPresent(); }
  int deleteStorage(bool) override { return 1; }
};

#endif
