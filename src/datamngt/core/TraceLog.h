// The per-table operation trace: while tracing is on for the running
// container, operations on traced tables (all tables when no name is set)
// write a line, and optionally the record data, to the database trace stream
// or to the file "dmTraceLog.txt", whose size it bounds. The settings come
// from the container's "config" file and changes are stored there.
#ifndef KELDO_DATAMNGT_CORE_TRACELOG_H
#define KELDO_DATAMNGT_CORE_TRACELOG_H

#include <cstdint>
#include <string>

#include "datamngt/error/dm_types.h"

class CController;
class CTable;
class Ostream;

class CTraceLog {
 public:
  enum Type : std::uint32_t { readinfo = 1, readdata = 2, writeinfo = 4, writedata = 8 };
  static constexpr unsigned traceLimit_c = DM_TRACE_TABLES;

  virtual ~CTraceLog() = default;

  // Every engine start, for the running container.
  static void init(const char* containerName, CController* controller);
  [[nodiscard]] static bool match(T_TableId tableId);
  [[nodiscard]] static bool matchTableName(const char* name);
  static void log(const char* text, Type type);
  // False when log drops a line of this type: the caller builds none.
  [[nodiscard]] static bool wants(Type type);
  // The record's fields, read from a host-order buffer.
  static void log(const CTable* table, std::uint32_t recordIdx, const char* buffer, Type type);
  static void off();
  static void setSize(std::uint32_t kiloBytes);
  // False when five names are set; "*" traces every table.
  [[nodiscard]] static bool setTableName(const char* name);
  [[nodiscard]] static bool remTableName(const char* name);
  static void setType(std::uint32_t mask);
  static void info(Ostream* stream);
  static void id();
  // The file trace, unless "dmTraceLog.txt" is a file of the run (its
  // refusal is named in the log and kept as fileRefusal).
  static void fileTraceOn();
  static void fileTraceOff();
  // Why the last fileTraceOn kept the trace in memory; "" when it did not.
  [[nodiscard]] static const std::string& fileRefusal();
  // The trace file written out and closed; the memory trace until the next
  // engine start.
  static void close();
  static void fileTraceOverflow();
  [[nodiscard]] static std::uint32_t getTraceFileSize();
  [[nodiscard]] static std::uint32_t getTraceFileType();
  [[nodiscard]] static bool isTraceOn();

 private:
  static void overflowTest();
  static void reopen();
  static void storeTrace(bool on);
};

extern const char traceFileName[];

#endif
