// The file an export ("table2dml", "table2sql", "db2sql", "table2xml",
// "db2xml") writes: emptied rather than removed and made anew, so that a
// character device such as /dev/null is written as it is; a FIFO, a
// directory or a socket is refused, and so is a file of the run; a write the
// host could not complete is reported instead of the export's "generated"
// line.
#ifndef KELDO_DEBUG_DML_DMEXPORTFILE_H
#define KELDO_DEBUG_DML_DMEXPORTFILE_H

class FileStream;
class Ostream;

// Opens the export's file; false after "Unable to open the file :NAME" on os
// (": is also ROLE" behind it for a file the run reads or writes: the log,
// the archives, the open container's files; the reason for a name the file
// layer's gate refuses: ": not a regular file" for a kind, a link that names
// nothing, ": Permission denied" for a file without its owner's write bit).
bool dm_openExport(FileStream& fs, const char* name, Ostream& os);
// Writes the rest and closes; false after "Unable to write the file :NAME:
// REASON" on os, with the file the open made removed (FileStream::discard).
// An export the run is asked to stop writes nothing more and ends so, its
// reason "Interrupted system call".
bool dm_closeExport(FileStream& fs, const char* name, Ostream& os);
// The stop point of an export's own loops, at each record and each table:
// true when the run is asked to stop (platform/common/run_stop.h). The export
// then leaves its loops and ends through dm_closeExport; the session ends at
// its next stop point.
bool dm_exportStops();

#endif
