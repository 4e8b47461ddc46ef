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
  // tables): true, or false at the first failing statement, held delete or
  // sync with the line and message in errors.
  [[nodiscard]] bool dm_yacc(T_dm_yacc_errors& errors);

  [[nodiscard]] T_TableId selectedTable() const { return tableId_m; }
  [[nodiscard]] T_RecordId selectedRecord() const { return recordId_m; }

 private:
  struct Token {
    CDmLex::T_DMlexToken kind = CDmLex::E_DM_NOT_A_TOKEN;
    std::string text;
    std::uint32_t val = 0;
  };

  // Keeps the message and its line.
  void note(const std::string& text);
  // note, then false: for "return ... || err(...)".
  [[nodiscard]] bool err(const std::string& text);
  void mState(T_dm_yacc_main_state state) { mainState_m = state; }
  void sState(int state) { subState_m = state; }
  // The next token; false with "Unexpected end reached" at the end.
  [[nodiscard]] bool next();
  // The next token must be kind, else message.
  [[nodiscard]] bool expect(CDmLex::T_DMlexToken kind, const char* message);
  [[nodiscard]] bool isNumber() const;
  [[nodiscard]] bool dbResult(T_DMresult result);

  [[nodiscard]] bool runStatement(CDmLex::T_DMlexToken token);
  [[nodiscard]] bool yacc_dm_create_table();
  [[nodiscard]] bool createAttribute();
  [[nodiscard]] bool createFieldList();
  [[nodiscard]] bool createField(T_FieldDescriptItf& field);
  [[nodiscard]] bool createFieldAttribute(T_FieldDescriptItf& field);
  [[nodiscard]] bool createDone();
  [[nodiscard]] bool yacc_dm_selectOrDelete_table();
  [[nodiscard]] bool yacc_dm_select_record();
  [[nodiscard]] bool selectNext();
  [[nodiscard]] bool readQualifiers();
  [[nodiscard]] bool evaluate();
  [[nodiscard]] bool matches();
  [[nodiscard]] bool yacc_dm_addOrChange_record();
  [[nodiscard]] bool newRecord();
  [[nodiscard]] bool fillRecord();
  [[nodiscard]] bool prepareImage();
  [[nodiscard]] bool assignValue(const std::string& field);
  [[nodiscard]] bool yacc_command_with_no_parms();
  [[nodiscard]] bool deleteRecord();
  [[nodiscard]] bool checkField(const T_qualifiers& term);

  // A field name of a term or assignment (at most 7 characters).
  [[nodiscard]] bool fieldName(std::string& name);
  // The selected table, or null after "unknow table name".
  [[nodiscard]] CTable* selectedTableObject();
  [[nodiscard]] const CAttribute* fieldOf(CTable* table, const std::string& name);
  [[nodiscard]] bool recordOfSelectedTable() const;
  // The held delete carried out: false after its failure's message.
  [[nodiscard]] bool runPendingDelete();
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
[[nodiscard]] unsigned axtoi(const char* text);

#endif
