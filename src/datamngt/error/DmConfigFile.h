// A container's "config" file: its identity (name, version, format, shelf,
// NT) and the engine settings kept with it (table-id formats, error logging,
// tracing). Read whole at construction (one pass over the file), rewritten
// whole by every setter.
//
// The file: the container path + "/config", lines of key "=" value ended by
// "\r\n", written in this order (tableIdFormat only when not 0,
// dmProtTableIdFormat only when it differs from tableIdFormat):
//   name=%s  version=%s  format=%s  shelf=%s  nt=%s  tableIdFormat=%d
//   dmProtTableIdFormat=%d  errlog=true|false  trace=true|false
//   fileTraceType=%d  fileTraceSize=%d  traceTable=%s  traceTable1..4=%s
// A key is found anywhere in a line of at most 79 characters (cut at '\r');
// its value is the rest of the line after the '=' that follows it.
#ifndef KELDO_DATAMNGT_ERROR_DMCONFIGFILE_H
#define KELDO_DATAMNGT_ERROR_DMCONFIGFILE_H

#include <cstddef>
#include <string>

#include "datamngt/error/dm_types.h"
#include "platform/fsapi/File.h"

class CDmConfigFile : public TextFile {
 public:
  // The room of each text, its final NUL included.
  static constexpr unsigned textSize = DM_VERSION_LEN + 1;
  static constexpr unsigned traceNameSize = 15;

  explicit CDmConfigFile(const char* containerName);
  CDmConfigFile(const CDmConfigFile&) = delete;
  CDmConfigFile& operator=(const CDmConfigFile&) = delete;

  [[nodiscard]] const char* getDatabaseName() const { return name_m; }
  [[nodiscard]] const char* getDatabaseVersion() const { return version_m; }
  [[nodiscard]] const char* getDatabaseShelf() const { return shelf_m; }
  [[nodiscard]] const char* getDatabaseNt() const { return nt_m; }
  [[nodiscard]] const char* getDatabaseFormat() const { return format_m; }
  [[nodiscard]] T_DMtableIdFormat getTableIdFormat() const { return tableIdFormat_m; }
  [[nodiscard]] T_DMtableIdFormat getDmProtTableIdFormat() const { return dmProtTableIdFormat_m; }
  [[nodiscard]] bool getErrLog() const { return errLog_m; }
  [[nodiscard]] bool getTrace() const { return trace_m; }
  [[nodiscard]] int getFileTraceType() const { return fileTraceType_m; }
  [[nodiscard]] int getFileTraceSize() const { return fileTraceSize_m; }
  // Null above the last index.
  [[nodiscard]] const char* getTraceName(unsigned idx) const { return idx < DM_TRACE_TABLES ? traceName_m[idx] : nullptr; }

  // Each stores its value(s) and rewrites the file. A missing, over-long or
  // multi-line text is a database assertion and changes nothing.
  void setDatabaseNameAndVersion(const char* name, const char* version);
  void setDatabaseShelfAndNt(const char* shelf, const char* nt);
  void setDatabaseFormat(const char* format);
  void setTableIdFormat(T_DMtableIdFormat format);
  void setDmProtTableIdFormat(T_DMtableIdFormat format);
  void setTraceName(const char* name, unsigned idx);
  void setErrLog(bool on);
  void setTrace(bool on);
  void setFileTraceType(int type);
  void setFileTraceSize(int size);

  // Opens the file read-write, created empty when it does not exist.
  [[nodiscard]] bool openConfig();
  // A host fault of the file: the run ends, with the host's reason; false.
  bool configFault(const char* what, int code, int line);
  // The value of key, cut to len characters, into value (len + 1 bytes).
  [[nodiscard]] bool readCmnd(const char* key, char* value, unsigned short len);
  // Writes every value into a temporary file of the container directory and
  // puts it in place of "config", keeping the old permission bits; a failure
  // keeps the old file and ends the run.
  void persist();

 private:
  static constexpr unsigned lineBufferSize = 100;

  // A key looked for and where its value goes (len + 1 bytes).
  struct Query {
    const char* key;
    char* value;
    unsigned short len;
    bool found = false;
  };

  void readAll();
  // Reads the file once: each query takes the first line holding its key.
  void scan(Query* queries, std::size_t count);
  [[nodiscard]] std::string fileText() const;
  // A setter's text check: given, at most max characters, one line.
  [[nodiscard]] bool textOk(const char* text, const char* param, const char* lenExp, unsigned max, int line);

  char lineBuffer_m[lineBufferSize];
  char name_m[textSize];
  char version_m[textSize];
  char shelf_m[textSize];
  char nt_m[textSize];
  char format_m[textSize];
  T_DMtableIdFormat tableIdFormat_m;
  T_DMtableIdFormat dmProtTableIdFormat_m;
  char traceName_m[DM_TRACE_TABLES][traceNameSize];
  bool trace_m;
  int fileTraceType_m;
  int fileTraceSize_m;
  bool errLog_m;
  char container_m[DM_MAX_PATH_NAME_LEN + 1];
  std::string configPath_m;
};

#endif
