// The engine's archive steps over the tar reader and writer: the input
// archive unpacked and its database container found, the CDE parameter
// archive unpacked, and the migrated container packed. Results are 0 for
// success and 1 for any failure; the reader refuses anything unsafe (names
// leaving the directory, links, truncated or damaged archives).
#ifndef KELDO_MIGRATOR_MIGRDMTAR_H
#define KELDO_MIGRATOR_MIGRDMTAR_H

#include <string>
#include <vector>

#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_target.h"

class C_untarCtxt;

class MigrDmTar {
 public:
  // Unpacks archive into baseDir; container receives the parent of the "dm"
  // directory found below baseDir, the one container an archive may hold
  // (two are refused, naming both). The archive must end with its end
  // record, and every path in it must fit the name field of the archive the
  // migrated container is packed into: a longer one is refused at its header,
  // before anything of it is written. Its "dm/BU_EOT_CHECKSUM_FILE" is
  // deleted: the node's backup checksum no longer matches after a migration.
  int extractFromTar(const std::string& archive, const std::string& baseDir, std::string& container);
  // Unpacks archive into directory, leaving out every entry whose base name
  // begins with "key": key material is never written out. Complete only
  // when the archive ends with its end record. An entry over a file of the
  // run (platform/fshost/fs_runfiles.h) or over anything but a regular file
  // fails the unpack there. entries, when given, receives the name of every
  // entry read, those left out included.
  int extractFromTarFile(const std::string& archive, const std::string& directory,
                         std::vector<std::string>* entries = nullptr);
  // Packs the tree below directory (a work directory of the run, which holds
  // nothing but directories and regular files: anything else fails it) into
  // the archive at its resolved target
  // (named archive in messages). The archive is built under a temporary name
  // and takes its own only when complete and on disk, and only while
  // stillWanted (when given) says yes right before: it then stands for the
  // run's stop check (C_tarCtxt::tarDirect).
  int createDmTar(const FsTarget& target, const std::string& archive, const std::string& directory,
                  const FsStillWanted& stillWanted = {});
  // The same for a name, resolved here.
  int createDmTar(const std::string& archive, const std::string& directory);
  int calcChkSum() { return 0; }
  // Why the last extractFromTar, extractFromTarFile or createDmTar failed,
  // for the operator: the entry or file and the reason, or "archive
  // truncated"; empty after a success.
  const std::string& failure() const { return failure_m; }
  // The host's code behind an extractFromTarFile's failure where the host
  // refused a call (a look at, an open or a read of the archive, or a call
  // below the directory); 0 where the archive is not there or not a regular
  // file, where the reader refused the archive or an entry by its rules, and
  // for the other steps.
  int failureCode() const { return failureCode_m; }

 private:
  int fail(const std::string& why, int hostCode = 0);

  std::string failure_m;
  int failureCode_m = 0;
};

#endif
