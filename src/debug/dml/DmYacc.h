// The statement parser and interpreter of the data-manipulation language:
// it reads statements from the tokenizer and carries each out at once on the
// open database: create and delete tables, select a table, select records
// by position or by field values, add, change and delete records.
//
// Input the engine would treat as fatal is refused here with a message, so
// a wrong statement never ends the run. A dm_delete_table directly followed
// by a dm_create_table is held until that create has passed its checks;
// when the create fails, the table stays.
#ifndef KELDO_DEBUG_DML_DMYACC_H
#define KELDO_DEBUG_DML_DMYACC_H

#include <cstdint>
#include <string>
#include <vector>

#include "datamngt/core/Attribute.h"
#include "datamngt/error/dm_types.h"
#include "debug/dml/DmLex.h"

class CController;
class CTable;

class CDmYacc {
 public:
  enum T_dm_yacc_main_state {
    E_YS_EXPECT_CMD = 0,
    E_YS_DM_CREATE_TABLE = 1,
    E_YS_DM_SELECT_TABLE = 2,
    E_YS_DM_DELETE_TABLE = 3,
    E_YS_DM_ADD_RECORD = 4,
    E_YS_DM_SELECT_RECORD = 5,
    E_YS_DM_DELETE_RECORD = 6,
    E_YS_DM_CHANGE_RECORD = 7
  };

  struct T_dm_yacc_errors {
    int Line = 0;
    std::string ErrorMsg;
  };

  // One term of a record selection.
  struct T_qualifiers {
    std::string dmfield;
    std::string string;
    std::uint32_t val;
    CDmLex::T_DMlexToken kind;
    bool q_and;  // joined to the term before by "&&" (else "||")
  };

  static constexpr unsigned MAX_NBR_QUALIFIERS = 30;

  CDmYacc();

  // Keeps both and drops the table selection; the record selection stays.
  void reg(CDmLex* lexInst, CController* controller);
  // Runs statements to the end of the stream (then synchronises all
  // tables): true, or false at the first failing statement with the line
  // and message in errors.
  bool dm_yacc(T_dm_yacc_errors& errors);

  T_TableId selectedTable() const { return tableId_m; }
  T_RecordId selectedRecord() const { return recordId_m; }

 private:
  struct Token {
    CDmLex::T_DMlexToken kind = CDmLex::E_DM_NOT_A_TOKEN;
    std::string text;
    std::uint32_t val = 0;
  };

  bool err(const std::string& text);
  void mState(T_dm_yacc_main_state state) { mainState_m = state; }
  void sState(int state) { subState_m = state; }
  // The next token; false with "Unexpected end reached" at the end.
  bool next();
  // The next token must be kind, else message.
  bool expect(CDmLex::T_DMlexToken kind, const char* message);
  bool isNumber() const;
  bool dbResult(T_DMresult result);

  bool runStatement(CDmLex::T_DMlexToken token);
  bool yacc_dm_create_table();
  bool createAttribute();
  bool createFieldList();
  bool createField(T_FieldDescriptItf& field);
  bool createFieldAttribute(T_FieldDescriptItf& field);
  bool createDone();
  bool yacc_dm_selectOrDelete_table();
  bool yacc_dm_select_record();
  bool selectNext();
  bool readQualifiers();
  bool evaluate();
  bool matches();
  bool yacc_dm_addOrChange_record();
  bool newRecord();
  bool fillRecord();
  bool prepareImage();
  bool assignValue(const std::string& field);
  bool yacc_command_with_no_parms();
  bool deleteRecord();
  bool checkField(const T_qualifiers& term);

  // A field name of a term or assignment (at most 7 characters).
  bool fieldName(std::string& name);
  // The selected table, or null after "unknow table name".
  CTable* selectedTableObject();
  const CAttribute* fieldOf(CTable* table, const std::string& name);
  bool recordOfSelectedTable() const;
  void runPendingDelete();
  void dropPendingDelete() { pendingDelete_m = C_FREE_TABLE; }

  T_TableId tableId_m;
  T_RecordId recordId_m;
  CDmLex* lexInst_m;
  CController* controller_m;
  T_dm_yacc_main_state mainState_m;
  int subState_m;
  int flags_m;
  T_dm_yacc_errors* dm_yacc_errors_m;

  Token tok_m;
  // The statement being built.
  std::string tableName_m;
  std::uint32_t maxNbrRecords_m = 0;
  T_DMpersistencyLevel persistency_m = E_DM_DISK;
  std::vector<T_FieldDescriptItf> fields_m;
  std::vector<T_qualifiers> qualifiers_m;
  std::vector<std::uint32_t> image_m;
  // A select's record image, kept across the records it tests.
  std::vector<std::uint32_t> selectImage_m;
  // A table deleted by the last statement, not yet gone.
  T_TableId pendingDelete_m;
};

// The value of up to four leading hexadecimal digits of text.
unsigned axtoi(const char* text);

#endif
