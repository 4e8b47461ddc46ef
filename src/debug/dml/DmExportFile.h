// The file an export ("table2dml", "table2sql", "db2sql", "table2xml",
// "db2xml") writes: a whole file, written by the file layer's commit step
// (platform/fshost/fs_commit.h) so that a failure or a stop at any moment keeps
// the file that stood at the name whole, and a character device such as
// /dev/null written as it is; a FIFO, a directory or a socket is refused,
// and so is a file of the run; a write the host could not complete is
// reported instead of the export's "generated" line.
#ifndef KELDO_DEBUG_DML_DMEXPORTFILE_H
#define KELDO_DEBUG_DML_DMEXPORTFILE_H

#include <string>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_target.h"

class FileStream;
class Ostream;

// Begins the export's file at the name, resolved here once (its final link
// followed); false after "Unable to open the file :NAME" on os (": is also
// ROLE" behind it for a file the run reads or writes: the log, the archives,
// the open container's files; otherwise the reason: ": not a regular file"
// for a kind the file layer's gate refuses, a link that names nothing,
// ": Permission denied" for a file without its owner's write bit, the host's
// words where the temporary beside the file could not be made).
// A look at the name the host failed (an I/O error, a stale handle, no
// memory or descriptors) is no refusal: the export is lost (dm_noteExportLost).
[[nodiscard]] bool dm_openExport(FileStream& fs, const char* name, Ostream& os);
// The export's file at a name, resolved once, its final link followed; a
// name that resolves nowhere carries why in FsTarget::refusal, which the
// export's open names and judges.
[[nodiscard]] FsTarget dm_exportTarget(const char* name);
// The same at a target the caller resolved (a file of db2xml's directory,
// held open), named name in messages; temporary is the kind of its
// temporary's name: a pair's for files that take their names together
// (dm_installExport), whose old files wait under it once the new ones stand.
// The sweep of a killed session's names removes those, where it leaves an
// old file under a file's temporary as one a failed commit kept.
[[nodiscard]] bool dm_openExportAt(FileStream& fs, const FsTarget& target, const char* name, Ostream& os,
                                   RunScratch temporary = runScratchFileTemp);
// Writes the rest and puts the file in place; false after "Unable to write
// the file :NAME: REASON" on os, the file that stood there kept
// (FileStream::discard). An export the run is asked to stop writes nothing
// more and ends so, its reason "Interrupted system call".
[[nodiscard]] bool dm_closeExport(FileStream& fs, const char* name, Ostream& os);
// The first of two exports that take their names together (table2xml's
// layout and records): the same as dm_closeExport, but the old file waits
// aside for dm_endPaired, which removes it when the second one is written
// (keep), or puts it back; one that cannot go back is named ("Unable to
// write the file :NAME: REASON; the new file stands, the old one is kept as
// KEPT").
[[nodiscard]] bool dm_installExport(FileStream& fs, const char* name, Ostream& os);
void dm_endPaired(FileStream& fs, bool keep, const char* name, Ostream& os);
// An export the host would not let the session write whole (a write, a
// flush, a rename or a directory it refused: the messages above that give
// the host's reason) is a product of the session lost: the first is kept as
// "NAME: REASON", "" while none was. The session goes on, and its end fails
// (the debug mode's end).
void dm_noteExportLost(const std::string& name, int code);
[[nodiscard]] const std::string& dm_exportLost();
// The stop point of an export's own loops, at each record and each table:
// true when the run is asked to stop (platform/common/run_stop.h). The export
// then leaves its loops and ends through dm_closeExport; the session ends at
// its next stop point.
[[nodiscard]] bool dm_exportStops();

#endif
