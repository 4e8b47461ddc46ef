/*
 * Implements the user-port rules that need more than a header: the alert check, the port
 * renumberings, the field copies into 5.2 and 5.7.01, the values read from the source, the guard
 * texts and descriptors, and the guarded frames. A guarded step runs the product guard first and
 * copies its rows only when the guard lets it go on.
 */
#include "rules/upsl/UpslRules.h"

#include <cstring>

#include "migrator/MigrCdeTags.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/MigrReadCDE4UP.h"

// Both rules are tested even after one fails, so each gets its own line; for example tcaEn 0 with
// lossThd 120 logs two lines and returns false.
bool upslTcaValid(const MigrupTCATable50V& rec) {
  bool valid = true;
  LogStream log;
  if (rec.get_tcaEn() != 1 && rec.get_tcaEn() != 2) {
    log << "tcaEn consistency check failure" << endl;
    valid = false;
  }
  if (rec.get_lossThd() > 100) {
    log << "lossThd consistency check failure" << endl;
    valid = false;
  }
  return valid;
}

d_ULong upslRidaPort(d_ULong port, std::uint32_t product) {
  // Example: on an RIDA product port 70 becomes 14 and port 64 stays 64; any other product keeps
  // every port.
  return product == Migr_Util_shelf_type_RIDA && port > 64 ? port - 56 : port;
}

d_ULong upslShelfPort(d_ULong port, std::uint32_t shelfType) {
  constexpr std::uint32_t ridaShelf = 0x202C;
  // Example: port 9 on this shelf type becomes 17, port 8 stays 8.
  return shelfType == ridaShelf && port > 8 ? port + 8 : port;
}

void upslPort52(const MigrUPSL_UPTbl51V& oldRec, MigrUPSL_UPTbl52V& rec, std::uint32_t product) {
  // The port id is renumbered for the product first; upslCopyPort then sets DN and codec, and
  // svAtMgc is forced to 1 whatever the old record held.
  rec.set_portId(upslRidaPort(oldRec.get_portId(), product));
  upslCopyPort(oldRec, rec);
  rec.set_svAtMgc(1);
}

void upslAlerts52(const MigrupTCATable50V& oldRec, MigrupTCATable50V& rec, std::uint32_t product) {
  // Only the port id is written here; every other field stays as rec already holds it.
  rec.set_portId(upslRidaPort(oldRec.get_portId(), product));
}

void upslPort5701(const MigrUPSL_UPTbl53V& oldRec, MigrUPSL_UPTbl5701V& rec, std::uint32_t) {
  upslCopyPort(oldRec, rec);
  // The reserved text, new in 5.7.01, starts empty.
  rec.set_ReSrv("");
}

std::uint32_t upslIsdnCodec(const d_Database*, Ostream& log) {
  MigrReadCDE4UP* reader = MigrReadCDE4UP::getMigrReadCDEInstance();
  // Zeroed buffers with one slot more than the reader's value slots; only the first text is read
  // below.
  char tempCdeParaStr[MigrReadCDE4UP::valueSlots + 1][cdeWordSlot] = {};
  d_ULong tempCdeParaStrLen[MigrReadCDE4UP::valueSlots + 1] = {};
  d_ULong tempCdeParaDigit[MigrReadCDE4UP::valueSlots + 1] = {};
  d_ULong tempCdeParaNum = 0;
  d_Octet isdnCodecVal = 0;
  const int answer = reader->GetParamValueFromCDEProfile(cdeIsdnTag, "defaultISDNCodec", tempCdeParaStr,
                                                         tempCdeParaStrLen, tempCdeParaDigit, &tempCdeParaNum,
                                                         cdeFormatText);
  // A profile the host refused ends the run: no line passes the default off as the profile's.
  if (answer == cdeFailed) return isdnCodecVal;
  // Only "u_law" gives 1; "a_law" keeps 0 silently, any other text keeps 0 with an out-of-range
  // line, and a missing parameter keeps 0 with its own line.
  if (answer == cdeFound) {
    log << "defaultISDNCodec in CDE is " << tempCdeParaStr[0] << endl;
    if (std::strcmp(tempCdeParaStr[0], "u_law") == 0) {
      isdnCodecVal = 1;
    } else if (std::strcmp(tempCdeParaStr[0], "a_law") != 0) {
      log << "defaultISDNCodec in CDE is out of range, set it to " << static_cast<unsigned long>(isdnCodecVal) << endl;
    }
  } else {
    log << "defaultISDNCodec can't be read from src cde files, set it to " << static_cast<unsigned long>(isdnCodecVal)
        << endl;
  }
  log << "isdnCodecVal is set it to " << static_cast<unsigned long>(isdnCodecVal) << endl;
  return isdnCodecVal;
}

std::uint32_t upslProductType(const d_Database* from, Ostream&) { return MigrUtil_getProductType(from); }

std::uint32_t upslShelfType(const d_Database* from, Ostream& log) {
  d_UShort shelfType = 0;
  // The shelf type is returned whether or not the read succeeded; only the log line differs.
  if (getActualShelfType(from, shelfType) == MigrCode::migrStatOK)
    log << "getActualShelfType is " << static_cast<unsigned long>(shelfType) << endl;
  else
    log << "getActualShelfType, other types" << endl;
  return shelfType;
}

namespace {

constexpr const char* ridaContinues = "RIDA's database, normal mgch_upsl mig continue";
constexpr const char* unknownProduct = "unknow product type";
constexpr const char* ignoreWithoutPorts = "ignore migration for db without upsl tables";

}  // namespace

// The 5.2 and 5.3 texts differ only in their last line, the one naming the release whose tables
// are all created.
const MigrGuardTexts upslGuardTexts52 = {
    ridaContinues,  "plon's database",  "orva-v's db",
    unknownProduct, ignoreWithoutPorts, "this is R52, so create all upsl tables",
};
const MigrGuardTexts upslGuardTexts53 = {
    ridaContinues,  "plon's database",  "orva-v's db",
    unknownProduct, ignoreWithoutPorts, "this is R53, so create all upsl tables",
};
// These texts and the 5.7.01 ones leave the create-all line null.
const MigrGuardTexts upslGuardTexts56 = {
    "RIDA's database, no need to migrate SLUpTbl",
    "plon's database, no need to migrate SLUpTbl",
    "orva-v's db, migarte the SLUpTbl table from VOZUR release 5.5.02 to 5.6",
    unknownProduct,
    "ignore megaco db migration from 5.5.02 to 5.6 for db without upsl tables",
    nullptr,
};
const MigrGuardTexts upslGuardTexts5701 = {
    ridaContinues,
    "plon's database, normal mgch_upsl mig continue",
    "orva-v's database, normal mgch_upsl mig continue",
    unknownProduct,
    ignoreWithoutPorts,
    nullptr,
};
const MigrGuardDesc upslGuard52 = {
    .product = MigrUtil_getProductType, .plonCreatesAll = true, .texts = &upslGuardTexts52};
const MigrGuardDesc upslGuard53 = {
    .product = MigrUtil_getProductType, .plonCreatesAll = true, .texts = &upslGuardTexts53};
// Unlike the 5.2 and 5.3 guards, this one reads the product through the 5.6.01 query, creates no
// tables for Plon and sets ridaGuarded.
const MigrGuardDesc upslGuard5701 = {.product = MigrUtil_getProductType_from_R5601,
                                     .plonCreatesAll = false,
                                     .texts = &upslGuardTexts5701,
                                     .ridaGuarded = true};

const char* const upslGuardCheckLines[] = {"we are in nt keldo, and we are dealing with orva-v db.",
                                           "need no migration of UPSL, so we quit", nullptr};

MigrCode::MigrationStatus upslMigrateGuarded(const d_Database* from, d_Database* to, const MigrGuardDesc& guard,
                                             bool (*guardAbsent)(const d_Database*),
                                             MigrCode::MigrationStatus (*createAll)(d_Database*),
                                             std::span<const MigrTableRow* const> rows) {
  MigrCode::MigrationStatus status = MigrCode::migrStatOK;
  {
    LogStream log;
    // The log is scoped to the guard so it closes before the rows run; a false result ends the
    // step with the guard's status.
    if (!migrFrame_productGuard(from, to, guard, guardAbsent, createAll, status, log)) return status;
  }
  return migrFrame_migrateRows(from, to, rows);
}

MigrCode::MigrationStatus upslCheckGuarded(d_Database* desired, bool (*guardAbsent)(const d_Database*),
                                           std::span<const MigrCheckRow> rows, MigrCheckOrder order) {
  {
    LogStream log;
    // A true guard answer skips every check row and reports OK.
    if (migrFrame_guardedCheck(desired, guardAbsent, upslGuardCheckLines, log)) return MigrCode::migrStatOK;
  }
  return migrFrame_checkRows(desired, rows, order);
}

bool upslPortsAbsentAt53(const d_Database* database) { return MigrUtil_exists<MigrUPSL_UPTbl53V>(database); }

bool upslPortsAbsentAt5701(const d_Database* database) { return MigrUtil_exists<MigrUPSL_UPTbl5701V>(database); }

MigrCode::MigrationStatus upslMigrateInto5701(const d_Database* from, d_Database* to, const MigrTableRow& portTable) {
  const MigrTableRow* const tables[] = {&portTable};
  // One row only and no create-all function; the guard tests the 5.3 layout through
  // upslPortsAbsentAt53.
  return upslMigrateGuarded(from, to, upslGuard5701, upslPortsAbsentAt53, nullptr, tables);
}

MigrCode::MigrationStatus upslCheckInto5701(d_Database* desired) {
  // Built once on first call; the 5.7.01 layout is checked with the release-5 rules and the
  // default order.
  static const MigrCheckRow checks[] = {upslPortCheckRow<MigrUPSL_UPTbl5701V, &upslRules5>()};
  return upslCheckGuarded(desired, upslPortsAbsentAt5701, checks);
}
