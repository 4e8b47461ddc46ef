#include "datamngt/core/RsTable.h"

CRsTable::CRsTable(CController* controller) : CTable(controller) { persistencyLevel_m = E_DM_RESET_SAFE; }

int CRsTable::open(const char*, void*) { return openInvalid; }

bool CRsTable::readRecords(std::uint32_t, std::uint32_t, char*, std::uint32_t&, std::uint32_t& nbrRetrRec) {
  nbrRetrRec = 0;
  return false;
}
