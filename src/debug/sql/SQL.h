// The SQL side of the "dm" command set: the export of tables as an SQL
// script (meta rows of MappingTable and MappingFields, DROP TABLE, CREATE
// TABLE, CREATE INDEX and INSERT INTO statements), the import of such a
// script, and the console.
//
// A table is exported only when the import can build it again: a plain name,
// plain field names (or such words joined by '.'), at least one field, no
// binary strings, a level with a word. Others are named on the reply stream
// and left out.
#ifndef KELDO_DEBUG_SQL_SQL_H
#define KELDO_DEBUG_SQL_SQL_H

#include "datamngt/error/dm_types.h"

class CController;
class CTable;
class FsFile;
class Ostream;

class CSQL {
 public:
  explicit CSQL(CController* controller) : controllerP_m(controller), os_m(nullptr) {}

  // The script of table tblName, or, when it is null, of every table of the
  // location dbName ("dm", "dmprot", "dmRO", "rs"), into the file fileName.
  void db2sql(const char* fileName, const char* tblName, const char* dbName, Ostream& os);
  // One table's part of the script; an empty dbName writes neither prefix
  // nor meta rows. 1 when done, 0 when the table is missing, refused, or a
  // record could not be written.
  [[nodiscard]] int table2sql(const char* tableName, const char* dbName, Ostream& fs);
  // The CREATE TABLE and CREATE INDEX statements; 0 when the table is
  // missing or refused or its level has no index table.
  [[nodiscard]] int table2sqlSchema(const char* tableName, const char* dbName, Ostream& fs);
  // The INSERT INTO statement of one record; false when its table is missing.
  [[nodiscard]] bool stream_record(T_RecordId recordId, const char* dbName, Ostream& fs);
  // Whether a text (up to length characters or its first zero byte) is
  // written between quotes: blanks, '_', '-', '+', '.', '*' to '?', letters.
  [[nodiscard]] static bool checkString(const char* text, unsigned length);

  // Runs the script in the file on the open database.
  void sql2dm(const char* fileName, Ostream& os);
  // Runs the console on the file layer's standard input.
  Ostream& handleCommands(Ostream& os);

 private:
  [[nodiscard]] bool exportable(const CTable& table);
  // table2sqlSchema of a table known to be exportable.
  [[nodiscard]] int schemaOf(const CTable& table, const char* dbName, Ostream& fs);
  void indexLines(const CTable& table, const char* dbName, Ostream& fs);
  void metaRows(const CTable& table, const char* dbName, Ostream& fs);
  // One run of the parser over the file, or the console when it is null:
  // 0, or why a read of the file failed (minus the host's error number).
  [[nodiscard]] int run(FsFile* file);

  CController* controllerP_m;
  Ostream* os_m;
};

// The output of ".tables", ".schema", ".dump" and SELECT.
[[nodiscard]] Ostream& sql_dbg();

#endif
