#include "tools/fixturekit/FixtureWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "datamngt/api/Database.h"
#include "migrator/MigrDatabase.h"
#include "migrator/tarCtxt.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/log/MigrSweeper.h"
#include "tools/fixturekit/FixtureRecord.h"

namespace {

const char scratchTemplate[] = ".keldo_fixture.XXXXXX";

// The scratch directory in work, as an absolute path: what a report that
// ends the run must remove, whatever the working directory is then.
std::string pendingScratch_g;

// The scratch directory removed (tried twice): "" or why it stays.
std::string removeScratch() {
  std::string stays;
  T_fsTreeFailure failure;
  if (!pendingScratch_g.empty() && fsDeleteOwnTree(pendingScratch_g, failure) != 0)
    stays = "cannot remove " + failure.path + ": " + fsErrorText(failure.code);
  pendingScratch_g.clear();
  return stays;
}

// A report ends the run: what stays is said as the report was.
void sweepScratch() {
  const std::string stays = removeScratch();
  if (!stays.empty()) std_err_printf("keldo_fixture: %s\n", stays.c_str());
}

void watchScratch(const std::string& scratch) {
  static bool registered = false;
  if (!registered) MigrSweeper::instance()->registerCleanupRoutine(sweepScratch);
  registered = true;
  std::unique_ptr<char, void (*)(void*)> here(getcwd(nullptr, 0), std::free);
  pendingScratch_g = here ? std::string(here.get()) + "/" + scratch : std::string();
}

bool fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

std::string hostError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Whether the run was asked to stop: the output is given up as after a
// failed write, and the end that follows names the signal.
bool stopped(std::string& error) { return run_stop_pending() != 0 && !fail(error, "stopped by a signal"); }

// What stands at name, a final link itself: 1 something (st set), 0
// nothing, or -1 with the reason in error where the host refused the look,
// which says neither.
int lookAt(const std::string& name, struct stat& st, std::string& error) {
  if (lstat(name.c_str(), &st) == 0) return 1;
  if (errno == ENOENT || errno == ENOTDIR) return 0;
  fail(error, hostError("cannot look at " + name));
  return -1;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The output's directory and its name in it.
void splitOutput(std::string out, std::string& dir, std::string& name) {
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  const std::size_t slash = out.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
  name = slash == std::string::npos ? out : out.substr(slash + 1);
}

// The process's working directory for one piece of work, given back after.
class WorkingDirectory {
 public:
  WorkingDirectory() : saved_m(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectory() {
    if (saved_m >= 0 && fchdir(saved_m) != 0) std::abort();
    if (saved_m >= 0) close(saved_m);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  bool enter(const std::string& dir) { return saved_m >= 0 && chdir(dir.c_str()) == 0; }

 private:
  int saved_m;
};

bool writeTable(d_Database* db, const FixtureTable& t, std::string& error) {
  FixtureExtent extent(db, t.layout);
  extent.makeTableIfNotExisting();
  for (std::size_t slot = 0; slot < t.records.size(); ++slot) {
    FixtureRecord record(t.layout);
    for (const FixtureValue& v : t.records[slot]) record.set(t.layout.fields[v.field], v.bytes);
    if (!extent.add(record))
      return fail(error, "cannot write record " + std::to_string(slot) + " of " + t.layout.table + ": " +
                             extent.getError().what());
  }
  return true;
}

bool writeContainer(const FixtureDesc& desc, const std::string& container, std::string& error) {
  {
    MigrDatabase database;
    database.openDB(container, MigrDatabaseItf::readWrite);
    for (const FixtureTable& t : desc.tables)
      if (stopped(error) || !writeTable(database.getDB(), t, error)) return false;
    database.closeDB();
  }
  d_Database::setDatabaseVersion(container.c_str(), desc.version.c_str(), desc.name.c_str());
  const std::string dm = container + "/dm";
  if (mkdir(dm.c_str(), 0777) != 0 && errno != EEXIST) return fail(error, hostError("cannot make " + dm));
  return true;
}

// The caller's last steps, and then a stop asked for until then, keep the
// old output: false with the reason in error.
bool lastStepsWent(FixtureLastSteps lastSteps, std::string& error) {
  return (lastSteps == nullptr || lastSteps(error)) && !stopped(error);
}

bool packArchive(const std::string& scratch, const std::string& name, FixtureLastSteps lastSteps,
                 std::string& error) {
  C_tarCtxt tar(scratch.c_str());
  // Asked right before the archive takes its name: the tree it was packed
  // from goes first, then come the last steps; a no keeps the old archive.
  bool lastStepsFailed = false;
  const int result = tar.tarDirect(name.c_str(), [&] {
    error = removeScratch();
    lastStepsFailed = !error.empty() || !lastStepsWent(lastSteps, error);
    return !lastStepsFailed;
  });
  if (lastStepsFailed) return false;
  // The writer names the file and the host's reason where it has them.
  if (result != 0)
    return fail(error, "cannot pack " + name + ": " +
                           (tar.failure().empty() ? "archive writer result " + std::to_string(result) : tar.failure()));
  return true;
}

// The complete container in scratch takes the output's name, once the
// caller's last steps went.
bool publish(const std::string& scratch, const std::string& name, bool archive, FixtureLastSteps lastSteps,
             std::string& error) {
  if (archive) return packArchive(scratch, name, lastSteps, error);
  struct stat st;
  if (const int there = lookAt(name, st, error)) return there > 0 ? fail(error, name + " exists") : false;
  if (!lastStepsWent(lastSteps, error)) return false;
  if (rename(scratch.c_str(), name.c_str()) != 0) return fail(error, hostError("cannot make " + name));
  pendingScratch_g.clear();  // it is the output now
  return true;
}

bool checkOutput(const std::string& out, bool archive, std::string& error) {
  struct stat st;
  if (out.empty()) return fail(error, "no output given");
  if (const int there = lookAt(out, st, error); there <= 0) return there == 0;
  if (!archive) return fail(error, out + " exists");
  if (S_ISDIR(st.st_mode)) return fail(error, out + " is a directory");
  return true;
}

}  // namespace

FixtureStatus fixtureWrite(const FixtureDesc& desc, const std::string& out, std::string& error,
                           FixtureLastSteps lastSteps) {
  const bool archive = endsWith(out, ".tar");
  if (!checkOutput(out, archive, error)) return fixtureFailed;
  std::string dir, name;
  splitOutput(out, dir, name);
  WorkingDirectory here;
  if (!here.enter(dir)) {
    error = hostError("cannot enter " + dir);
    return fixtureFailed;
  }
  char scratchName[sizeof scratchTemplate];
  std::memcpy(scratchName, scratchTemplate, sizeof scratchTemplate);
  if (mkdtemp(scratchName) == nullptr) {
    error = hostError("cannot make a scratch directory in " + dir);
    return fixtureFailed;
  }
  const std::string scratch = scratchName;
  watchScratch(scratch);
  // A directory made here gets the usual mode, not mkdtemp's private one.
  const mode_t mask = umask(0);
  umask(mask);
  const bool moded =
      chmod(scratch.c_str(), 0777 & ~mask) == 0 || fail(error, hostError("cannot set the mode of " + scratch));
  const bool done = moded && writeContainer(desc, scratch, error) && publish(scratch, name, archive, lastSteps, error);
  // Only a failure leaves it: a published container took it with it.
  const std::string stays = removeScratch();
  if (!stays.empty()) error += "; " + stays;
  return done ? fixtureDone : fixtureFailed;
}

FixtureStatus fixtureMake(const std::string& descText, const std::string& sourceName, const std::string& out,
                          std::string& error) {
  FixtureDesc desc;
  if (!fixtureParse(descText, sourceName, desc, error)) return fixtureBadDesc;
  return fixtureWrite(desc, out, error);
}
