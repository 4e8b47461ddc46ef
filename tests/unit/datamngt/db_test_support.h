// Helpers for the database tests, which run inside the node: the tool's
// start-up with XAPI and the debug dispatcher, then GoogleTest as the body of
// "ROOT"; captured error reports; scratch directories; child runs for cases
// that end the run; the fixture tool; and an engine prepared through the
// set-up steps its init runs.
#ifndef KELDO_TESTS_DATAMNGT_DB_TEST_SUPPORT_H
#define KELDO_TESTS_DATAMNGT_DB_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/InitValues.h"
#include "test_files.h"

class CController;
class CFileTable;

namespace dbt {

[[noreturn]] void runTests();

struct Report {
  std::uint32_t type;
  std::uint32_t cls;
  std::string user;
  std::string file;
  int line;
  std::string info;
};
// Keeps every report (and returns to the reporter) until stopped.
void captureReports();
void stopCapture();
const std::vector<Report>& reports();
void clearReports();
// The reports of one class, or with an info text containing text.
std::vector<Report> reportsOfClass(std::uint32_t cls);
bool reported(std::uint32_t type, std::uint32_t cls, const std::string& infoPart);

// The debug console's output since the last clear.
std::string console();
void clearConsole();

// A fresh working directory (of the process and the file API) for one case,
// and the plain file helpers: the shared test support's.
using TempDir = testsupport::ScratchDir;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

// The names in a directory (hidden ones too), sorted.
std::vector<std::string> listDir(const std::string& path);
std::string hex(const std::string& bytes);
std::string unhex(const std::string& hexText);
std::string sha256(const std::string& path);

// The body run in a child process; its exit status and what it wrote to
// standard error (where the plain error handler prints each report as
// "error type T (0xT), class C, user U, info I").
struct ChildResult {
  int status;  // exit status, or -1 when it did not exit
  std::string err;
};
ChildResult runChild(const std::function<void()>& body);

// While it lives, each close of a file through the file API is made and then
// answered FS_EIO, as a close after writes whose bytes the host could not
// store; closeCount() counts them.
class FailingCloses {
 public:
  FailingCloses();
  ~FailingCloses();
  FailingCloses(const FailingCloses&) = delete;
  FailingCloses& operator=(const FailingCloses&) = delete;
  static int closeCount();
};

// A program's exit status, standard output and standard error.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};
ToolResult dbfixture(const std::vector<std::string>& args);
// Writes the fixture text into a file and makes the container dir from it.
void makeFixture(const std::string& fixtureText, const std::string& dir);

// The engine's initial values for a container (legacy limits, cache 5000,
// the engine's reset-safe pool table).
T_InitValues engineValues(const std::string& container);

// A class description filled as registration would fill it.
struct FieldDef {
  const char* name;
  T_DMfieldType type;
  std::uint32_t length;
  bool initValueUsed = false;
  std::uint32_t initValue = 0;
};
d_ClassDescription describe(const char* name, T_DMpersistencyLevel level, std::uint32_t maxObjects,
                            const std::vector<FieldDef>& fields);
// The same fields as a creation's field list, ended by an empty name.
std::vector<T_FieldDescriptItf> fieldList(const std::vector<FieldDef>& fields);
// The reference table: a (d_Octet), b (d_ULong), c (d_Short), s (d_Char[6]).
d_ClassDescription testtblDescription();

// A new table of the class in the engine, registered at the lowest free id of
// its location (or at wantedId when given) with its header rewritten.
CFileTable* createTable(CController& controller, const d_ClassDescription& cd, T_TableId wantedId = C_FREE_TABLE);
// An existing table file opened and registered at its own id; null when open refused.
CFileTable* openTable(CController& controller, const std::string& fileName, int* result = nullptr);

// A host-order record of a table with fields set by name.
class RecordImage {
 public:
  explicit RecordImage(const CFileTable& table);
  RecordImage& id(T_RecordId id);
  RecordImage& set(const char* field, std::uint32_t value);
  RecordImage& text(const char* field, const std::string& value);
  std::uint32_t get(const char* field) const;
  std::string getText(const char* field) const;
  char* data() { return &bytes_m[0]; }
  const std::string& bytes() const { return bytes_m; }

 private:
  const CFileTable& table_m;
  std::string bytes_m;
};

// An engine on a container, prepared through the set-up steps its init runs,
// in their order; the first database object's engine while it lives.
class Engine {
 public:
  explicit Engine(const std::string& container, T_DMtableIdFormat format = E_DM_LEGACY_TABLE_ID_FORMAT,
                  std::uint32_t cacheSize = 5000, const std::vector<T_RS_pool_desc>& pools = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  CController& controller() { return *controller_m; }
  // Writes every dirty cached record to the table files.
  void flush();

 private:
  std::vector<T_RS_pool_desc> pools_m;
  T_InitValues values_m;
  CController* controller_m;
};

}  // namespace dbt

#endif
