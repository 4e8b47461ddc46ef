// What the user-port steps share: the range rules of "UPSL_UP" and
// "upTCATable" as rule sets, the field rules that several steps use, the
// values a table's copy asks first (the ISDN codec, the product, the shelf
// type) and the texts of the product guards.
#ifndef KELDO_RULES_UPSL_UPSLRULES_H
#define KELDO_RULES_UPSL_UPSLRULES_H

#include <cstdint>
#include <span>

#include "datamngt/api/Database.h"
#include "migrator/MigrCode.h"
#include "platform/log/LogStream.h"
#include "platform/trace/Ostream.h"
#include "rules/common/MigrFrame.h"
#include "rules/common/MigrGuard.h"
#include "rules/common/MigrUtil.h"
#include "rules/upsl/UpslRecords.h"

// The rule set of a release's "UPSL_UP" check. The rules a layout's fields
// allow all apply, in this order: adSt, upType, l1Act and pktSw (type 4),
// imp (type 3, when typeThreeImpMax is set), electCh, clipMod and meter
// (type 3), the gains, the ISDN codec, DSCP and priority bits, imp of every
// port (1 to 32, when typeThreeImpMax is 0), svAtMgc.
struct UpslPortRules {
  bool named;                // adSt, upType, l1Act and pktSw write their messages
  unsigned typeThreeImpMax;  // imp of a type-3 port lies in 1..this; 0: every port's imp in 1..32
  bool clipModLowByte;       // clipMod judged on its low 8 bits as a signed number
};

// 3.4 to 3.5 silent; 3.5 to 3.6 imp to 9; 3.7 to 4.5 imp to 15 (4.1 to 4.2
// judging clipMod on its low byte); release 5 every port's imp.
inline constexpr UpslPortRules upslRules35 = {false, 9, false};
inline constexpr UpslPortRules upslRules36 = {true, 9, false};
inline constexpr UpslPortRules upslRules40 = {true, 15, false};
inline constexpr UpslPortRules upslRules42 = {true, 15, true};
inline constexpr UpslPortRules upslRules5 = {true, 0, false};

// The rules a record breaks, each named one's message written as a line;
// true when it breaks none.
template <class T>
bool upslPortValid(const T& rec, const UpslPortRules& rules) {
  bool valid = true;
  auto fails = [&valid](bool broken, const char* message) {
    if (!broken) return;
    valid = false;
    if (message == nullptr) return;
    LogStream log;
    log << message << endl;
  };
  auto signedIn = [](int value, int low, int high) { return value >= low && value <= high; };
  const bool typeThree = rec.get_upType() == 3;
  const bool typeFour = rec.get_upType() == 4;
  fails(rec.get_adSt() > 1, rules.named ? "adst error" : nullptr);
  fails(!typeThree && !typeFour, rules.named ? "uptype error" : nullptr);
  fails(typeFour && rec.get_l1Act() > 1, rules.named ? "l1act error" : nullptr);
  fails(typeFour && rec.get_pktSw() > 1, rules.named ? "pktsw error" : nullptr);
  if (rules.typeThreeImpMax != 0)
    fails(typeThree && (rec.get_imp() < 1 || rec.get_imp() > rules.typeThreeImpMax), nullptr);
  fails(typeThree && rec.get_electCh() > 1, nullptr);
  if constexpr (requires { rec.get_clipMod(); }) {
    const int clipMod = rules.clipModLowByte ? static_cast<signed char>(rec.get_clipMod() & 0xFF) : rec.get_clipMod();
    fails(typeThree && !signedIn(clipMod, 1, 3), nullptr);
  }
  if constexpr (requires { rec.get_meterMod(); }) {
    fails(typeThree && (rec.get_meterMod() < 1 || rec.get_meterMod() > 2), nullptr);
    fails(!signedIn(rec.get_txGain(), -14, 6), "txGain error");
    fails(!signedIn(rec.get_rxGain(), -14, 6), "rxGain error");
  }
  if constexpr (requires { rec.get_isdnCodec(); }) fails(rec.get_isdnCodec() > 1, "isdnCodec error");
  if constexpr (requires { rec.get_vdscp(); }) {
    fails(!signedIn(static_cast<signed char>(rec.get_vdscp()), -1, 63), "dscp error");
    fails(!signedIn(static_cast<signed char>(rec.get_vp()), -1, 7), "pbit error");
  }
  if (rules.typeThreeImpMax == 0) fails(rec.get_imp() < 1 || rec.get_imp() > 32, "imp error");
  if constexpr (requires { rec.get_svAtMgc(); }) fails(rec.get_svAtMgc() < 1 || rec.get_svAtMgc() > 2, "svAtMgc error");
  return valid;
}

template <class T, const UpslPortRules* rules>
bool upslPortCheck(const T& rec) {
  return upslPortValid(rec, *rules);
}

// The alert thresholds of a port.
bool upslTcaValid(const MigrupTCATable50V& rec);

// The check rows of "UPSL_UP" in layout T and of "upTCATable": validity per
// record, the OK text whatever the counts.
template <class T, const UpslPortRules* rules>
constexpr MigrCheckRow upslPortCheckRow() {
  return {.check = migrFrame_tableCheck<T, upslPortCheck<T, rules>>,
          .table = {.okText = " consistency checked OK in UP_UPSL table", .stickyValidity = false}};
}
inline constexpr MigrCheckRow upslTcaCheckRow = {
    .check = migrFrame_tableCheck<MigrupTCATable50V, upslTcaValid>,
    .table = {.okText = " consistency checked OK in upTCATable table", .stickyValidity = false}};

// The ISDN codec kept when 0 or 1, else 0.
inline d_Octet upslCodec(d_Octet codec) { return codec <= 1 ? codec : 0; }

// A port of an RIDA node (product) above 64 moves down by 56.
d_ULong upslRidaPort(d_ULong port, std::uint32_t product);
// A port above 8 on a shelf of type 0x202C moves up by 8.
d_ULong upslShelfPort(d_ULong port, std::uint32_t shelfType);

// The DN through the new layout's setter (cut to its width), the codec
// normalised: what every copy from release 5 on does.
template <class Old, class New>
void upslCopyPort(const Old& oldRec, New& rec) {
  rec.set_DN(oldRec.get_DN());
  rec.set_isdnCodec(upslCodec(oldRec.get_isdnCodec()));
}

// The field rules into 5.2 (the product's renumbering, the service
// attribute 1), of the alerts into 5.2, and into 5.7.01 (the reserved text
// empty, the rest kept).
void upslPort52(const MigrUPSL_UPTbl51V& oldRec, MigrUPSL_UPTbl52V& rec, std::uint32_t product);
void upslAlerts52(const MigrupTCATable50V& oldRec, MigrupTCATable50V& rec, std::uint32_t product);
void upslPort5701(const MigrUPSL_UPTbl53V& oldRec, MigrUPSL_UPTbl5701V& rec, std::uint32_t shelfType);

// What the copies ask before their presence test, on the copy's log:
// "defaultISDNCodec" of the ISDN profile (0 a-law, 1 mu-law; 0 without a
// usable value, and 0 without a line where the host refused the profile,
// whose report ends the run); the product of the current database; its shelf type (0
// without a readable "EqShelf").
std::uint32_t upslIsdnCodec(const d_Database* from, Ostream& log);
std::uint32_t upslProductType(const d_Database* from, Ostream& log);
std::uint32_t upslShelfType(const d_Database* from, Ostream& log);

// The guard wordings: into 5.2 and 5.3 (create-all line of R52 or R53),
// into 5.6, into 5.7.01; the guarded check's lines.
extern const MigrGuardTexts upslGuardTexts52;
extern const MigrGuardTexts upslGuardTexts53;
extern const MigrGuardTexts upslGuardTexts56;
extern const MigrGuardTexts upslGuardTexts5701;
extern const char* const upslGuardCheckLines[];

// The guards of the steps into 5.2 and 5.3 (a Plon database without user
// ports gets both tables empty) and into 5.7.01 (the release-5.6.01 shelf;
// no variant without user ports is touched).
extern const MigrGuardDesc upslGuard52;
extern const MigrGuardDesc upslGuard53;
extern const MigrGuardDesc upslGuard5701;

// Both tables of a Plon database made empty, the ports in layout Ports.
template <class Ports>
MigrCode::MigrationStatus upslCreateAllTables(d_Database* to) {
  MigrUtil_createDefaultTable<Ports>(to);
  MigrUtil_createDefaultTable<MigrupTCATable50V>(to);
  return MigrCode::migrStatOK;
}

// The two steps into 5.7.01, alike but for the lines of their row: the
// guard, then the row; the guarded check of the 5.7.01 layout.
MigrCode::MigrationStatus upslMigrateInto5701(const d_Database* from, d_Database* to, const MigrTableRow& portTable);
MigrCode::MigrationStatus upslCheckInto5701(d_Database* desired);
bool upslPortsAbsentAt53(const d_Database* database);
bool upslPortsAbsentAt5701(const d_Database* database);

// A guarded step's operations: the guard, then the rows; the guarded check,
// then the check rows.
MigrCode::MigrationStatus upslMigrateGuarded(const d_Database* from, d_Database* to, const MigrGuardDesc& guard,
                                             bool (*guardAbsent)(const d_Database*),
                                             MigrCode::MigrationStatus (*createAll)(d_Database*),
                                             std::span<const MigrTableRow* const> rows);
MigrCode::MigrationStatus upslCheckGuarded(d_Database* desired, bool (*guardAbsent)(const d_Database*),
                                           std::span<const MigrCheckRow> rows, MigrCheckOrder order = {});

#endif
