// Where the SQL scanner reads a run's text: an open file of the file API (an
// import), or console lines from the file layer's virtual standard input,
// echoed to its virtual standard output with a prompt ("sql>" for a fresh
// statement, "...>" for a continuation line). On the host nothing is behind
// the virtual standard input, so a console run ends at once.
#ifndef KELDO_DEBUG_SQL_SQLLINESOURCE_H
#define KELDO_DEBUG_SQL_SQLLINESOURCE_H

class FsFile;

namespace sql {

// At most size characters of the source into buffer; 0 at its end. file is
// the import's file, null for the console. A read of the file the host
// refused ends the source too: failure, when given, receives its reason
// (minus the host's error number) unless it holds one already.
[[nodiscard]] int sql_readSqlFile(FsFile* file, char* buffer, int size, int* failure = nullptr);

// The prompt of the next console line; "sql>" at program start, kept from
// one console run to the next.
[[nodiscard]] const char* sql_prompt();

}  // namespace sql

#endif
