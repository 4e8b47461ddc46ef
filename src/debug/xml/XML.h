// The XML export of the open database: for one table a definition file (its
// layout) and a data file (its records); for the whole database a directory
// with "database.xml", one definition file per table and "data" with one data
// file per table. Markup characters in names and values are escaped; a table
// whose names hold bytes outside 32..126 is refused.
#ifndef KELDO_DEBUG_XML_XML_H
#define KELDO_DEBUG_XML_XML_H

#include <string>

#include "datamngt/error/dm_types.h"
#include "platform/fshost/fs_target.h"

class CController;
class FsTreeReplacement;
class Ostream;

class CXML {
 public:
  explicit CXML(CController* controller) : controllerP_m(controller), os_m(nullptr) {}
  virtual ~CXML() = default;

  // option 'x': hexadecimal values. The new tree is written beside the
  // directory and replaces it only once whole (fs_treecommit.h): a file that
  // cannot be written, a failure to put the tree in place or a stop leaves
  // the old tree as it was; a directory that holds a file of the run is not
  // replaced.
  void db2xml(const char* path, char option, Ostream& os);
  // False when the table is refused or a file could not be opened; a file
  // that could not be written takes both files with it: the pair takes its
  // names only once both are whole, each in one commit step.
  [[nodiscard]] bool table2xml(const char* tableName, const char* fileName, const char* dataname, char option,
                               Ostream& os);
  // The same at two targets resolved by the caller (db2xml's directory).
  [[nodiscard]] bool table2xmlAt(const char* tableName, const FsTarget& file, const char* fileName,
                                 const FsTarget& data, const char* dataname, char option, Ostream& os);
  [[nodiscard]] bool stream_table(T_TableId tableId, char option, Ostream& fs);
  [[nodiscard]] bool stream_record(T_RecordId recordId, bool foreseePrimKey, char option, Ostream& fs);
  // Whether a text (up to len characters or its first zero byte) is written
  // as it stands: blanks, '_', '-', '+', '.', '*' to '?' and letters.
  [[nodiscard]] static bool checkString(const char* string, std::size_t len);
  void dml2table(const char* fileName, Ostream& os);

 private:
  [[nodiscard]] bool writable(T_TableId tableId);
  [[nodiscard]] bool writeTree(const FsDirRef& xml, const FsDirRef& data, const std::string& dir, char option,
                               Ostream& os);
  void giveUp(FsTreeReplacement& tree);

  CController* controllerP_m;
  Ostream* os_m;
  // A file of the export could not be made or written (its message said
  // why): db2xml then ends without its list.
  bool fileFailed_m = false;
  [[nodiscard]] bool fileFailed(bool result) {
    fileFailed_m = true;
    return result;
  }
};

// '&', '<' and '>' as "&amp;", "&lt;", "&gt;".
[[nodiscard]] std::string xmlEscape(const std::string& text);

#endif
