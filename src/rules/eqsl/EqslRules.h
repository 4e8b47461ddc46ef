// What several MgchEqsl steps share: the range rules of their checks, the
// field rules of the board and IP-settings copies, the recreate form of a
// single-table step and the product guard of the 5.2 and 5.3 steps.
#ifndef KELDO_RULES_EQSL_EQSLRULES_H
#define KELDO_RULES_EQSL_EQSLRULES_H

#include <cstring>

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/eqsl/EqslRecords.h"

constexpr d_ULong minVlan = 2;
constexpr d_ULong maxVlan = 4093;
constexpr d_ULong defaultVlan = 0;
constexpr d_Octet minLnxPort = 1;
constexpr d_Octet maxLnxPort = 24;
constexpr d_UShort maxBrdType40 = 11;
constexpr std::size_t maxDhcpOpt_Len = 64;

inline bool eqslVlanInRange(d_ULong vlan) { return vlan >= minVlan && vlan <= maxVlan; }

// The IP settings of any release: the access VLAN in range, the provider
// VLAN in range or unset.
template <class T>
bool eqslVlanValid(const T& rec) {
  return eqslVlanInRange(rec.get_xlVlan()) && (rec.get_prVlan() == defaultVlan || eqslVlanInRange(rec.get_prVlan()));
}

// The 5.2 IP settings: the VLANs, and a DHCP option text the field can hold.
template <class T>
bool eqslXles52Valid(const T& rec) {
  return eqslVlanValid(rec) && strnlen(rec.get_DhcpOpt(), maxDhcpOpt_Len) <= maxDhcpOpt_Len;
}

inline bool eqslBoardTypeOf34(d_UShort type) { return type == 0 || type == 2; }
inline bool eqslBoardTypeOf40(d_UShort type) { return type <= maxBrdType40; }
inline bool eqslLnxPortInRange(d_Octet port) { return port >= minLnxPort && port <= maxLnxPort; }

// A 3.4 board, checked without a message.
template <class T>
bool eqslBoard34Valid(const T& rec) {
  return eqslBoardTypeOf34(rec.get_BrdType()) && eqslLnxPortInRange(rec.get_LnxPort());
}

// A board whose type passed typeValid or not: each broken rule writes its
// line ("Board Type: ", "Zorv port Type: " and the value).
bool eqslBoardLogged(bool typeValid, d_UShort type, d_Octet port);

template <class T>
bool eqslBoard35Valid(const T& rec) {
  return eqslBoardLogged(eqslBoardTypeOf34(rec.get_BrdType()), rec.get_BrdType(), rec.get_LnxPort());
}
template <class T>
bool eqslBoard40Valid(const T& rec) {
  return eqslBoardLogged(eqslBoardTypeOf40(rec.get_BrdType()), rec.get_BrdType(), rec.get_LnxPort());
}

// Every record passes: a check that only counts.
template <class T>
bool eqslAnyRecord(const T&) {
  return true;
}

// The board types renumbered at 4.2 and again at 4.5: 7 becomes 10, 5
// becomes 8, any other stays.
d_UShort eqslRenumberedBoardType(d_UShort type);
template <class Old, class New>
void eqslRenumberBoard(const Old& old, New& rec) {
  rec.set_BrdType(eqslRenumberedBoardType(old.get_BrdType()));
}

// A 5.2 IP-settings record leaves the 5.2 and 5.3 steps with the IP mode and
// DHCP option at their defaults, whatever it held.
template <class Old>
void eqslXlesDefaults(const Old&, MigrEQSL_XLESTbl52V& rec) {
  rec.set_IPMode(MIGR_EQSL_XLES_IPMode_DefValue);
  rec.set_DhcpOpt(MIGR_EQSL_XLES_DhcpOpt_DefValue);
}

// The recreate form of the single-table steps 3.7 to 4.5: the table made
// empty in its new layout first; an absent old table leaves it so, silently;
// one in another layout writes the one line and fails; the records are
// copied without counts. A full new table ends the copy with its line.
constexpr MigrTableDesc eqslRecreate(const char* inconsistent) {
  return {.layoutFailure = inconsistent,
          .handleTest = "newTblEntry.isValid()",
          .dropNew = migrDropAfterOpen,
          .preCreate = true,
          .compareCounts = false};
}

// The IP settings into the 5.2 layout (at 5.2 and again at 5.3): the table
// made empty in that layout before the old one is read, the frame's copy
// with its lines.
constexpr MigrTableDesc eqslXlesRecreate(const char* handleTest, const char* closing) {
  return {.notFound = "isClassSchemaPresent returned false: XLES_EQSL Table not found.",
          .layoutFailure = "Migration failure for ZAVO_EQSL table in MgchEqsl subsystem",
          .layoutDiffers = "Layout of ZAVO_EQSL IN THE OLD  DB DIFFERENT",
          .handleTest = handleTest,
          .closing = closing,
          .dropNew = migrDropBeforeOld,
          .preCreate = true,
          .oldCountText = " record found in old table"};
}

// The count-only checks of 4.1, 4.2 and 4.5: a table in another layout
// writes the step's line and fails; an absent one counts 0.
constexpr MigrCheckDesc eqslCountCheck(const char* okText, const char* inconsistent) {
  return {.okText = okText, .layoutLine1 = inconsistent, .absent = migrCheckAbsentGoOn, .countOnly = true};
}
inline constexpr const char* eqslBoard42Inconsistent = "R4.2Old EQSL_BOARD TABLE is inconsistent with input one";
inline constexpr MigrCheckDesc eqslBoardCountCheck = eqslCountCheck(
    " records consistency checked OK in the EQSL_BOARD Table from release VOZUR 4.1", eqslBoard42Inconsistent);

// The product guard of the 5.2 and 5.3 steps around the table row: a Plon
// database without the old table gets every default table, an Orva-V one is
// left alone.
MigrCode::MigrationStatus eqslGuardedMigration(const d_Database* from, d_Database* to, const MigrGuardTexts& texts,
                                               bool (*guardMigrate)(const d_Database*), const MigrTableRow& row);
// EQSL_NODE in the 4.1 layout and EQSL_XLES in the 5.2 layout, empty where new.
MigrCode::MigrationStatus eqslCreateAllDefaultTables(d_Database* to);
extern const MigrGuardTexts eqslGuardTexts52;
extern const MigrGuardTexts eqslGuardTexts53;

#endif
