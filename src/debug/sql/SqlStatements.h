// The actions of the SQL statements on the open database. Every statement is
// checked before the engine is called, so that a typo reports and the run
// goes on: names, counts, value kinds and lengths, and the creation checks
// the engine would treat as fatal.
//
// A DROP TABLE directly followed by a CREATE TABLE is held until the CREATE
// has passed its checks; when the CREATE fails the table keeps its records,
// and INSERTs into it later in the run are ignored.
#ifndef KELDO_DEBUG_SQL_SQLSTATEMENTS_H
#define KELDO_DEBUG_SQL_SQLSTATEMENTS_H

#include <set>
#include <string>
#include <vector>

#include "datamngt/core/Attribute.h"
#include "datamngt/core/Table.h"
#include "debug/sql/SqlParser.h"

class CController;
class CSQL;

namespace sql {

// "rs", "disk", ... "memdiskrdonly" by level; "unknown" beyond.
[[nodiscard]] const char* persistencyWord(std::uint32_t level);
// The type text of MappingFields rows ("uchar" ... "string(8)" ... "time")
// by the stored field type; "unknown" beyond.
[[nodiscard]] std::string fieldTypeText(std::uint32_t type, std::uint32_t length);
// The index table of a level ("idxTable_dm", "idxTable_dpr", "idxTable_dro"),
// null for "rs", "volatile" and the levels above 7.
[[nodiscard]] const char* indexTableOf(std::uint32_t level);

struct IndexDefinition {
  std::string name;
  std::string fields;
};
// The rows of the table's index table that name the table; none when the
// index table or its fields "tableId", "idxName", "indices" are missing.
[[nodiscard]] std::vector<IndexDefinition> indexDefinitions(const CTable& table);

class SqlRun : public SqlActions {
 public:
  SqlRun(CController& controller, CSQL& export_);

  [[nodiscard]] bool dropTable(const SqlStatement& st) override;
  void heldDropFollowedBy(bool createTable) override;
  void createTable(const SqlStatement& st) override;
  void insert(const SqlStatement& st) override;
  void begin() override;
  void commit() override;
  void attach() override;
  void select(const SqlStatement& st) override;
  void help() override;
  void tables() override;
  void schema(const std::string& name) override;
  void dump(const std::string& name) override;
  void deleteFrom(const SqlStatement& st) override;
  void update(const SqlStatement& st) override;
  void createIndex(const SqlStatement& st) override;
  void dropIndex(const SqlStatement& st) override;
  void syntaxError(unsigned long line, const char* message) override;
  // At the end of the run: a drop still held is carried out.
  void finish();

 private:
  // A field of the pending definition.
  struct MetaField {
    std::string name;
    T_FieldDescriptItf descript;
    std::int64_t length;  // of a string
  };

  void insertIntoMappingTable(const SqlStatement& st);
  void insertIntoMappingFields(const SqlStatement& st);
  void insertIntoTable(const SqlStatement& st);
  // The CREATE's checks; 0, or the result it is refused with.
  [[nodiscard]] T_DMresult creationCheck(const SqlStatement& st, std::vector<T_FieldDescriptItf>& fields);
  void refuseCreation(const std::string& name, T_DMresult result);
  void carryOutHeldDrop();
  void cancelHeldDrop();
  void selectMetaTable(const SqlStatement& st);

  CController& controller_m;
  CSQL& export_m;
  // The pending definition of the MappingTable and MappingFields rows.
  std::string tableNameToCreate_m;
  T_DMpersistencyLevel persistency_m = E_DM_RESET_SAFE;
  std::uint32_t maxNbrRecords_m = 0;
  std::vector<MetaField> fields_m;
  // The held drop.
  std::string heldName_m;
  T_TableId heldId_m = C_FREE_TABLE;
  // Tables whose drop was cancelled.
  std::set<std::string> notRecreated_m;
};

// Creates an index over one or two fields of a table; nothing calls it.
void sql_create_index(CController& controller, const char* tableName, const char* indexName, const std::vector<std::string>& fields);

}  // namespace sql

#endif
