/*
 * Moves the PrtSystemMisc table from the 4.1 layout to the 4.2 one and checks the result. The
 * migration tests the old table's layout, drops the 4.1 table in the desired database, then copies
 * each record through CopyIdentifier. The check runs identifierFits over every 4.2 record and logs
 * how many passed out of how many.
 */
#include "rules/sysmisc/UdroSystMurbMigr_R41_To_42.h"

#include <cstdint>

#include "datamngt/api/Extent.h"
#include "platform/log/LogStream.h"
#include "rules/common/MigrFrame.h"
#include "rules/sysmisc/SysmiscRecords.h"

namespace {

// The old table is tested before anything is dropped: in another layout it
// fails the step and the desired database keeps its copy.
const MigrTableDesc tableLines = {
    .layoutFailure = "Migration failure for PrtSystemMisc table in UdroSysV subsystem",
    .layoutDiffers = "Layout of PrtSystemMisc IN THE OLD  DB DIFFERENT",
    .handleTest = "newPrtSystemMiscTblEntry.isValid()",
};

// Each record framed by its progress lines; the identifier copied with its
// length within the field.
struct CopyIdentifier {
  // Borrowed from the caller's LogStream; the functor must not outlive it.
  Ostream& log;
  bool keeps(const MigrMurbPrtSystemMiscTbl41&) const {
    log << "--------------first step---------" << endl;
    return true;
  }
  void operator()(const MigrMurbPrtSystemMiscTbl41& old, MigrMurbPrtSystemMiscTbl42& rec) const {
    log << "--------------second step---------" << endl;
    // The length is at most the field size less one and is cast to the setter's count: a
    // 20-character 4.1 identifier gives 20, which the 4.2 field holds.
    const unsigned short length = static_cast<unsigned short>(sysmiscIdLength(old));
    log << "UdroSystemId:" << static_cast<unsigned long>(length) << endl;
    rec.setUdroSystemID(old.getUdroSystemID(), length);
    log << "--------------third step---------" << endl;
  }
};

}  // namespace

MigrCode::MigrationStatus UdroSystMurbMigr_R41_To_42::migrationFunction(const d_Database* from, d_Database* to) {
  LogStream log;
  log << " migarte the PrtSystemMisc tbl from release4.1 " << endl;
  // Any result other than migrStatOK becomes migrStatFail.
  return migratePrtSystemMiscTbl(from, to) == migrStatOK ? migrStatOK : migrStatFail;
}

// An absent old table leaves none in the desired database.
MigrCode::MigrationStatus UdroSystMurbMigr_R41_To_42::migratePrtSystemMiscTbl(const d_Database* from,
                                                                              d_Database* to) {
  LogStream log;
  d_Extent<MigrMurbPrtSystemMiscTbl41> oldExtent(from);
  if (migrFrame_oldTable(oldExtent, tableLines, log) == migrOldDiffers) return migrStatFail;
  // Both classes name the table PrtSystemMisc, so the 4.1 table in the desired database is dropped
  // before the 4.2 extent is opened on it.
  d_Extent<MigrMurbPrtSystemMiscTbl41>(to).deleteExtent(true, false);
  d_Extent<MigrMurbPrtSystemMiscTbl42> newExtent(to);
  // Set by migrFrame_copyRecords and logged only after a successful copy.
  std::uint32_t records = 0;
  if (!migrFrame_copyRecords(oldExtent, newExtent, tableLines, CopyIdentifier{log}, records, log))
    return migrStatFail;
  log << static_cast<unsigned long>(records) << " records migrated in the PrtSystemMisc  tbl from release2.0 "
      << endl;
  log << "--------------last step---------" << endl;
  return migrStatOK;
}

namespace {

bool identifierFits(const MigrMurbPrtSystemMiscTbl42& record) {
  // Uses the same 64-character limit as the activation check, but here a long identifier only logs
  // a line and returns false.
  if (sysmiscIdLength(record) <= MigrMurbPrtSystemMiscTbl42::maxUdroSystemIDLength_c) return true;
  LogStream log;
  log << "  maxUdroSystemIDLength check failed " << endl;
  return false;
}

const MigrCheckDesc checkLines = {.stickyValidity = false, .summaryLine = false};

}  // namespace

MigrCode::MigrationStatus UdroSystMurbMigr_R41_To_42::consistencyCheckFunction(d_Database* db) {
  LogStream log;
  log << "  Executing PrtSystemMisc Tbl Consistency checking for the vOZUR release 4.2" << endl;
  log << "  IGMP PrtSystemMisc Tbl consistency check begin" << endl;
  MigrCheckCounts counts;
  // The frame's status is returned unchanged; the counts are only logged.
  const MigrationStatus status =
      migrFrame_checkTable<MigrMurbPrtSystemMiscTbl42>(db, checkLines, identifierFits, counts, log);
  log << static_cast<unsigned long>(counts.validRecords) << " records  out of "
      << static_cast<unsigned long>(counts.allRecords)
      << " records consistency checked OK in the PrtSystemMisc Tbl from release4.2 " << endl;
  return status;
}
