/*
 * Holds the engine's trace settings in file-scope state loaded from the container's config file by
 * init. It writes trace lines to whichever stream dm_trc_g points at: the trace file or the
 * in-memory stream. The setters change this state and write it back to the config file once a
 * container name is known. Table filters keep up to DM_TRACE_TABLES names, each resolved to a
 * table id only when match first needs it. Before each write the file is checked against its size
 * limit; on overflow it is made anew and the event is noted in a separate diagnostics file.
 */
#include "datamngt/core/TraceLog.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/DmConfigFile.h"
#include "datamngt/error/DmTrace.h"
#include "datamngt/error/Error.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/trace/trace_files.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"

const char traceFileName[] = "dmTraceLog.txt";

namespace {

const char traceSource[] = "src/DATAMNGT/sources/core/TraceLog";
const char overflowFileName[] = "dmTrOverflow";
constexpr unsigned long overflowLimit = 2000;
constexpr unsigned traceNameSize = DM_MAX_TABLE_NAME_SIZE + 1;
constexpr unsigned printedNameLen = 9;

bool datamngt_trace_s = false;
// Kilobytes of 1000 bytes; 0 or below: the memory trace.
std::int64_t fileTraceSize_s = 0;
std::uint32_t fileTraceType_s = 0;
char trace_table_s[DM_TRACE_TABLES][traceNameSize] = {};
T_TableId trace_table_id_s[DM_TRACE_TABLES] = {};
std::uint32_t traceTableCount_s = 0;
char containerName_s[DM_MAX_PATH_NAME_LEN + 1] = {};
CController* controllerP_s = nullptr;
// Why the file trace was refused; never destroyed, as the trace file.
std::string& fileRefusal_s = *new std::string();

// Never destroyed: an exit-time destructor would close the file through the
// file layer, whose own tables may already be gone by then. The engine's
// close closes the file instead (CTraceLog::close).
FileStream& traceFile() {
  alignas(FileStream) static unsigned char storage[sizeof(FileStream)];
  // The placement new runs once, on the first call, so every caller gets the same object. The
  // address comparisons with dm_trc_g rely on that.
  static FileStream* const stream = new (storage) FileStream(traceFileName, true);
  return *stream;
}

// An empty slot and "*" both mean no table.
bool nameSet(const char* name) { return name[0] != '\0' && std::strcmp(name, "*") != 0; }

// File output needs both the trace switch and a positive size.
bool fileTraceWanted() { return datamngt_trace_s && fileTraceSize_s > 0; }

std::string networkTime() {
  std::uint32_t seconds = 0, microseconds = 0;
  xtm_getnetworktime(&seconds, &microseconds);
  char text[31] = {};
  xtm_time_date_str(text, sizeof text, &seconds, &microseconds);
  return text;
}

void storeName(unsigned idx, const char* name) {
  // Before init has set a container name, only the state in memory changes.
  if (containerName_s[0] != '\0') CDmConfigFile(containerName_s).setTraceName(name, idx);
}

// A field's value as the trace shows it, from a host-order record.
void printField(Ostream& stream, const CAttribute& a, const char* record) {
  // The record is in host order. memcpy reads each number at any alignment.
  const char* at = record + a.getOffset();
  stream << "0x" << hex;
  switch (a.getStoredType()) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: stream << static_cast<unsigned long>(static_cast<unsigned char>(*at)); break;
    case E_DM_SHORT: {
      std::int16_t v;
      std::memcpy(&v, at, 2);
      stream << static_cast<short>(v);
      break;
    }
    case E_DM_UNSIGNED_SHORT: {
      std::uint16_t v;
      std::memcpy(&v, at, 2);
      stream << static_cast<unsigned short>(v);
      break;
    }
    case E_DM_STRING:
    case E_DM_BINARY_STRING:
      // Text prints two zero-padded hex digits per byte. The fill goes back to a space afterwards,
      // so later output is not padded with zeros.
      stream << setfill('0');
      for (std::uint32_t i = 0; i < a.getLen(); ++i)
        stream << setw(2) << static_cast<unsigned long>(static_cast<unsigned char>(at[i]));
      stream << setfill(' ');
      break;
    case E_DM_UNSIGNED_INT:
    case E_DM_UNSIGNED_LONG: {
      std::uint32_t v;
      std::memcpy(&v, at, 4);
      stream << static_cast<unsigned long>(v);
      break;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, at, 4);
      stream << static_cast<long>(v);
      break;
    }
  }
  stream << dec;
}

std::string printedName(const char* name) {
  // A name with a dot is quoted before the cut to 9 characters, so the quotes count. "a.b" prints
  // as "\"a.b\"", but a longer name loses its closing quote.
  std::string text = std::strchr(name, '.') != nullptr ? "\"" + std::string(name) + "\"" : std::string(name);
  return text.substr(0, printedNameLen);
}

}  // namespace

bool CTraceLog::isTraceOn() { return datamngt_trace_s; }

void CTraceLog::init(const char* containerName, CController* controller) {
  dm_copyText(containerName_s, containerName, DM_MAX_PATH_NAME_LEN);
  controllerP_s = controller;
  traceTableCount_s = 0;
  CDmConfigFile config(containerName);
  datamngt_trace_s = config.getTrace();
  fileTraceSize_s = config.getFileTraceSize();
  fileTraceType_s = static_cast<std::uint32_t>(config.getFileTraceType());
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
    dm_copyText(trace_table_s[i], config.getTraceName(i), DM_MAX_TABLE_NAME_SIZE);
    trace_table_id_s[i] = 0;
    // Only named slots are counted, so a config with no names leaves the count at 0, and 0 traces
    // every table.
    if (nameSet(trace_table_s[i])) ++traceTableCount_s;
  }
  if (fileTraceWanted()) {
    fileTraceOn();
  } else {
    fileTraceOff();
  }
}

bool CTraceLog::match(T_TableId tableId) {
  if (!datamngt_trace_s) return false;
  if (traceTableCount_s == 0) return true;
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
    // An id of 0 means not yet resolved. A name that tableIdent does not find stays unresolved and
    // is looked up again on the next call.
    if (trace_table_id_s[i] == 0 && nameSet(trace_table_s[i]) && controllerP_s != nullptr) {
      T_TableId id = C_FREE_TABLE;
      if (controllerP_s->getTableContainer().tableIdent(trace_table_s[i], id)) trace_table_id_s[i] = id;
    }
    if (trace_table_id_s[i] != 0 && trace_table_id_s[i] == tableId) return true;
  }
  return false;
}

bool CTraceLog::matchTableName(const char* name) {
  if (!datamngt_trace_s) return false;
  if (traceTableCount_s == 0) return true;
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
    if (nameSet(trace_table_s[i]) && std::strcmp(trace_table_s[i], name) == 0) {
      // Clearing the cached id makes the next match resolve this name anew.
      trace_table_id_s[i] = 0;
      return true;
    }
  }
  return false;
}

void CTraceLog::id() {
  std::uint32_t task = 0;
  xapi_t_ident(nullptr, 0, &task);
  *dm_trc_g << "Network time :" << networkTime().c_str() << " : " << "TASK:" << hex << static_cast<unsigned long>(task)
            << dec << endl;
}

void CTraceLog::reopen() {
  // The file is closed and opened after each entry only while it is the active stream. The memory
  // stream is left as it is.
  if (dm_trc_g == &traceFile()) {
    traceFile().close();
    traceFile().open();
  }
}

void CTraceLog::log(const char* text, Type type) {
  // An entry is written only when its type has a bit set in the type mask.
  if (!datamngt_trace_s || (fileTraceType_s & type) == 0) return;
  id();
  overflowTest();
  *dm_trc_g << text << endl;
  reopen();
}

void CTraceLog::log(const CTable* table, std::uint32_t, const char* buffer, Type type) {
  // Unlike the text log, record data is written without the time and task line.
  if (!datamngt_trace_s || table == nullptr || (fileTraceType_s & type) == 0) return;
  overflowTest();
  Ostream& stream = *dm_trc_g;
  stream << "record data =";
  const CAttributeList& list = table->getAttrList();
  for (std::uint32_t i = 0; i < list.getNbrOfAttr(); ++i) {
    const CAttribute* a = list.getAttribute(i);
    if (i != 0) stream << ",";
    stream << endl << "   " << printedName(a->getName()).c_str() << "=";
    printField(stream, *a, buffer);
  }
  stream << endl;
  reopen();
}

void CTraceLog::storeTrace(bool on) {
  datamngt_trace_s = on;
  if (containerName_s[0] != '\0') CDmConfigFile(containerName_s).setTrace(on);
}

void CTraceLog::off() {
  traceTableCount_s = 0;
  fileTraceSize_s = 0;
  storeTrace(false);
  if (containerName_s[0] != '\0') CDmConfigFile(containerName_s).setFileTraceSize(0);
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
    trace_table_s[i][0] = '\0';
    trace_table_id_s[i] = 0;
    storeName(i, "");
  }
  fileTraceOff();
}

void CTraceLog::setSize(std::uint32_t kiloBytes) {
  fileTraceSize_s = kiloBytes;
  // The line below goes to the stream that fileTraceOn or fileTraceOff selected. A refused or
  // failed open leaves it going where it went before.
  if (kiloBytes != 0) {
    fileTraceOn();
    id();
  } else {
    fileTraceOff();
  }
  *dm_trc_g << "set log size : " << static_cast<unsigned long>(kiloBytes)
            << (kiloBytes != 0 ? " (file trace on)" : " (file trace off)") << endl;
  if (containerName_s[0] != '\0') CDmConfigFile(containerName_s).setFileTraceSize(static_cast<int>(kiloBytes));
}

bool CTraceLog::setTableName(const char* name) {
  // Once every slot is filled, every name is refused, "*" included.
  if (traceTableCount_s >= DM_TRACE_TABLES) return false;
  if (std::strcmp(name, "*") == 0) {
    for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
      trace_table_s[i][0] = '\0';
      trace_table_id_s[i] = 0;
      storeName(i, "");
    }
    traceTableCount_s = 0;
  } else {
    // A name that is too long raises the assertion and is then refused.
    if (std::strlen(name) > DM_MAX_TABLE_NAME_SIZE) {
      UdroAssert("strlen(name) <= 14", traceSource, __LINE__);
      return false;
    }
    // The name goes into the first empty slot. Adding a name, or clearing with "*", also turns the
    // trace on and stores that.
    for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) {
      if (nameSet(trace_table_s[i])) continue;
      std::strcpy(trace_table_s[i], name);
      trace_table_id_s[i] = 0;
      storeName(i, name);
      ++traceTableCount_s;
      break;
    }
  }
  storeTrace(true);
  return true;
}

bool CTraceLog::remTableName(const char* name) {
  bool found = false;
  // Every slot holding the name is cleared. When the last name goes, the trace is switched off,
  // since an empty list would otherwise mean all tables.
  for (unsigned i = 0; traceTableCount_s != 0 && i < DM_TRACE_TABLES; ++i) {
    if (!nameSet(trace_table_s[i]) || std::strcmp(trace_table_s[i], name) != 0) continue;
    trace_table_s[i][0] = '\0';
    trace_table_id_s[i] = 0;
    storeName(i, "");
    --traceTableCount_s;
    found = true;
  }
  if (found && traceTableCount_s == 0) storeTrace(false);
  return found;
}

void CTraceLog::setType(std::uint32_t mask) {
  fileTraceType_s = mask;
  if (containerName_s[0] != '\0') CDmConfigFile(containerName_s).setFileTraceType(static_cast<int>(mask));
  id();
  *dm_trc_g << "set log type : " << static_cast<unsigned long>(mask) << endl;
}

void CTraceLog::info(Ostream* stream) {
  Ostream& s = *stream;
  s << (datamngt_trace_s ? "trace : on " : "trace : off ") << endl;
  if (traceTableCount_s == 0) {
    s << "table : all tables" << endl;
  } else {
    s << "table : [";
    for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) s << (i != 0 ? ", " : "") << trace_table_s[i];
    s << " ]" << endl;
  }
  s << "tableIds : [";
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i)
    s << (i != 0 ? ", " : "") << static_cast<unsigned long>(trace_table_id_s[i]);
  s << " ]" << endl;
  s << "file log size : " << static_cast<long>(fileTraceSize_s) << (fileTraceSize_s > 0 ? " (kb)" : " (memory trace)")
    << endl;
  s << "trace type : " << static_cast<unsigned long>(fileTraceType_s) << endl;
}

void CTraceLog::fileTraceOn() {
  // When diagnostics are refused, the reason is kept for fileRefusal and noted. dm_trc_g stays
  // unchanged, as it also does when openAt returns nonzero.
  fileRefusal_s = dm_diagnosticsRefusal(traceFileName);
  if (!fileRefusal_s.empty()) {
    fileRefusal_s += ": the trace stays in memory";
    dm_noteDiagnostics(traceFileName, fileRefusal_s);
    return;
  }
  if (traceFile().openAt(dm_diagnosticsTarget(traceFileName)) == 0) dm_trc_g = &traceFile();
}

const std::string& CTraceLog::fileRefusal() { return fileRefusal_s; }

void CTraceLog::close() {
  // Pending output is flushed only while the file is the active stream.
  if (dm_trc_g == &traceFile()) dm_trc_g->flush();
  fileTraceOff();
}

void CTraceLog::fileTraceOff() {
  fileRefusal_s.clear();
  traceFile().close();
  // Turning the file trace off always points the trace back at the memory stream.
  dm_trc_g = &dm_trcStream_g;
}

void CTraceLog::overflowTest() {
  if (dm_trc_g != &traceFile() || fileTraceSize_s <= 0) return;
  // A kilobyte here is 1000 bytes: a size of 50 allows 50000 bytes.
  const std::uint64_t limit = static_cast<std::uint64_t>(fileTraceSize_s) * 1000;
  t_stat st{};
  // A trace file whose length the host will not tell is not written on: it
  // could grow past its limit unseen.
  if (const int looked = FSfstat(traceFile().fd(), &st); looked != FS_OK) {
    fileTraceOff();
    fileRefusal_s = std::string(traceFileName) + " : " + fsErrorText(looked) + ": the trace stays in memory";
    dm_noteDiagnostics(traceFileName, fileRefusal_s);
    return;
  }
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  // The limit covers the file's length on disk plus what the stream has gathered but not yet
  // written.
  if (length + traceFile().gathered() <= limit) return;
  // Made anew where the stream resolved it, never by its name again.
  traceFile().openAnew();
  fileTraceOverflow();
}

void CTraceLog::fileTraceOverflow() {
  // The overflow is noted only while the trace is on. The note file is capped by overflowLimit.
  if (!datamngt_trace_s) return;
  dm_appendDiagnostics(overflowFileName, overflowLimit, "OverFlow @ :" + networkTime() + "\n\r");
}

std::uint32_t CTraceLog::getTraceFileSize() { return static_cast<std::uint32_t>(fileTraceSize_s); }

std::uint32_t CTraceLog::getTraceFileType() { return fileTraceType_s; }

// Both conditions must hold, the same ones log checks before writing.
bool CTraceLog::wants(Type type) { return datamngt_trace_s && (fileTraceType_s & type) != 0; }
