#include "datamngt/error/DmConfigFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datamngt/error/Error.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_replace.h"
#include "platform/nodecls/udro_assert.h"

namespace {

const char configSource[] = "src/DATAMNGT/sources/fs/DmConfigFile";
constexpr unsigned readLineSize = 80;  // 79 characters a line
constexpr unsigned numberLen = 20;
constexpr unsigned OPEN_RDWR = 6;
constexpr unsigned OPEN_RDWR_CREATE = 518;
const char* const traceKeys[DM_TRACE_TABLES] = {"traceTable", "traceTable1", "traceTable2", "traceTable3",
                                                "traceTable4"};

void copyText(char* field, const char* text, unsigned max) { dm_copyText(field, text, max); }

// The host path behind a path of the file API: the calling task's
// working-directory prefix, then the path as given.
bool hostPath(const char* nodePath, std::string& host) {
  char cwd[MAX_PATH + 2];
  if (FSgetcwd(cwd, sizeof cwd) != 1 || std::strlen(cwd) >= sizeof cwd - 1) return false;
  host = std::string(cwd + 1) + nodePath;
  if (host.empty()) host = ".";
  return true;
}

}  // namespace

CDmConfigFile::CDmConfigFile(const char* containerName)
    : TextFile(lineBufferSize, lineBuffer_m),
      tableIdFormat_m(E_DM_LEGACY_TABLE_ID_FORMAT),
      dmProtTableIdFormat_m(E_DM_LEGACY_TABLE_ID_FORMAT),
      trace_m(false),
      fileTraceType_m(0),
      fileTraceSize_m(0),
      errLog_m(false) {
  container_m[0] = '\0';
  if (containerName == nullptr) {
    UdroAssert("containerName", configSource, __LINE__);
  } else if (std::strlen(containerName) > DM_MAX_PATH_NAME_LEN) {
    UdroAssert("strlen(containerName)<=100", configSource, __LINE__);
  } else {
    copyText(container_m, containerName, DM_MAX_PATH_NAME_LEN);
  }
  configPath_m = std::string(container_m) + "/config";
  readAll();
}

// One pass over the file answers every key: each takes the first line that
// holds it, as a readCmnd of its own would.
void CDmConfigFile::readAll() {
  char tableId[numberLen + 1];
  char dmProtTableId[numberLen + 1];
  char errLog[textSize];
  char trace[textSize];
  char traceType[numberLen + 1];
  char traceSize[numberLen + 1];
  Query queries[] = {
      {"tableIdFormat", tableId, numberLen},     {"dmProtTableIdFormat", dmProtTableId, numberLen},
      {"name", name_m, DM_VERSION_LEN},          {"version", version_m, DM_VERSION_LEN},
      {"format", format_m, DM_VERSION_LEN},      {"shelf", shelf_m, DM_VERSION_LEN},
      {"nt", nt_m, DM_VERSION_LEN},              {"errlog", errLog, DM_VERSION_LEN},
      {"trace", trace, DM_VERSION_LEN},          {"fileTraceType", traceType, numberLen},
      {"fileTraceSize", traceSize, numberLen},   {traceKeys[0], traceName_m[0], traceNameSize - 1},
      {traceKeys[1], traceName_m[1], traceNameSize - 1}, {traceKeys[2], traceName_m[2], traceNameSize - 1},
      {traceKeys[3], traceName_m[3], traceNameSize - 1}, {traceKeys[4], traceName_m[4], traceNameSize - 1},
  };
  static_assert(DM_TRACE_TABLES == 5, "one query per trace table");
  scan(queries, sizeof queries / sizeof queries[0]);
  auto number = [](const Query& q, int absent) { return q.found ? std::atoi(q.value) : absent; };
  auto isTrue = [](const Query& q) { return q.found && std::strcmp(q.value, "true") == 0; };
  auto text = [](const Query& q, const char* absent) {
    if (!q.found) copyText(q.value, absent, q.len);
  };
  tableIdFormat_m = static_cast<T_DMtableIdFormat>(number(queries[0], 0));
  dmProtTableIdFormat_m = static_cast<T_DMtableIdFormat>(number(queries[1], tableIdFormat_m));
  text(queries[2], "NO_NAME");
  if (std::strcmp(name_m, "empty") == 0) copyText(name_m, "NO_NAME", DM_VERSION_LEN);
  text(queries[3], "empty");
  text(queries[4], "empty");
  text(queries[5], "");
  text(queries[6], "");
  errLog_m = isTrue(queries[7]);
  trace_m = isTrue(queries[8]);
  fileTraceType_m = number(queries[9], 0);
  fileTraceSize_m = number(queries[10], 0);
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) text(queries[11 + i], "");
}

// Made where it is not there (nothing is where its container is not either);
// one the host cannot look at or open is never made anew over the one that
// stands (the open would empty it), nor taken for one without keys: the run
// ends with the host's reason.
bool CDmConfigFile::openConfig() {
  int error = 0;
  const bool there = FsFile::exist(configPath_m.c_str(), error);
  const auto absent = [&error] { return error == FS_ENOENT || error == FS_ENOTDIR; };
  if (!there && !absent()) return configFault("Config file read failed :", error, __LINE__);
  if (open(configPath_m.c_str(), there ? OPEN_RDWR : OPEN_RDWR_CREATE, error)) return true;
  return absent() ? false : configFault("Config file open failed :", error, __LINE__);
}

bool CDmConfigFile::configFault(const char* what, int code, int line) {
  const std::string text = what + configPath_m + ": " + fsErrorText(code);
  CError::NRecError(DM_ERR_RESOURCE, text.c_str(), configSource, line);
  return false;
}

void CDmConfigFile::scan(Query* queries, std::size_t count) {
  if (!openConfig()) return;
  std::size_t open = count;
  char line[readLineSize];
  while (open != 0 && readLine(line, sizeof line)) {
    for (std::size_t i = 0; i < count; ++i) {
      Query& q = queries[i];
      if (q.found) continue;
      const char* at = std::strstr(line, q.key);
      const char* equal = at != nullptr ? std::strchr(at + std::strlen(q.key), '=') : nullptr;
      if (equal == nullptr) continue;
      copyText(q.value, equal + 1, q.len);
      q.found = true;
      --open;
    }
  }
  const int failed = readError();
  close();
  if (failed != 0) configFault("Config file read failed :", failed, __LINE__);
}

bool CDmConfigFile::readCmnd(const char* key, char* value, unsigned short len) {
  Query query = {key, value, len};
  scan(&query, 1);
  return query.found;
}

std::string CDmConfigFile::fileText() const {
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line(std::string("name=") + name_m);
  line(std::string("version=") + version_m);
  line(std::string("format=") + format_m);
  line(std::string("shelf=") + shelf_m);
  line(std::string("nt=") + nt_m);
  if (tableIdFormat_m != 0) line("tableIdFormat=" + std::to_string(static_cast<int>(tableIdFormat_m)));
  if (dmProtTableIdFormat_m != tableIdFormat_m)
    line("dmProtTableIdFormat=" + std::to_string(static_cast<int>(dmProtTableIdFormat_m)));
  line(std::string("errlog=") + (errLog_m ? "true" : "false"));
  line(std::string("trace=") + (trace_m ? "true" : "false"));
  line("fileTraceType=" + std::to_string(fileTraceType_m));
  line("fileTraceSize=" + std::to_string(fileTraceSize_m));
  for (unsigned i = 0; i < DM_TRACE_TABLES; ++i) line(std::string(traceKeys[i]) + "=" + traceName_m[i]);
  return text;
}

// The file API can neither set permission bits nor rename over an existing
// file, and the rewrite must never leave the container without its "config":
// the file layer's host replacement writes a new file beside it and renames
// it into place, keeping the old permission bits. The container is a work
// copy that reaches the disk only inside the output archive, which is
// flushed when it replaces its file; like the container's table files,
// written without a host sync, "config" needs no flush of its own, and a
// hop's stamps cost no disk waits.
void CDmConfigFile::persist() {
  std::string host;
  int error = 0;
  int synced = FS_OK;
  if (hostPath(configPath_m.c_str(), host) &&
      fsHostReplaceText(host, fileText(), FsReplaceSync::ordered, &error) == FsReplaceResult::done &&
      (synced = FSsync()) == FS_OK) {
    return;
  }
  std::string text = "Config file rewrite failed :" + configPath_m;
  // The host's reason of the rewrite, or of the flush after it.
  const int code = error != 0 ? -error : synced;
  if (code != FS_OK) text += ": " + fsErrorText(code);
  CError::NRecError(DM_ERR_RESOURCE, text.c_str(), configSource, __LINE__);
}

bool CDmConfigFile::textOk(const char* text, const char* param, const char* lenExp, unsigned max, int line) {
  if (text == nullptr) {
    CError::Assert(param, configSource, line);
  } else if (std::strlen(text) > max) {
    CError::Assert(lenExp, configSource, line);
  } else if (std::strpbrk(text, "\r\n") != nullptr) {
    CError::Assert((std::string("strpbrk(") + param + ",\"\\r\\n\")==0").c_str(), configSource, line);
  } else {
    return true;
  }
  return false;
}

void CDmConfigFile::setDatabaseNameAndVersion(const char* name, const char* version) {
  if (!textOk(name, "name", "strlen(name)<=DM_VERSION_LEN", DM_VERSION_LEN, __LINE__) ||
      !textOk(version, "version", "strlen(version)<=DM_VERSION_LEN", DM_VERSION_LEN, __LINE__))
    return;
  copyText(name_m, name, DM_VERSION_LEN);
  copyText(version_m, version, DM_VERSION_LEN);
  persist();
}

void CDmConfigFile::setDatabaseShelfAndNt(const char* shelf, const char* nt) {
  if (!textOk(shelf, "shelf", "strlen(shelf)<=DM_VERSION_LEN", DM_VERSION_LEN, __LINE__) ||
      !textOk(nt, "nt", "strlen(nt)<=DM_VERSION_LEN", DM_VERSION_LEN, __LINE__))
    return;
  copyText(shelf_m, shelf, DM_VERSION_LEN);
  copyText(nt_m, nt, DM_VERSION_LEN);
  persist();
}

void CDmConfigFile::setDatabaseFormat(const char* format) {
  if (!textOk(format, "format", "strlen(format)<=DM_VERSION_LEN", DM_VERSION_LEN, __LINE__)) return;
  copyText(format_m, format, DM_VERSION_LEN);
  persist();
}

void CDmConfigFile::setTableIdFormat(T_DMtableIdFormat format) {
  tableIdFormat_m = format;
  dmProtTableIdFormat_m = format;
  persist();
}

void CDmConfigFile::setDmProtTableIdFormat(T_DMtableIdFormat format) {
  dmProtTableIdFormat_m = format;
  persist();
}

void CDmConfigFile::setTraceName(const char* name, unsigned idx) {
  if (idx >= DM_TRACE_TABLES) {
    CError::Assert("idx<DM_TRACE_TABLES", configSource, __LINE__);
    return;
  }
  if (!textOk(name, "name", "strlen(name)<=14", traceNameSize - 1, __LINE__)) return;
  copyText(traceName_m[idx], name, traceNameSize - 1);
  persist();
}

void CDmConfigFile::setErrLog(bool on) {
  errLog_m = on;
  persist();
}

void CDmConfigFile::setTrace(bool on) {
  trace_m = on;
  persist();
}

void CDmConfigFile::setFileTraceType(int type) {
  fileTraceType_m = type;
  persist();
}

void CDmConfigFile::setFileTraceSize(int size) {
  fileTraceSize_m = size;
  persist();
}
