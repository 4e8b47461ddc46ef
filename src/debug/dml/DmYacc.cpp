/*
 * Parses DML statements token by token from the lexer and carries each out at once through the dm_
 * engine calls, keeping a selected table and record across statements. dm_yacc reads each command
 * word and dispatches through runStatement to a per-statement parser. These parsers share tok_m
 * through next and expect, and every failure goes through note or err, which keep the message with
 * the lexer's line; the first false return ends the script. Create-table gathers attributes and
 * field descriptors into members and acts only at its ';', while add and change fill a word-sized
 * record image read from the engine and write it back at ';'. A deleted table's id waits in
 * pendingDelete_m and is removed before the next statement, or, when that statement is a create,
 * only after the create's checks pass.
 */
#include "debug/dml/DmYacc.h"

#include <cerrno>
#include <cstring>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "datamngt/core/TableName.h"
#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"

namespace {

typedef CDmLex L;

// createAttribute sets bits 1, 2 and 4 of flags_m. A repeated attribute sets its bit again, so
// TableName given twice keeps the later name, and the loop still waits for the other two.
constexpr int allAttributes = 7;  // TableName, MaxNbrRecords and Persistency given
// The engine's result for a too long name, mapped in createDone to the same message as the
// parser's own length check.
constexpr T_DMresult DM_ERR_TABLE_NAME_TOO_LONG = 0x35001;

const char* const unexpectedEnd = "Unexpected end reached";
const char* const tableNameLength = "invalid table name length";
const char* const numberExpected = "number expected";
const char* const stringExpected = "ascii/hex string expected";
const char* const outOfRange = "value out of range";

struct TypeWord {
  L::T_DMlexToken token;
  T_DMfieldType type;
};
// Only these ten words name a field type. The binary string type has no word, so
// createFieldAttribute cannot declare it.
const TypeWord typeWords[] = {
    {L::E_DM_TOKEN_UNSIGNED_CHAR, E_DM_UNSIGNED_CHAR},   {L::E_DM_TOKEN_CHAR, E_DM_CHAR},
    {L::E_DM_TOKEN_UNSIGNED_SHORT, E_DM_UNSIGNED_SHORT}, {L::E_DM_TOKEN_SHORT, E_DM_SHORT},
    {L::E_DM_TOKEN_UNSIGNED_INT, E_DM_UNSIGNED_INT},     {L::E_DM_TOKEN_INT, E_DM_INT},
    {L::E_DM_TOKEN_UNSIGNED_LONG, E_DM_UNSIGNED_LONG},   {L::E_DM_TOKEN_LONG, E_DM_LONG},
    {L::E_DM_TOKEN_STRING, E_DM_STRING},                 {L::E_DM_TOKEN_TIME, E_DM_TIME},
};

struct LevelWord {
  L::T_DMlexToken token;
  T_DMpersistencyLevel level;
};
// The four persistency words; any other token after the '=' fails with "string expected".
const LevelWord levelWords[] = {
    {L::E_DM_TOKEN_DISK, E_DM_DISK},
    {L::E_DM_TOKEN_DISK_PROT, E_DM_DISK_PROT},
    {L::E_DM_TOKEN_DISK_RDONLY, E_DM_DISK_RDONLY},
    {L::E_DM_TOKEN_RESET_SAFE, E_DM_RESET_SAFE},
};

enum Width { width8, width16, width32, widthString, widthNone };

// Every type not named here, such as int, long or time, counts as 32 bits. A binary string has no
// width: assignments to it write nothing, and terms on it never match.
Width widthOf(T_DMfieldType type) {
  switch (type) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: return width8;
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT: return width16;
    case E_DM_STRING: return widthString;
    case E_DM_BINARY_STRING: return widthNone;
    default: return width32;
  }
}

// Meaningful only for the three numeric widths; the string widths fall to the 32-bit maximum.
std::uint32_t unsignedMax(Width width) {
  switch (width) {
    case width8: return 0xFF;
    case width16: return 0xFFFF;
    default: return 0xFFFFFFFF;
  }
}

// A hexadecimal word as a number: at most eight digits after leading zeros.
bool hexFits32(const std::string& text) {
  // The search starts after the "0x". In "0x00ABCDEF01" the first nonzero digit is at index 4,
  // leaving 8 digits, so it fits. "0x100000000" leaves 9 and fails, and all zeros (npos) fits.
  const std::size_t first = text.find_first_not_of('0', 2);
  return first == std::string::npos || text.size() - first <= 8;
}

// The bytes a hexadecimal word gives: two digits per byte, a single last digit one more.
std::size_t hexByteCount(const std::string& text) { return (text.size() - 2 + 1) / 2; }

// Masks an init value to its field's width; string and binary types get 0. It reads the type set
// so far, so a FieldInit written before FieldType is cut by whatever type the field held then.
std::uint32_t cut(T_DMfieldType type, std::uint32_t value) {
  switch (widthOf(type)) {
    case width8: return value & 0xFF;
    case width16: return value & 0xFFFF;
    case width32: return value;
    default: return 0;
  }
}

// Hexadecimal text after its "0x", two digits per byte (a single last digit
// is one byte), into a zero-filled field of length bytes.
std::string hexBytes(const std::string& text, std::uint32_t length) {
  std::string bytes(length, '\0');
  const std::string digits = text.substr(2);
  // For example "0xABC" with length 4 gives the bytes 0xAB, 0x0C, 0, 0. Digits beyond length bytes
  // are dropped.
  for (std::size_t i = 0, b = 0; i < digits.size() && b < length; i += 2, ++b) {
    bytes[b] = static_cast<char>(axtoi(digits.substr(i, 2).c_str()));
  }
  return bytes;
}

std::string textBytes(const std::string& text, std::uint32_t length) {
  std::string bytes(length, '\0');
  // Copies at most length bytes; a text exactly as long as the field leaves no terminating zero in
  // it.
  std::memcpy(&bytes[0], text.data(), text.size() < length ? text.size() : length);
  return bytes;
}

}  // namespace

unsigned axtoi(const char* text) {
  unsigned value = 0;
  // Stops after four characters or at the first character outside both ranges, so the terminating
  // zero ends a shorter text.
  for (int i = 0; i < 4; ++i) {
    const char c = text[i];
    if (c >= '*' && c <= '?') {
      value = value * 16 + (c & 0xF);
    } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
      // A letter's low four bits are 1 to 6, so adding 9 gives 10 to 15; for example 'c' (0x63)
      // gives 12.
      value = value * 16 + (c & 0xF) + 9;
    } else {
      break;
    }
  }
  return value;
}

CDmYacc::CDmYacc()
    : tableId_m(C_FREE_TABLE),
      recordId_m(C_FREE_RECORD),
      lexInst_m(nullptr),
      controller_m(nullptr),
      mainState_m(E_YS_EXPECT_CMD),
      subState_m(0),
      flags_m(0),
      dm_yacc_errors_m(nullptr),
      pendingDelete_m(C_FREE_TABLE) {}

void CDmYacc::reg(CDmLex* lexInst, CController* controller) {
  lexInst_m = lexInst;
  controller_m = controller;
  tableId_m = C_FREE_TABLE;
}

// Each call overwrites the previous message, so the last note before a false return is what the
// caller sees. The line is where the lexer stands now.
void CDmYacc::note(const std::string& text) {
  dm_yacc_errors_m->ErrorMsg = text;
  dm_yacc_errors_m->Line = lexInst_m->dm_lex_get_line_nbr();
}

bool CDmYacc::err(const std::string& text) {
  note(text);
  return false;
}

// Every statement parser reads through here, so reaching the end inside a statement is an error.
// An out-of-range number fails at once, whatever token was expected.
bool CDmYacc::next() {
  tok_m.text.clear();
  tok_m.kind = lexInst_m->dm_get_next_token(tok_m.text, &tok_m.val);
  if (tok_m.kind == L::E_DM_TOKEN_NUMBER_OUT_OF_RANGE) return err(outOfRange);
  return tok_m.kind != L::E_DM_TOKEN_END_OF_STREAM || err(unexpectedEnd);
}

bool CDmYacc::expect(CDmLex::T_DMlexToken kind, const char* message) {
  if (!next()) return false;
  return tok_m.kind == kind || err(message);
}

// A decimal or a hexadecimal word; both carry their value in val.
bool CDmYacc::isNumber() const {
  return tok_m.kind == L::E_DM_TOKEN_ID_NUMBER || tok_m.kind == L::E_DM_TOKEN_ID_HEX_STRING;
}

// DM_OK passes; any other result becomes the engine's message for it.
bool CDmYacc::dbResult(T_DMresult result) { return result == DM_OK || err(dm_error(result)); }

bool CDmYacc::dm_yacc(T_dm_yacc_errors& errors) {
  dm_yacc_errors_m = &errors;
  // A delete held from an earlier call is dropped, not carried out.
  dropPendingDelete();
  for (;;) {
    // A stop asked for (a stop signal, the console's output lost) ends the
    // script between two statements, as a statement that failed would.
    if (run_stop_pending() != 0) {
      // Dropping the held delete keeps that table.
      dropPendingDelete();
      return err(fsErrorText(-EINTR));
    }
    mState(E_YS_EXPECT_CMD);
    std::string text;
    std::uint32_t val = 0;
    // Read directly, not through next, so the end of the stream here is the normal finish rather
    // than an error.
    const L::T_DMlexToken token = lexInst_m->dm_get_next_token(text, &val);
    // Every statement except a create first carries out a held delete. So a delete-table followed
    // by a select, or by the end of the script, removes the table, and a failing delete ends the
    // script.
    if (token != L::E_DM_TOKEN_CREATE_TABLE && !runPendingDelete()) return false;
    // The sync runs only after the held delete, at a clean end.
    if (token == L::E_DM_TOKEN_END_OF_STREAM) return dbResult(dm_table_sync(C_FREE_TABLE));
    // flags_m and the sub-state start fresh for each statement.
    flags_m = 0;
    sState(0);
    if (!runStatement(token)) {
      // The held delete is dropped with any failing statement, so its table stays unless the
      // delete has already run.
      dropPendingDelete();
      return false;
    }
  }
}

bool CDmYacc::runStatement(CDmLex::T_DMlexToken token) {
  switch (token) {
    case L::E_DM_TOKEN_CREATE_TABLE: mState(E_YS_DM_CREATE_TABLE); return yacc_dm_create_table();
    case L::E_DM_TOKEN_SELECT_TABLE: mState(E_YS_DM_SELECT_TABLE); return yacc_dm_selectOrDelete_table();
    case L::E_DM_TOKEN_DELETE_TABLE: mState(E_YS_DM_DELETE_TABLE); return yacc_dm_selectOrDelete_table();
    case L::E_DM_TOKEN_ADD_RECORD: mState(E_YS_DM_ADD_RECORD); return yacc_dm_addOrChange_record();
    case L::E_DM_TOKEN_SELECT_RECORD: mState(E_YS_DM_SELECT_RECORD); return yacc_dm_select_record();
    case L::E_DM_TOKEN_CHANGE_RECORD: mState(E_YS_DM_CHANGE_RECORD); return yacc_dm_addOrChange_record();
    // Delete-record takes no arguments: only the ';' is checked before the record goes.
    case L::E_DM_TOKEN_DELETE_RECORD: return yacc_command_with_no_parms() && deleteRecord();
    // An out-of-range number or any other non-command token lands here.
    default: return err("unknown command");
  }
}

// ---- dm_create_table ----

bool CDmYacc::yacc_dm_create_table() {
  // All build state is reset for each create, so nothing from a failed earlier create carries
  // over.
  tableName_m.clear();
  maxNbrRecords_m = 0;
  persistency_m = E_DM_DISK;
  fields_m.clear();
  if (!expect(L::E_DM_TOKEN_BRACKET_OPEN, "( expected")) return false;
  sState(1);
  // The attributes come in any order, and each ends with ',', the third included. The loop exits
  // only once all three bits are set.
  while (flags_m != allAttributes) {
    if (!createAttribute()) return false;
  }
  sState(2);
  return createFieldList() && createDone();
}

// One of the three table attributes and its comma.
bool CDmYacc::createAttribute() {
  if (!next()) return false;
  const L::T_DMlexToken attribute = tok_m.kind;
  if (attribute != L::E_DM_TOKEN_TABLE_NAME && attribute != L::E_DM_TOKEN_MAX_NBR_REC &&
      attribute != L::E_DM_TOKEN_PERSISTENCY)
    return err("TableName,MaxNbrRecords or Persistency  expected");
  if (!expect(L::E_DM_TOKEN_EQUAL, "= expected") || !next()) return false;
  int bit = 0;
  if (attribute == L::E_DM_TOKEN_TABLE_NAME) {
    if (tok_m.kind != L::E_DM_TOKEN_ID_STRING) return err("string expected");
    // Checked on the token's text, so an over-long name is refused before the engine sees it.
    if (tok_m.text.size() > DM_MAX_TABLE_NAME_SIZE) return err(tableNameLength);
    tableName_m = tok_m.text;
    bit = 1;
  } else if (attribute == L::E_DM_TOKEN_MAX_NBR_REC) {
    if (!isNumber()) return err(numberExpected);
    maxNbrRecords_m = tok_m.val;
    bit = 2;
  } else {
    const LevelWord* found = nullptr;
    for (const LevelWord& w : levelWords) {
      if (w.token == tok_m.kind) found = &w;
    }
    if (found == nullptr) return err("string expected");
    persistency_m = found->level;
    bit = 4;
  }
  if (!expect(L::E_DM_TOKEN_COMMA, ", expected")) return false;
  flags_m |= bit;
  return true;
}

// The field groups up to the ')' that ends the list.
bool CDmYacc::createFieldList() {
  // A ')' right after the attributes ends a list of no fields. One after a trailing ',' is
  // accepted too, and both then meet the engine's checks in createDone.
  for (;;) {
    if (!next()) return false;
    if (tok_m.kind == L::E_DM_TOKEN_BRACKET_CLOSED) return true;
    if (tok_m.kind != L::E_DM_TOKEN_BRACKET_OPEN) return err("( expected");
    // Value-initialised, so a field that never gets FieldType, FieldLength or FieldInit keeps zero
    // there.
    T_FieldDescriptItf field{};
    if (!createField(field)) return false;
    fields_m.push_back(field);
    if (!next()) return false;
    if (tok_m.kind == L::E_DM_TOKEN_BRACKET_CLOSED) return true;
    if (tok_m.kind != L::E_DM_TOKEN_COMMA) return err("bracket or , expected");
  }
}

bool CDmYacc::createField(T_FieldDescriptItf& field) {
  if (!expect(L::E_DM_TOKEN_FIELD_NAME, "FieldName expected") || !expect(L::E_DM_TOKEN_EQUAL, "= expected"))
    return false;
  std::string name;
  if (!fieldName(name)) return false;
  dm_copyField(field.FieldName, name.c_str(), sizeof field.FieldName);
  // Cleared before the attributes, so only a FieldInit sets it.
  field.InitValueUsed = 0;
  // Attributes follow the name as ", attribute = value" pairs up to the field's ')'. A repeated
  // attribute overwrites the earlier value.
  for (;;) {
    if (!next()) return false;
    if (tok_m.kind == L::E_DM_TOKEN_BRACKET_CLOSED) return true;
    if (tok_m.kind != L::E_DM_TOKEN_COMMA) return err("bracket or , expected");
    if (!createFieldAttribute(field)) return false;
  }
}

bool CDmYacc::createFieldAttribute(T_FieldDescriptItf& field) {
  if (!next()) return false;
  const L::T_DMlexToken attribute = tok_m.kind;
  if (attribute != L::E_DM_TOKEN_FIELD_TYPE && attribute != L::E_DM_TOKEN_FIELD_LENGTH &&
      attribute != L::E_DM_TOKEN_FIELD_INIT)
    return err("unexpected identifier");
  if (!expect(L::E_DM_TOKEN_EQUAL, "= expected") || !next()) return false;
  if (attribute == L::E_DM_TOKEN_FIELD_TYPE) {
    for (const TypeWord& w : typeWords) {
      if (w.token != tok_m.kind) continue;
      field.FieldType = w.type;
      return true;
    }
    return err("invalid field type");
  }
  // FieldLength and FieldInit both accept a decimal or a hexadecimal number.
  if (!isNumber()) return err(numberExpected);
  if (attribute == L::E_DM_TOKEN_FIELD_LENGTH) {
    field.FieldLength = tok_m.val;
  } else {
    field.InitValueUsed = 1;
    field.InitValue = cut(field.FieldType, tok_m.val);
  }
  return true;
}

// The ';' after the field list: the checks the engine would end the run
// for, then the held delete, then the creation.
bool CDmYacc::createDone() {
  sState(3);
  if (!expect(L::E_DM_TOKEN_SEMI_COLON, "; expected")) return false;
  // A length the table file cannot hold would make a table no later open
  // takes: refused here as SQL refuses VARCHAR(0).
  for (const T_FieldDescriptItf& f : fields_m) {
    if (dm_checkFieldLength(f.FieldType, f.FieldLength) != DM_OK) return err("invalid field length");
  }
  // A zero-filled descriptor is appended as the list's end after the length loop, since the calls
  // below get the array without a count.
  fields_m.push_back(T_FieldDescriptItf{});
  const T_DMresult checked =
      dm_checkCreateTable(tableName_m.c_str(), maxNbrRecords_m, fields_m.data(), persistency_m);
  if (checked == DM_ERR_TABLE_NAME_TOO_LONG) return err(tableNameLength);
  if (checked != DM_OK) return err(dm_error(checked));
  // The pool's own refusal would end the session and lose every change.
  const CTable* held = pendingDelete_m != C_FREE_TABLE ? controller_m->getTableContainer()[pendingDelete_m] : nullptr;
  // Only a reset-safe table is checked against the pool, with the held table passed along.
  const std::uint32_t shortage = persistency_m == E_DM_RESET_SAFE
                                     ? dm_resetSafeShortage(controller_m->getRsMemoryPool(), maxNbrRecords_m,
                                                            fields_m.data(), held)
                                     : 0;
  if (shortage != 0) return err(CRsMemoryPool::shortageText(shortage));
  // The held delete runs only now, after every check, so a create refused above leaves the old
  // table. A failing delete stops the create.
  if (!runPendingDelete()) return false;
  T_TableId id = C_FREE_TABLE;
  // Read-only access is enabled just for the create call and disabled again whatever its result.
  controller_m->enableDmRdonlyAccess();
  const T_DMresult result =
      dm_create_table(tableName_m.c_str(), maxNbrRecords_m, fields_m.data(), persistency_m, &id);
  controller_m->disableDmRdonlyAccess();
  if (!dbResult(result)) return false;
  // A successful create selects the new table; the record selection stays as it was.
  tableId_m = id;
  mState(E_YS_EXPECT_CMD);
  return true;
}

// ---- dm_select_table and dm_delete_table ----

bool CDmYacc::yacc_dm_selectOrDelete_table() {
  if (!expect(L::E_DM_TOKEN_BRACKET_OPEN, "( expected") ||
      !expect(L::E_DM_TOKEN_TABLE_NAME, "Expect keyword TableName") || !expect(L::E_DM_TOKEN_EQUAL, "= expected") ||
      !next())
    return false;
  if (tok_m.kind != L::E_DM_TOKEN_ID_STRING) return err("invalid table name");
  if (tok_m.text.size() > DM_MAX_TABLE_NAME_SIZE) return err(tableNameLength);
  T_TableId id = C_FREE_TABLE;
  // Looked up before the closing tokens are read. A select fails at once on an unknown name, while
  // a delete goes on parsing.
  const T_DMresult found = dm_table_ident(tok_m.text.c_str(), &id);
  if (mainState_m == E_YS_DM_SELECT_TABLE) {
    if (!dbResult(found)) return false;
    tableId_m = id;
    // Selecting a table also moves the record selection to its first record.
    if (!dbResult(dm_get_first_record(tableId_m, &recordId_m))) return false;
  }
  if (!expect(L::E_DM_TOKEN_BRACKET_CLOSED, "bracket expected") || !expect(L::E_DM_TOKEN_SEMI_COLON, "; expected"))
    return false;
  // A delete of a name that does not exist succeeds and holds nothing. A found table becomes
  // selected and is held until the next statement.
  if (mainState_m == E_YS_DM_DELETE_TABLE && found == DM_OK) {
    tableId_m = id;
    pendingDelete_m = id;
  }
  mState(E_YS_EXPECT_CMD);
  return true;
}

bool CDmYacc::runPendingDelete() {
  if (pendingDelete_m == C_FREE_TABLE) return true;
  const T_TableId id = pendingDelete_m;
  // Cleared before the engine call, so a failed delete is not tried again.
  dropPendingDelete();
  // Selections pointing into the table are released before it goes, whatever the engine's result.
  if (recordId_m != C_FREE_RECORD && dm_getTableId(recordId_m) == id) recordId_m = C_FREE_RECORD;
  if (tableId_m == id) tableId_m = C_FREE_TABLE;
  return dbResult(dm_delete_table(id, 0));
}

// ---- dm_select_record ----

bool CDmYacc::yacc_dm_select_record() {
  // The forms are first, next, or a parenthesised condition. The first two need a ';' after them,
  // and the condition reads its own.
  if (!next()) return false;
  if (tableId_m == C_FREE_TABLE) return err("select table first");
  switch (tok_m.kind) {
    case L::E_DM_TOKEN_FIRST_RECORD:
      if (!dbResult(dm_get_first_record(tableId_m, &recordId_m))) return false;
      break;
    case L::E_DM_TOKEN_NEXT_RECORD:
      if (!selectNext()) return false;
      break;
    case L::E_DM_TOKEN_BRACKET_OPEN: return readQualifiers() && evaluate();
    default: return err("( ,first or next expected");
  }
  if (!expect(L::E_DM_TOKEN_SEMI_COLON, "; expected")) return false;
  mState(E_YS_EXPECT_CMD);
  return true;
}

bool CDmYacc::recordOfSelectedTable() const {
  return recordId_m != C_FREE_RECORD && dm_getTableId(recordId_m) == tableId_m;
}

// From the last record it starts again at the first.
bool CDmYacc::selectNext() {
  // Next needs a record of the selected table, so a record left from another table fails.
  if (!recordOfSelectedTable()) return err("select record first");
  T_RecordId following = C_FREE_RECORD;
  if (!dbResult(dm_get_next_record(recordId_m, &following))) return false;
  if (following != C_FREE_RECORD) {
    recordId_m = following;
    return true;
  }
  // DM_OK with C_FREE_RECORD marks the last record.
  return dbResult(dm_get_first_record(tableId_m, &recordId_m));
}

bool CDmYacc::readQualifiers() {
  qualifiers_m.clear();
  bool joinedByAnd = false;
  for (;;) {
    T_qualifiers term;
    sState(2);
    if (!fieldName(term.dmfield)) return false;
    // PrimKey is the typed name of the field __oi__, so terms on either name compare the same
    // field.
    if (term.dmfield == "PrimKey") term.dmfield = "__oi__";
    if (!expect(L::E_DM_TOKEN_EQUAL, "= expected") || !next()) return false;
    // The table and field are looked up for each term, so a wrong name fails with the note left by
    // selectedTableObject or fieldOf.
    CTable* table = selectedTableObject();
    if (table == nullptr) return false;
    const CAttribute* field = fieldOf(table, term.dmfield);
    if (field == nullptr) return false;
    const bool stringField = field->getType() == E_DM_STRING;
    const bool value = tok_m.kind == L::E_DM_TOKEN_ID_STRING || isNumber();
    // String fields take a text or a hexadecimal word but not a decimal. Numeric fields take
    // numbers only, and a binary-string field also takes a text, though checkField never matches
    // it.
    if (!value || (stringField && tok_m.kind == L::E_DM_TOKEN_ID_NUMBER))
      return err(stringField ? stringExpected : numberExpected);
    if (!stringField && tok_m.kind == L::E_DM_TOKEN_ID_STRING && field->getType() != E_DM_BINARY_STRING)
      return err(numberExpected);
    // Checked after the value, so the 31st term fails with this message once its value is read.
    if (qualifiers_m.size() == MAX_NBR_QUALIFIERS) return err("to many qualifiers");
    term.string = tok_m.text;
    term.val = tok_m.val;
    term.kind = tok_m.kind;
    term.q_and = joinedByAnd;
    qualifiers_m.push_back(term);
    if (!next()) return false;
    if (tok_m.kind == L::E_DM_TOKEN_BRACKET_CLOSED) break;
    if (tok_m.kind != L::E_DM_TOKEN_AMPERSAND && tok_m.kind != L::E_DM_TOKEN_OR_CHAR)
      return err("bracket or && or || expected");
    // "&&" and "||" arrive as two tokens each, and the second must repeat the first, so "&|" fails
    // with "bracket or , expected".
    const L::T_DMlexToken op = tok_m.kind;
    if (!expect(op, "bracket or , expected")) return false;
    // The operator belongs to the next term: q_and tells how that term joins the one before, and
    // the first term's flag is false.
    joinedByAnd = op == L::E_DM_TOKEN_AMPERSAND;
  }
  // The ';' is read here, which is why the condition path in yacc_dm_select_record skips its own.
  return expect(L::E_DM_TOKEN_SEMI_COLON, "; expected");
}

// A record matches when any maximal run of terms joined by "&&" holds.
bool CDmYacc::matches() {
  // For a && b || c: after b, run holds a&&b; c starts a new run, moving a&&b into any, and the
  // result is (a&&b) || c. Once run is false, the rest of that run is not checked.
  bool any = false;
  bool run = true;
  for (std::size_t k = 0; k < qualifiers_m.size(); ++k) {
    if (k > 0 && !qualifiers_m[k].q_and) {
      any = any || run;
      run = true;
    }
    run = run && checkField(qualifiers_m[k]);
  }
  return any || run;
}

bool CDmYacc::evaluate() {
  T_RecordId record = C_FREE_RECORD;
  if (!dbResult(dm_get_first_record(tableId_m, &record))) return false;
  // The old selection comes back when nothing matches. An engine failure during the scan leaves
  // the last tested record selected.
  const T_RecordId kept = recordId_m;
  while (record != C_FREE_RECORD) {
    recordId_m = record;
    if (matches()) {
      mState(E_YS_EXPECT_CMD);
      return true;
    }
    if (!dbResult(dm_get_next_record(record, &record))) return false;
  }
  recordId_m = kept;
  return err("not able to select record");
}

bool CDmYacc::checkField(const T_qualifiers& term) {
  // Each term reads the record again from the engine. A missing table or field, or a failed read,
  // counts as no match and leaves no message.
  CTable* table = controller_m->getTableContainer()[tableId_m];
  const CAttribute* field = table != nullptr ? table->getAttribute(term.dmfield.c_str()) : nullptr;
  if (field == nullptr) return false;
  // The size in 32-bit words is rounded up, plus one word; a record length of 10 gives 3 + 1 = 4
  // words.
  selectImage_m.resize((table->getRecordLen() + 3) / 4 + 1);
  if (dm_get_record(recordId_m, selectImage_m.data()) != DM_OK) return false;
  const char* at = reinterpret_cast<const char*>(selectImage_m.data()) + field->getOffset();
  switch (widthOf(field->getType())) {
    // Numbers compare masked to the field's width: a term of 0x1FF matches a byte field holding
    // 0xFF, and signed fields compare their raw bits.
    case width8: return static_cast<std::uint8_t>(*at) == (term.val & 0xFF);
    case width16: {
      std::uint16_t v;
      std::memcpy(&v, at, sizeof v);
      return v == (term.val & 0xFFFF);
    }
    case width32: {
      std::uint32_t v;
      std::memcpy(&v, at, sizeof v);
      return v == term.val;
    }
    case widthString:
      // Any term text starting with "0x" is compared as hex bytes over the whole zero-filled
      // field. Other text compares up to its terminating zero or the field length, so "ab" does
      // not match a stored "abc".
      if (term.string.compare(0, 2, "0x") == 0)
        return std::memcmp(at, hexBytes(term.string, field->getLen()).data(), field->getLen()) == 0;
      return std::strncmp(at, term.string.c_str(), field->getLen()) == 0;
    case widthNone: return false;
  }
  return false;
}

// ---- dm_add_record and dm_change_record ----

bool CDmYacc::yacc_dm_addOrChange_record() {
  if (!next()) return false;
  if (tableId_m == C_FREE_TABLE) return err("select first a table");
  if (tok_m.kind != L::E_DM_TOKEN_BRACKET_OPEN) return err("( expected");
  // Kept so that a failed add can return the selection to the record chosen before.
  const T_RecordId selected = recordId_m;
  const bool adding = mainState_m == E_YS_DM_ADD_RECORD;
  // An add creates the record in the engine before its values are parsed, so the removal below is
  // needed on failure.
  if (adding && !newRecord()) return false;
  if (fillRecord()) return true;
  // A statement that failed leaves no record of its own behind (the SQL
  // INSERT does the same); a change writes nothing before its ';'. A record
  // that cannot be removed is named after the statement's own message.
  if (adding) {
    controller_m->enableDmRdonlyAccess();
    const T_DMresult removed = dm_remove_record(recordId_m);
    controller_m->disableDmRdonlyAccess();
    if (removed != DM_OK) dm_yacc_errors_m->ErrorMsg += std::string("; the new record stays: ") + dm_error(removed);
    recordId_m = selected;
  }
  return false;
}

bool CDmYacc::newRecord() {
  if (selectedTableObject() == nullptr || !dbResult(dm_new_record(tableId_m, &recordId_m))) return false;
  // The engine may report success with no record; that counts as a failure here.
  return recordId_m != C_FREE_RECORD || err("not possible to add a record");
}

// The assignments into the record's image, then the image stored at ';'.
bool CDmYacc::fillRecord() {
  if (!prepareImage()) return false;
  for (;;) {
    sState(1);
    std::string name;
    if (!fieldName(name)) return false;
    // A duplicate name overwrites its earlier assignment in the image, and at least one assignment
    // is required.
    if (!expect(L::E_DM_TOKEN_EQUAL, "= expected") || !next() || !assignValue(name) || !next()) return false;
    if (tok_m.kind == L::E_DM_TOKEN_BRACKET_CLOSED) break;
    if (tok_m.kind != L::E_DM_TOKEN_COMMA) return err("bracket or , expected");
  }
  if (!expect(L::E_DM_TOKEN_SEMI_COLON, "; expected")) return false;
  controller_m->enableDmRdonlyAccess();
  // Fields not assigned keep the values prepareImage read.
  const T_DMresult result = dm_put_record(recordId_m, image_m.data());
  controller_m->disableDmRdonlyAccess();
  if (!dbResult(result)) return false;
  mState(E_YS_EXPECT_CMD);
  return true;
}

bool CDmYacc::prepareImage() {
  CTable* table = selectedTableObject();
  if (table == nullptr) return false;
  // An add skips this check, since recordId_m is then the new record.
  if (mainState_m != E_YS_DM_ADD_RECORD && !recordOfSelectedTable()) return err("a record must be selected");
  // The same word sizing as checkField. The image is filled from the stored record, so unassigned
  // fields keep their values.
  image_m.assign((table->getRecordLen() + 3) / 4 + 1, 0);
  return dbResult(dm_get_record(recordId_m, image_m.data()));
}

bool CDmYacc::assignValue(const std::string& name) {
  CTable* table = selectedTableObject();
  if (table == nullptr) return false;
  const CAttribute* field = fieldOf(table, name);
  if (field == nullptr) return false;
  char* at = reinterpret_cast<char*>(image_m.data()) + field->getOffset();
  const Width width = widthOf(field->getType());
  // A binary-string field ignores the value token that next already read and writes nothing.
  if (width == widthNone) return true;
  if (width == widthString) {
    // A value longer than its field fails the statement: cutting it would
    // store what nobody typed.
    if (tok_m.kind == L::E_DM_TOKEN_ID_HEX_STRING) {
      // "0xABCDE" needs (7 - 2 + 1) / 2 = 3 bytes, so it fits a field of 3 bytes or more.
      if (hexByteCount(tok_m.text) > field->getLen()) return err(outOfRange);
      std::memcpy(at, hexBytes(tok_m.text, field->getLen()).data(), field->getLen());
    } else if (tok_m.kind == L::E_DM_TOKEN_ID_STRING) {
      // A text exactly the field's length is stored without a terminating zero.
      if (tok_m.text.size() > field->getLen()) return err(outOfRange);
      std::memcpy(at, textBytes(tok_m.text, field->getLen()).data(), field->getLen());
    } else {
      return err(stringExpected);
    }
    return true;
  }
  if (!isNumber()) return err(numberExpected);
  // The language reads no negative numbers: a signed field takes its raw
  // bits, so the unsigned maximum of the width bounds every field.
  if (tok_m.kind == L::E_DM_TOKEN_ID_HEX_STRING && !hexFits32(tok_m.text)) return err(outOfRange);
  // The hex text is checked above because val holds only 32 bits. Here a byte field takes 255,
  // storing 0xFF even in a signed char, and refuses 256.
  if (tok_m.val > unsignedMax(width)) return err(outOfRange);
  if (width == width8) {
    *at = static_cast<char>(tok_m.val);
  } else if (width == width16) {
    const std::uint16_t v = static_cast<std::uint16_t>(tok_m.val);
    std::memcpy(at, &v, sizeof v);
  } else {
    if (name == "PrimKey" || name == "__oi__" || name == "__sc__")
      return err("not possible to change primkey,__oi__ or __sc__ field");
    // Reached only when the name as typed is not PrimKey, __oi__ or __sc__; that name check covers
    // 32-bit fields only.
    std::memcpy(at, &tok_m.val, sizeof tok_m.val);
  }
  return true;
}

// ---- dm_delete_record ----

bool CDmYacc::yacc_command_with_no_parms() {
  // Reads directly rather than through next, so an out-of-range number here reports "; expected".
  tok_m.text.clear();
  tok_m.kind = lexInst_m->dm_get_next_token(tok_m.text, &tok_m.val);
  if (tok_m.kind == L::E_DM_TOKEN_END_OF_STREAM) return err(unexpectedEnd);
  if (tok_m.kind != L::E_DM_TOKEN_SEMI_COLON) return err("; expected");
  mState(E_YS_EXPECT_CMD);
  return true;
}

bool CDmYacc::deleteRecord() {
  // The record need not belong to the selected table; it only has to lie in a table that still
  // exists.
  const bool tableExists = recordId_m != C_FREE_RECORD &&
                           controller_m->getTableContainer()[static_cast<T_TableId>(dm_getTableId(recordId_m))] !=
                               nullptr;
  if (!tableExists) {
    recordId_m = C_FREE_RECORD;
    return err("select record first");
  }
  const T_DMresult result = dm_remove_record(recordId_m);
  // The selection is released whether or not the removal succeeds.
  recordId_m = C_FREE_RECORD;
  return dbResult(result);
}

// ---- shared ----

bool CDmYacc::fieldName(std::string& name) {
  if (!next()) return false;
  // An over-long name reports "invalid field length".
  if (tok_m.kind != L::E_DM_TOKEN_ID_STRING || tok_m.text.empty()) return err("invalid field name");
  if (tok_m.text.size() > DM_MAX_FIELD_NAME_SIZE) return err("invalid field length");
  name = tok_m.text;
  return true;
}

CTable* CDmYacc::selectedTableObject() {
  CTable* table = tableId_m != C_FREE_TABLE ? controller_m->getTableContainer()[tableId_m] : nullptr;
  // Only notes: callers return false themselves, and this note stays their message.
  if (table == nullptr) note("unknow table name");
  return table;
}

const CAttribute* CDmYacc::fieldOf(CTable* table, const std::string& name) {
  const CAttribute* field = table->getAttribute(name.c_str());
  if (field == nullptr) note("unknown field");
  return field;
}
