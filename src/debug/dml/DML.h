// The DML text of one table (the statements that delete it, create it again
// with the same layout and add every record) and the import of a DML file.
// What the export writes loads back unchanged: tables it could not write so
// (binary strings, levels without word, names that are not plain words,
// field names longer than the language takes) are refused before anything is
// written; names that are keywords are written between double quotes.
#ifndef KELDO_DEBUG_DML_DML_H
#define KELDO_DEBUG_DML_DML_H

#include "datamngt/error/dm_types.h"

class CController;
class Ostream;

class CDML {
 public:
  explicit CDML(CController* controller) : controllerP_m(controller), os_m(nullptr) {}
  virtual ~CDML() = default;

  // option 'x': numbers and strings in hexadecimal.
  void table2dml(const char* tableName, const char* fileName, char option, Ostream& os);
  void dml2table(const char* fileName, Ostream& os);
  // False when the table id names no table or its layout cannot be written.
  [[nodiscard]] bool stream_dm_create_table(T_TableId tableId, char option, Ostream& fs);
  [[nodiscard]] bool stream_record(T_RecordId recordId, bool foreseePrimKey, char option, Ostream& fs);

 private:
  [[nodiscard]] bool writable(T_TableId tableId);

  CController* controllerP_m;
  Ostream* os_m;
};

// Runs a DML file through a fresh tokenizer and parser on the controller;
// the message on os ("file ... parsed successfully" or "Line n:...").
void dm_runDmlFile(CController* controller, const char* fileName, Ostream& os);

#endif
