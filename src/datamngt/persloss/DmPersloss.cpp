/*
 * Passes the database's loss reports to the persistency-loss service through a pointer that init
 * fetches, so init must run before any report, and fullInit needs that pointer too. Each report
 * first goes through readyToReport, which during a self-test capture only records that a loss
 * came. Otherwise the caller's file, line and reason are built into a text, cut to fit, and handed
 * to the service with table and record ids. partialLossNoReset goes instead through the flat
 * interface and asks for no reset.
 */
#include "datamngt/persloss/DmPersloss.h"

#include <cstring>

#include "datamngt/error/Error.h"
#include "datamngt/persloss/PersLoss.h"
#include "platform/fsapi/File.h"
#include "platform/nodecls/udro_assert.h"

// Set by init and by wasPeloActive; null until one of them has run.
PeloNewItfForDataMngt* CPersloss::persloss_m = nullptr;
bool CPersloss::peloInitialized_m = false;
// While set, reports are swallowed and sstPelo_m records that one came.
bool CPersloss::sstIntercept_m = false;
bool CPersloss::sstPelo_m = false;

namespace {

const char perslossSource[] = "src/DATAMNGT/sources/core/Persloss";
constexpr std::size_t peloTextLimit = 100;
// 84 plus the 14 characters of peloTextMark gives 98, so a cut text still fits a 100-character
// info buffer with its terminator.
constexpr std::size_t peloTextCut = 84;
const char peloTextMark[] = "PELO STR ERR!!";

// The source file's name after its last '/', else its last '\\'; keepSeparator
// keeps that separator in front.
const char* sourceName(const char* file, bool keepSeparator) {
  // For example, "core/x/Table.cpp" gives "Table.cpp", or "/Table.cpp" with keepSeparator; a name
  // without either separator comes back whole.
  const char* slash = std::strrchr(file, '/');
  if (slash == nullptr) slash = std::strrchr(file, '\\');
  if (slash == nullptr) return file;
  return keepSeparator ? slash : slash + 1;
}

std::string cutText(std::string text) {
  // A 99-character text passes unchanged; one of 100 or more keeps only its first 84 characters.
  if (text.size() >= peloTextLimit) text = text.substr(0, peloTextCut) + peloTextMark;
  return text;
}

}  // namespace

void CPersloss::init(bool clearResetSafe) {
  persloss_m = Pelo::getInstancePeloForDataMngt();
  if (persloss_m == nullptr) {
    UdroAssert("persloss_m", perslossSource, __LINE__);
    return;
  }
  persloss_m->initPelo(clearResetSafe);
  peloInitialized_m = true;
}

bool CPersloss::wasPeloActive() {
  // Fetched here as well, so this works before init has run.
  persloss_m = Pelo::getInstancePeloForDataMngt();
  return persloss_m != nullptr && persloss_m->wasPeloActive();
}

void CPersloss::fullInit(bool raisePeloAlarm, bool clearResetSafe) {
  if (persloss_m == nullptr) {
    UdroAssert("persloss_m", perslossSource, __LINE__);
    return;
  }
  persloss_m->initPeloPersistentDataStorage(raisePeloAlarm, clearResetSafe);
}

std::string CPersloss::peloText(const char* reason, const char* file, int line) {
  return cutText(std::string(sourceName(file, false)) + "," + std::to_string(line) + "," + reason + "\r\n");
}

bool CPersloss::readyToReport() {
  // Checked before the init state, so a capture records losses even before init.
  if (sstIntercept_m) {
    sstPelo_m = true;
    return false;
  }
  if (!peloInitialized_m) {
    CError::Assert("peloInitialized_m", perslossSource, __LINE__);
    return false;
  }
  if (persloss_m == nullptr) {
    UdroAssert("persloss_m", perslossSource, __LINE__);
    return false;
  }
  return true;
}

void CPersloss::dmPelo(const char* reason, const char* file, int line, T_TableId tableId, std::uint32_t recordId) {
  if (!readyToReport()) return;
  persloss_m->dmPelo(peloText(reason, file, line).c_str(), tableId, recordId, false, false, false);
}

void CPersloss::dmPeloDel(const char* reason, const char* file, int line, bool deleteRsTables, bool deleteDmTables,
                          bool deleteDmProtTables) {
  if (!readyToReport()) return;
  // The same cut as peloText, in the form "code:/Table.cpp ,line:42 ,reason:...", with the
  // separator kept before the file name.
  const std::string text = cutText(std::string("code:") + sourceName(file, true) + " ,line:" + std::to_string(line) +
                                   " ,reason:" + reason + "\r\n");
  persloss_m->dmPelo(text.c_str(), C_FREE_TABLE, C_FREE_TABLE, deleteRsTables, deleteDmTables, deleteDmProtTables);
}

void CPersloss::handleFileError(const FsFileName& fileName, const char* file, int line) {
  // The reason already ends in DM_ENDL, and dmPelo then adds its own line end.
  dmPelo((std::string("File error in DM:") + static_cast<const char*>(fileName) + DM_ENDL).c_str(), file, line,
         C_FREE_TABLE, C_FREE_TABLE);
}

void CPersloss::handleFileError(const FsFile& dmFile, const char* file, int line) {
  // getFilePath only reads the name the file was opened with.
  const char* path = const_cast<FsFile&>(dmFile).getFilePath();
  dmPelo((std::string("File error :") + path + DM_ENDL).c_str(), file, line, C_FREE_TABLE, C_FREE_TABLE);
}

void CPersloss::sstInterceptBegin() {
  // Cleared first, so sstInterceptEnd reports only losses since this call.
  sstPelo_m = false;
  sstIntercept_m = true;
}

void CPersloss::sstInterceptEnd(bool& captured) {
  sstIntercept_m = false;
  captured = sstPelo_m;
}

void CPersloss::partialLossNoReset(const char* reason) {
  // Checked before capture, so an over-long reason asserts even during a capture.
  if (std::strlen(reason) >= peloTextLimit) {
    UdroAssert("strlen(reason)<100", perslossSource, __LINE__);
    return;
  }
  if (!readyToReport()) return;
  T_PELO_AlarmInfo info{};
  info.status = 1;
  info.tableId = C_FREE_TABLE;
  info.recordId = C_FREE_TABLE;
  // The limit is one below the size of the zero-filled buffer.
  dm_copyText(info.info, reason, sizeof info.info - 1);
  // With reset false the service takes raisePeloAlarmWithoutReset instead of pelo.
  persloss_activate_normal(info, false);
}
