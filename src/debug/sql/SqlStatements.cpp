/*
 * Carries out parsed statements on the controller's tables through the dm_ API, reporting each
 * outcome with dbg_printf. State carries across statements: a DROP TABLE is held until the next
 * statement shows whether a CREATE TABLE follows, and a failed re-creation keeps the old table and
 * records its name so later INSERTs into it are ignored. MappingTable and MappingFields INSERTs
 * set up the persistency, record count and field list the next CREATE TABLE uses. Where terms
 * become T_QualArea lists pointing into FieldValue bytes that must live until the engine call
 * returns, and finish() ends a run.
 */
#include "debug/sql/SqlStatements.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/TableName.h"
#include "debug/dml/DmExport.h"
#include "debug/sql/SQL.h"
#include "platform/common/dbg_output.h"
#include "platform/common/run_stop.h"
#include "platform/trace/Ostream.h"

namespace sql {

namespace {

// Result codes for a refused field list or table name, reported through dm_error() like the
// engine's own.
constexpr T_DMresult DM_ERR_FIELD_DESCRIPTION = 0x3500D;
constexpr T_DMresult DM_ERR_INVALID_TABLE_NAME = 0x35016;
// A new table's name: the table file's name leaves room for nothing longer.
constexpr std::size_t maxCreateName = 13;
// The top bit of the id word at the start of a record image; recordIdOf() clears it before the id
// is used.
constexpr std::uint32_t crashBit = 0x80000000u;
// Records asked for in each dm_get_record_where() call by matchingRecords().
constexpr std::uint32_t queryBatch = 256;
// The most records a SELECT without WHERE prints.
constexpr unsigned maxPrinted = 100;
// The longest comma-joined field list sql_create_index() passes on; fields that would make it
// longer are left out.
constexpr std::size_t maxIndexList = 199;

// Read two ways: insertIntoMappingTable() takes the level at the index of the matched word, and
// persistencyWord() takes the word at the level's own value.
const char* const persistencyWords[] = {"rs",         "disk",    "diskprot",    "volatile",
                                        "diskrdonly", "memdisk", "memdiskprot", "memdiskrdonly"};
const T_DMpersistencyLevel persistencyLevels[] = {E_DM_RESET_SAFE,  E_DM_DISK,     E_DM_DISK_PROT,     E_DM_VOLATILE,
                                                  E_DM_DISK_RDONLY, E_DM_MEM_DISK, E_DM_MEM_DISK_PROT, E_DM_MEM_DISK_RDONLY};
// Same index as fieldTypes. "string(%d)" is a pattern: fieldTypeText() puts the length in, and
// insertIntoMappingFields() reads "string(n)" apart from the exact words.
const char* const fieldTypeWords[] = {"uchar", "char",  "short", "ushort",     "uint",
                                      "int",   "ulong", "long",  "string(%d)", "time"};
const T_DMfieldType fieldTypes[] = {E_DM_UNSIGNED_CHAR, E_DM_CHAR,          E_DM_SHORT, E_DM_UNSIGNED_SHORT,
                                    E_DM_UNSIGNED_INT,  E_DM_INT,           E_DM_UNSIGNED_LONG, E_DM_LONG,
                                    E_DM_STRING,        E_DM_TIME};
// One index table per group of persistency levels, chosen by indexTableOf(); dropIndex() searches
// all three.
const char* const indexTables[] = {"idxTable_dm", "idxTable_dpr", "idxTable_dro"};

const char* const helpLines[] = {
    ".dump TABLE      Dump the database in an SQL text format\r\n",
    ".help            Show this message\r\n",
    ".schema TABLE    Show the CREATE statements\r\n",
    ".tables          List names of tables\r\n",
    "\r\n",
    "SQL commands:\r\n",
    "DROP TABLE table-name;\r\n",
    "SELECT * FROM table-name [WHERE expr];\r\n",
    "  expr :: key=value [and|or key=value];\r\n",
    "CREATE TABLE table-name (column-def[,column-def]);\r\n",
    "  column-def :: name datatype\r\n",
    "  datatype :: tinyint,char,smallint,int,varchar(n)\r\n",
    "  other table parameters, see MappingTable & MappingFields\r\n",
    "INSERT INTO table-name VALUES (value-list);\r\n",
    "  value-list:: value [,value];\r\n",
    "DELETE FROM table-name [WHERE expr];\r\n",
    "UPDATE table-name SET assignment[,assignment][WHERE expr];\r\n",
    "  assignment::column-name=value\r\n",
    "CREATE INDEX index-name ON table-name (column-name[,column-name]);\r\n",
    "DROP INDEX index-name;\r\n",
};

// The two virtual tables, matched case-sensitively.
bool isMeta(const std::string& name) { return name == "MappingTable" || name == "MappingFields"; }

// The table of a name; a name over 14 characters names none.
CTable* findTable(CController& controller, const std::string& name, T_TableId& id) {
  return dmexport::tableNamed(controller, name.c_str(), id);
}

// How valueBytes() treats a value: hexadecimal input is refused for non-string fields only on
// insert, and a where term on a string gets its end mark and a compare length instead of padding.
enum class Use { insert, where, assign };

// A value as the engine takes it: its bytes, and for a where term on a
// string the number of bytes compared.
struct FieldValue {
  // The T_QualArea and T_ModArea lists point into bytes, so it must neither move nor end before
  // the engine call.
  std::string bytes;
  std::uint32_t len = 0;
};

// What a field of that width takes as signed or as unsigned.
bool numberFits(T_DMfieldType type, std::int64_t value) {
  // Takes the range of the field's width read either as signed or as unsigned: a one-byte field
  // takes -128 to 255, so 200 goes into a CHAR as the byte 200 and -1 into an unsigned char as
  // 255.
  switch (type) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: return value >= -128 && value <= 255;
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT: return value >= -32768 && value <= 65535;
    default: return value >= numberLow && value <= numberHigh;
  }
}

// The table definition's numbers keep the scanner's old bounds.
std::uint32_t boundedWord(std::int64_t value) {
  // Clamped to the scanner's range, then cast: -1 becomes 4294967295, and so does 5000000000.
  return static_cast<std::uint32_t>(std::clamp(value, numberLow, numberHigh));
}

// The low bytes of the value in the machine's order: one for the byte types, two for the shorts,
// and the low 32 bits as four bytes for every other type.
std::string numberBytes(const CAttribute& field, std::int64_t value) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  switch (field.getStoredType()) {
    case E_DM_UNSIGNED_CHAR:
    case E_DM_CHAR: return std::string(1, static_cast<char>(bits & 0xFF));
    case E_DM_SHORT:
    case E_DM_UNSIGNED_SHORT: {
      const std::uint16_t half = static_cast<std::uint16_t>(bits);
      return std::string(reinterpret_cast<const char*>(&half), sizeof half);
    }
    default: return std::string(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
}

// Expects a hexadecimal digit, as the scanner passes only those; OR-ing 0x20 turns 'A' to 'F' into
// 'a' to 'f', so 'B' gives 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Two digits a byte; an odd last digit is dropped, so "abc" gives the one byte 0xAB.
std::string hexToBytes(const std::string& digits) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes += static_cast<char>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1]));
  return bytes;
}

// The low byte of the number the digits form.
char hexLowByte(const std::string& digits) {
  // "0102" gives the bytes 0x01 and 0x02, and the last, 0x02, is kept; no digits give a zero byte.
  const std::string bytes = hexToBytes(digits);
  return bytes.empty() ? '\0' : bytes.back();
}

void lengthLines(const char* kind, const std::string& table, const CAttribute& field) {
  dbg_printf("SQL error: invalid length for %sstring value for %s.%s\r\n", kind, table.c_str(), field.getName());
  dbg_printf("           maximum string length is %d\r\n", static_cast<int>(field.getLen()));
}

// The value for the field, after the checks of its kind and length; false
// after the message.
bool valueBytes(const std::string& table, const CAttribute& field, const ValueSpec& value, Use use, FieldValue& out) {
  // Each kind of value is checked against the field's stored type; on success out.bytes holds what
  // goes into the record or the comparison, and out.len how many bytes the engine looks at.
  const T_DMfieldType type = field.getStoredType();
  // Binary strings count as string fields only when a number is refused.
  const bool stringField = type == E_DM_STRING || type == E_DM_BINARY_STRING;
  switch (value.valueType) {
    case E_NullValue: dbg_printf("SQL error: Null values are not allowed in table %s\r\n", table.c_str()); return false;
    case E_LongValue:
      if (stringField) {
        dbg_printf("SQL error: String input expected for string field %s.%s\r\n", table.c_str(), field.getName());
        return false;
      }
      if (!numberFits(type, value.longValue)) {
        dbg_printf("SQL error: value out of range for %s.%s\r\n", table.c_str(), field.getName());
        return false;
      }
      out.bytes = numberBytes(field, value.longValue);
      break;
    case E_HexValue:
      // Only an INSERT refuses hexadecimal for other fields; in a where term or SET any field
      // takes it, as long as the byte count equals the field length exactly, so a field of length
      // 4 needs exactly eight digits.
      if (use == Use::insert && type != E_DM_STRING && type != E_DM_CHAR) {
        dbg_printf("SQL error: String input provided for non string field %s.%s\r\n", table.c_str(), field.getName());
        return false;
      }
      // A CHAR field takes the last byte of the digits.
      if (type == E_DM_CHAR) {
        out.bytes = std::string(1, hexLowByte(value.text));
        break;
      }
      out.bytes = hexToBytes(value.text);
      if (out.bytes.size() != field.getLen()) {
        lengthLines("hexadecimal ", table, field);
        return false;
      }
      break;
    case E_StringValue:
      if (type != E_DM_STRING && type != E_DM_CHAR) {
        dbg_printf("SQL error: String input provided for non string field %s.%s\r\n", table.c_str(), field.getName());
        return false;
      }
      if (type == E_DM_CHAR) {
        // A CHAR takes the first character of the text; an empty text gives a zero byte.
        out.bytes = std::string(1, value.text.empty() ? '\0' : value.text[0]);
        break;
      }
      // An UPDATE's text is refused as an INSERT's is: a cut one would
      // change the stored value without a word.
      if (value.text.size() > field.getLen()) {
        lengthLines("", table, field);
        return false;
      }
      out.bytes = value.text.substr(0, field.getLen());
      // A text matches the whole field, its end mark included, not every
      // field that begins with it: an UPDATE or DELETE would otherwise
      // change records the statement did not name.
      if (use == Use::where) {
        // A where text compares its bytes plus the end mark, up to the field length: "abc" on a
        // field of length 10 gives "abc\0" with len 4, while a text of all 10 characters gives len
        // 10 and the end mark is not compared.
        out.len = static_cast<std::uint32_t>(std::min<std::size_t>(out.bytes.size() + 1, field.getLen()));
        out.bytes += '\0';
        return true;
      }
      // INSERT and SET texts are padded with zeros to the full field, so the whole old value is
      // overwritten.
      out.bytes.resize(field.getLen(), '\0');
      break;
  }
  // Numbers and hexadecimal values are compared or written in full.
  out.len = static_cast<std::uint32_t>(out.bytes.size());
  return true;
}

// The where terms of a statement on a table, each with its own value.
struct Terms {
  // values is sized before any pointer into it is taken and never grows after, so the data
  // pointers in qual stay valid.
  std::vector<FieldValue> values;
  std::vector<T_QualArea> qual;
};

// A zero field handle ends a T_QualArea list.
T_QualArea endMark() { return T_QualArea{0, E_DM_EQUAL, nullptr, 0, false}; }

bool buildTerms(const CTable& table, const SqlStatement& st, Terms& terms) {
  terms.values.resize(st.where.size());
  for (std::size_t i = 0; i < st.where.size(); ++i) {
    const WhereTerm& term = st.where[i];
    const CAttribute* field = table.getAttribute(term.name.c_str());
    if (field == nullptr) {
      dbg_printf("SQL error: invalid field name: %s\r\n", term.name.c_str());
      return false;
    }
    if (!valueBytes(st.tableName, *field, term.value, Use::where, terms.values[i])) return false;
    // The attribute's address serves as the field handle; andNext joins this term to the next one.
    terms.qual.push_back(T_QualArea{reinterpret_cast<kword>(field), static_cast<T_DMoperator>(term.op),
                                    terms.values[i].bytes.data(), terms.values[i].len, term.andNext});
  }
  terms.qual.push_back(endMark());
  return true;
}

// The images of the matching records in their order, read a batch at a time.
std::vector<std::string> matchingRecords(T_TableId id, const CTable& table, const T_QualArea* qual) {
  std::vector<std::string> records;
  const std::uint32_t len = table.getRecordLen();
  if (len == 0) return records;
  // Room for queryBatch records in 32-bit words, rounded up with one word more: a record length of
  // 10 gives (2560 + 3) / 4 + 1 = 641 words.
  std::vector<std::uint32_t> buffer((static_cast<std::size_t>(len) * queryBatch + 3) / 4 + 1);
  const char* base = reinterpret_cast<const char*>(buffer.data());
  for (std::uint32_t offset = 0;;) {
    std::uint32_t found = 0;
    // An error or an empty batch ends the walk; a full batch moves offset past the records found
    // and asks again, and a short one is the last.
    if (dm_get_record_where(id, qual, queryBatch, offset, buffer.data(), len * queryBatch, &found) != DM_OK ||
        found == 0)
      break;
    // Each image is copied out and the paging is over before the list is returned, so callers may
    // remove the records as they go.
    for (std::uint32_t k = 0; k < found; ++k) records.emplace_back(base + static_cast<std::size_t>(k) * len, len);
    if (found < queryBatch) break;
    offset += found;
  }
  return records;
}

// The first bytes of an image hold its record id; the top bit is masked off.
T_RecordId recordIdOf(const std::string& record) {
  T_RecordId id = 0;
  std::memcpy(&id, record.data(), sizeof id);
  return id & ~crashBit;
}

std::string textAt(const std::string& record, const CAttribute& field) {
  // A field past the end of the image gives an empty text; otherwise the text stops at the first
  // zero byte or at the field length.
  if (field.getOffset() + field.getLen() > record.size()) return std::string();
  const char* at = record.data() + field.getOffset();
  return std::string(at, strnlen(at, field.getLen()));
}

// The field list of a pending definition or of a statement's columns, ending
// with an empty name; 0 or the reason to refuse it.
T_DMresult fieldEntry(const std::string& name, T_DMfieldType type, std::int64_t length, bool initUsed,
                      std::uint32_t init, std::vector<T_FieldDescriptItf>& fields) {
  // Checked in order: empty name, name too long, then type and length via dm_checkFieldLength();
  // the first failure is returned and nothing is added.
  if (name.empty()) return DM_ERR_FIELD_DESCRIPTION;
  if (name.size() > DM_FIELD_NAME_FIELD) return DM_ERR_FIELD_NAME_TOO_LONG;
  const T_DMresult fits = dm_checkFieldLength(type, length);
  if (fits != DM_OK) return fits;
  // Zeroed, so the name bytes after the copied name are zero and non-string fields carry length 0.
  T_FieldDescriptItf f{};
  std::memcpy(f.FieldName, name.data(), name.size());
  f.FieldType = type;
  f.FieldLength = type == E_DM_STRING ? static_cast<std::uint32_t>(length) : 0;
  f.InitValueUsed = initUsed ? 1 : 0;
  f.InitValue = init;
  fields.push_back(f);
  return DM_OK;
}

}  // namespace

const char* persistencyWord(std::uint32_t level) {
  // Levels beyond the table give "unknown".
  return level < sizeof persistencyWords / sizeof persistencyWords[0] ? persistencyWords[level] : "unknown";
}

std::string fieldTypeText(std::uint32_t type, std::uint32_t length) {
  // The type indexes the words and a "%d" takes the length: type 8 with length 20 gives
  // "string(20)", and a type beyond the table gives "unknown".
  std::string word = type < sizeof fieldTypeWords / sizeof fieldTypeWords[0] ? fieldTypeWords[type] : "unknown";
  const std::size_t at = word.find("%d");
  if (at != std::string::npos) word.replace(at, 2, std::to_string(length));
  return word;
}

const char* indexTableOf(std::uint32_t level) {
  // Memory and disk variants of a level share one index table; the other levels have none and give
  // nullptr.
  switch (level) {
    case E_DM_DISK:
    case E_DM_MEM_DISK: return indexTables[0];
    case E_DM_DISK_PROT:
    case E_DM_MEM_DISK_PROT: return indexTables[1];
    case E_DM_DISK_RDONLY:
    case E_DM_MEM_DISK_RDONLY: return indexTables[2];
    default: return nullptr;
  }
}

// Finds the index table of the table's persistency level, selects its records whose tableId equals
// this table's id, encoded at the width of the tableId field, and returns each record's idxName
// and indices texts. A missing index table, a missing field or a string tableId gives an empty
// list.
std::vector<IndexDefinition> indexDefinitions(const CTable& table) {
  std::vector<IndexDefinition> definitions;
  const char* indexTable = indexTableOf(table.getPersistencyLevel());
  T_TableId indexId = C_FREE_TABLE;
  const CTable* index = indexTable != nullptr ? findTable(*table.getController(), indexTable, indexId) : nullptr;
  if (index == nullptr) return definitions;
  const CAttribute* tableId = index->getAttribute("tableId");
  const CAttribute* idxName = index->getAttribute("idxName");
  const CAttribute* indices = index->getAttribute("indices");
  if (tableId == nullptr || idxName == nullptr || indices == nullptr || tableId->isString()) return definitions;
  const std::string value = numberBytes(*tableId, table.getTableId());
  const T_QualArea qual[] = {
      {reinterpret_cast<kword>(tableId), E_DM_EQUAL, value.data(), static_cast<std::uint32_t>(value.size()), true},
      endMark()};
  for (const std::string& record : matchingRecords(indexId, *index, qual))
    definitions.push_back(IndexDefinition{textAt(record, *idxName), textAt(record, *indices)});
  return definitions;
}

SqlRun::SqlRun(CController& controller, CSQL& export_) : controller_m(controller), export_m(export_) {}

// A statement that fails to parse cancels a held drop, so the old table survives a broken CREATE
// TABLE after its DROP.
void SqlRun::syntaxError(unsigned long line, const char* message) {
  dbg_printf("SQL error: error encountered at line %lu: %s\r\n", line, message);
  cancelHeldDrop();
}

// Must end every run: a drop still held is otherwise never carried out.
void SqlRun::finish() { carryOutHeldDrop(); }

// ---- DROP TABLE and the held drop ----

bool SqlRun::dropTable(const SqlStatement& st) {
  // A drop already held goes ahead first, so at most one is ever held.
  carryOutHeldDrop();
  const std::string& name = st.tableName;
  T_TableId id = C_FREE_TABLE;
  if (isMeta(name)) {
    dbg_printf("SQL error: meta table %s is not dropped but ignored.\r\n", name.c_str());
  } else if (findTable(controller_m, name, id) == nullptr) {
    dbg_printf("SQL error: table %s does not exist and can not be dropped.\r\n", name.c_str());
  } else {
    // The table is only noted here; the deletion waits for heldDropFollowedBy(), createTable(),
    // finish() or the next drop.
    heldName_m = name;
    heldId_m = id;
    return true;
  }
  return false;
}

void SqlRun::heldDropFollowedBy(bool createTable) {
  // Any statement but CREATE TABLE lets the held drop go ahead; for CREATE TABLE, createTable()
  // decides.
  if (!createTable) carryOutHeldDrop();
}

void SqlRun::carryOutHeldDrop() {
  if (heldName_m.empty()) return;
  // The second argument is 0 here and 1 in deleteFrom(), whose message reports the records as
  // deleted rather than the table.
  const T_DMresult result = dm_delete_table(heldId_m, 0);
  if (result == DM_OK) {
    dbg_printf("table %s dropped.\r\n", heldName_m.c_str());
    // A table dropped in the end is no longer one whose re-creation failed.
    notRecreated_m.erase(heldName_m);
  } else {
    dbg_printf("SQL error: could not drop table %s: %s\r\n", heldName_m.c_str(), dm_error(result));
  }
  // Cleared on failure too, so a failed drop is reported once and not tried again.
  heldName_m.clear();
}

// The table stays, and its name goes into notRecreated_m so the INSERTs meant for the new table
// are ignored instead of landing in the old one.
void SqlRun::cancelHeldDrop() {
  if (heldName_m.empty()) return;
  dbg_printf("SQL error: table %s not dropped: the CREATE TABLE after it failed.\r\n", heldName_m.c_str());
  notRecreated_m.insert(heldName_m);
  heldName_m.clear();
}

// ---- CREATE TABLE ----

void SqlRun::refuseCreation(const std::string& name, T_DMresult result) {
  dbg_printf("SQL error: could not create table %s: %s\r\n", name.c_str(), dm_error(result));
  cancelHeldDrop();
}

// The field list comes from pending MappingFields inserts when there are any, else from the
// statement's columns, and the first refused field ends the checks. The list, closed by a zeroed
// entry, then goes to dm_checkCreateTable() with the pending name, record count and persistency;
// reset-safe persistency is refused even when the engine accepts it.
T_DMresult SqlRun::creationCheck(const SqlStatement& st, std::vector<T_FieldDescriptItf>& fields) {
  T_DMresult result = DM_OK;
  if (!fields_m.empty()) {
    for (const MetaField& f : fields_m) {
      if (result == DM_OK)
        result = fieldEntry(f.name, f.descript.FieldType, f.length, f.descript.InitValueUsed != 0, f.descript.InitValue,
                            fields);
    }
  } else {
    for (const CreateField& f : st.fields) {
      if (result == DM_OK) result = fieldEntry(f.name, f.type, f.length, false, 0, fields);
    }
  }
  if (result != DM_OK) return result;
  fields.push_back(T_FieldDescriptItf{});
  result = dm_checkCreateTable(tableNameToCreate_m.c_str(), maxNbrRecords_m, fields.data(), persistency_m);
  if (result == DM_OK && persistency_m == E_DM_RESET_SAFE) result = DM_ERR_FUNCTION_NOT_IMPLEMENTED;
  return result;
}

// Checks the name, an existing table, the pending MappingTable name and the definition in that
// order; any refusal cancels a held drop, and only when all pass is the held drop carried out and
// the table created. A held table of the same name counts as free, since it is dropped right
// before the creation.
void SqlRun::createTable(const SqlStatement& st) {
  const std::string& name = st.tableName;
  if (isMeta(name)) {
    dbg_printf("SQL error: meta table %s is not created but ignored.\r\n", name.c_str());
    cancelHeldDrop();
    tableNameToCreate_m.clear();
    return;
  }
  // Without a MappingTable insert before it, the table gets disk persistency and a record count of
  // 0.
  if (tableNameToCreate_m.empty()) {
    tableNameToCreate_m = name;
    persistency_m = E_DM_DISK;
    maxNbrRecords_m = 0;
  }
  T_TableId id = C_FREE_TABLE;
  std::vector<T_FieldDescriptItf> fields;
  T_DMresult result = DM_OK;
  if (name.size() > maxCreateName || dm_checkCreateName(name.c_str()) != DM_OK) {
    refuseCreation(name, DM_ERR_INVALID_TABLE_NAME);
  } else if (name != heldName_m && findTable(controller_m, name, id) != nullptr) {
    dbg_printf("SQL error: table %s already exists.\r\n", name.c_str());
    cancelHeldDrop();
  } else if (tableNameToCreate_m != name) {
    dbg_printf("SQL error: create statement for table %s does not match with previous insert of %s in MappingTable.\r\n",
               name.c_str(), tableNameToCreate_m.c_str());
    cancelHeldDrop();
  } else if ((result = creationCheck(st, fields)) != DM_OK) {
    refuseCreation(name, result);
  } else {
    // From here the old table is gone whether or not dm_create_table() succeeds.
    carryOutHeldDrop();
    result = dm_create_table(name.c_str(), maxNbrRecords_m, fields.data(), persistency_m, &id);
    if (result == DM_OK) {
      dbg_printf("table %s created.\r\n", name.c_str());
    } else {
      dbg_printf("SQL error: could not create table %s: %s\r\n", name.c_str(), dm_error(result));
    }
  }
  // Cleared on every path, so a MappingTable insert shapes only the CREATE TABLE right after it.
  tableNameToCreate_m.clear();
}

// ---- INSERT INTO ----

void SqlRun::insert(const SqlStatement& st) {
  // Exact, case-sensitive names pick the virtual tables.
  if (st.tableName == "MappingTable") {
    insertIntoMappingTable(st);
  } else if (st.tableName == "MappingFields") {
    insertIntoMappingFields(st);
  } else {
    insertIntoTable(st);
  }
}

void SqlRun::insertIntoMappingTable(const SqlStatement& st) {
  const std::vector<ValueSpec>& v = st.values;
  // Three values (name, persistency, record count), or four whose first is skipped:
  // ('t','x','disk',100) gives base 1.
  const std::size_t base = v.size() == 4 ? 1 : 0;
  if ((v.size() != 3 && v.size() != 4) || v[base].valueType != E_StringValue ||
      v[base + 1].valueType != E_StringValue || v[base + 2].valueType != E_LongValue) {
    dbg_printf("SQL error: insufficient data fields provided for table MappingTable\r\n");
    return;
  }
  const std::string& level = v[base + 1].text;
  persistency_m = E_DM_DISK;
  bool found = false;
  // The words differ, so at most one matches; an unknown word keeps disk persistency after the
  // message, and the definition is still taken.
  for (std::size_t i = 0; i < sizeof persistencyWords / sizeof persistencyWords[0]; ++i) {
    if (level == persistencyWords[i]) {
      persistency_m = persistencyLevels[i];
      found = true;
    }
  }
  if (!found) {
    dbg_printf("SQL error: Unsupported persistency level requested:%s\r\n", level.c_str());
    dbg_printf("           Defaulting to disk persistency\r\n");
  }
  tableNameToCreate_m = v[base].text;
  // -1 becomes 4294967295 through boundedWord().
  maxNbrRecords_m = boundedWord(v[base + 2].longValue);
  // A new MappingTable insert starts a new field list for the MappingFields inserts after it.
  fields_m.clear();
}

void SqlRun::insertIntoMappingFields(const SqlStatement& st) {
  const std::vector<ValueSpec>& v = st.values;
  // The last three of three to five values are read: field name, type word and default, which must
  // be a number or NULL. Four values give base 1.
  const std::size_t base = v.size() >= 3 ? v.size() - 3 : 0;
  if (v.size() < 3 || v.size() > 5 || v[base].valueType != E_StringValue || v[base + 1].valueType != E_StringValue ||
      v[base + 2].valueType == E_StringValue || v[base + 2].valueType == E_HexValue) {
    dbg_printf("SQL error: insufficient data fields provided for table MappingFields\r\n");
    return;
  }
  MetaField field{v[base].text, T_FieldDescriptItf{}, 0};
  const std::string& name = field.name;
  // Surrounding double quotes are dropped: "id" becomes id.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') field.name = name.substr(1, name.size() - 2);
  const std::string& type = v[base + 1].text;
  bool found = false;
  // The type is set on every pass and the loop stops at the first match, so a match leaves its own
  // type: "short" gives E_DM_SHORT.
  for (std::size_t i = 0; i < sizeof fieldTypeWords / sizeof fieldTypeWords[0] && !found; ++i) {
    found = type == fieldTypeWords[i];
    field.descript.FieldType = fieldTypes[i];
  }
  // "string(20)" is no exact word; "string(" is found at 0 and ')' at 9, so the length is read
  // from type.substr(7, 2), that is 20.
  const std::size_t open = type.find("string(");
  const std::size_t close = open == std::string::npos ? open : type.find(')', open);
  if (!found && close != std::string::npos) {
    field.descript.FieldType = E_DM_STRING;
    field.length = std::strtoll(type.substr(open + 7, close - open - 7).c_str(), nullptr, 10);
  } else if (!found) {
    // An unknown type word still adds the field, as a short.
    field.descript.FieldType = E_DM_SHORT;
    dbg_printf("SQL error: Invalid data type specified :%s\r\n", type.c_str());
    dbg_printf("           Defaulting to short\r\n");
  }
  // NULL gives a field without an initial value.
  field.descript.InitValueUsed = v[base + 2].valueType != E_NullValue ? 1 : 0;
  field.descript.InitValue = boundedWord(v[base + 2].longValue);
  fields_m.push_back(field);
}

void SqlRun::insertIntoTable(const SqlStatement& st) {
  const std::string& name = st.tableName;
  // A table whose re-creation failed: its rows are not written into the old table.
  if (notRecreated_m.count(name) != 0) {
    dbg_printf("SQL error: table %s was not re-created, insert ignored.\r\n", name.c_str());
    return;
  }
  T_TableId id = C_FREE_TABLE;
  CTable* table = findTable(controller_m, name, id);
  if (table == nullptr) {
    dbg_printf("SQL error: table %s does not exist\r\n", name.c_str());
    return;
  }
  const CAttributeList& list = table->getAttrList();
  // The table has two attributes more than the INSERT gives values; the values go to attributes 1
  // to n, and attribute 0 and the last get none.
  if (list.getNbrOfAttr() != st.values.size() + 2) {
    dbg_printf("SQL error: inconsistent number of field values provided for table %s\r\n", name.c_str());
    dbg_printf("           expected %d, but provided %d in insert statement\r\n",
               static_cast<int>(list.getNbrOfAttr()) - 2, static_cast<int>(st.values.size()));
    return;
  }
  std::vector<FieldValue> values(st.values.size());
  for (std::size_t i = 0; i < st.values.size(); ++i) {
    // All values are converted before a record exists, so a bad value leaves the table unchanged.
    if (!valueBytes(name, *list.getAttribute(static_cast<unsigned long>(i + 1)), st.values[i], Use::insert, values[i]))
      return;
  }
  T_RecordId record = C_FREE_RECORD;
  if (dm_new_record(id, &record) != DM_OK) {
    dbg_printf("SQL error: could not create a new record for table %s\r\n", name.c_str());
    return;
  }
  // An OK result that still gives no record counts as a failure.
  if (record == C_FREE_RECORD) {
    dbg_printf("SQL error: could not add a new record to table %s\r\n", name.c_str());
    return;
  }
  // The record length in 32-bit words with room to spare: length 10 gives 10 / 4 + 2 = 4 words, 16
  // bytes.
  std::vector<std::uint32_t> buffer(table->getRecordLen() / 4 + 2);
  char* image = reinterpret_cast<char*>(buffer.data());
  // The new record's image is read first, so attributes 0 and the last keep what the read image
  // holds.
  if (dm_get_record(record, image) != DM_OK) {
    dbg_printf("SQL error: could not get record from table %s\r\n", name.c_str());
    // A failed statement leaves no empty record behind.
    if (const T_DMresult removed = dm_remove_record(record); removed != DM_OK)
      dbg_printf("SQL error: could not remove the new record from table %s: %s\r\n", name.c_str(), dm_error(removed));
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const CAttribute* field = list.getAttribute(static_cast<unsigned long>(i + 1));
    // Texts were padded to the field's full length, so each copy covers its whole field.
    std::memcpy(image + field->getOffset(), values[i].bytes.data(), values[i].bytes.size());
  }
  if (const T_DMresult put = dm_put_record(record, image); put != DM_OK)
    dbg_printf("SQL error: could not write record to table %s: %s\r\n", name.c_str(), dm_error(put));
}

// ---- BEGIN, COMMIT, ATTACH and the dot commands ----

void SqlRun::begin() { dbg_printf("begin ignored transactions are not supported.\r\n"); }
void SqlRun::commit() { dbg_printf("commit ignored transactions are not supported.\r\n"); }
void SqlRun::attach() { dbg_printf("attach command ignored.\r\n"); }

void SqlRun::help() {
  for (const char* line : helpLines) dbg_printf("%s", line);
}

// The real tables come from the table container; the two virtual tables follow as fixed lines.
void SqlRun::tables() {
  Ostream& out = sql_dbg();
  controller_m.getTableContainer().printNames(out);
  out << "virtual data Container" << endl;
  out << " data struct(n) : MappingTable" << endl;
  out << " data struct(n) : MappingFields" << endl;
}

void SqlRun::schema(const std::string& name) {
  if (name == "MappingTable") {
    dbg_printf("CREATE TABLE MappingTable(tableName varchar(50),persistency varchar(20),maxRecords INT);\r\n");
    dbg_printf("note:persistency:rs,disk,diskprot,volatile,diskrdonly,memdisk,memdiskprot,memdiskrdonly\r\n");
  } else if (name == "MappingFields") {
    dbg_printf("CREATE TABLE MappingFields(tableName varchar(50),fieldName varchar(50),fieldType varchar(10),"
               "defaultvalue INT);\r\n");
    dbg_printf("note:fieldType:uchar,char,short,ushort,ulong,long,string(n)\r\n");
  } else {
    // 0 is also a level without index table; a missing table shows nothing, as
    // on the node, and a refused one is named by the export.
    static_cast<void>(export_m.table2sqlSchema(name.c_str(), "", sql_dbg()));
  }
}

// A missing table shows nothing, as on the node; a refused one and a record
// that could not be written are named by the export.
void SqlRun::dump(const std::string& name) { static_cast<void>(export_m.table2sql(name.c_str(), "", sql_dbg())); }

// ---- SELECT ----

void SqlRun::selectMetaTable(const SqlStatement& st) {
  // Only WHERE tableName = 'name' is taken; the checks report the first reason to refuse.
  const WhereTerm* term = st.where.empty() ? nullptr : &st.where[0];
  const char* refusal = nullptr;
  if (term == nullptr) {
    refusal = "SQL error: tableName field required\r\n";
  } else if (st.where.size() > 1 || term->name != "tableName") {
    refusal = "SQL error: only tableName field can be specified\r\n";
  } else if (term->op != E_DM_EQUAL) {
    refusal = "SQL error: only equal operator can be specified\r\n";
  } else if (term->value.valueType != E_StringValue) {
    refusal = "SQL error: only string value allowed\r\n";
  }
  if (refusal != nullptr) {
    dbg_printf("%s", refusal);
    return;
  }
  const std::string& name = term->value.text;
  T_TableId id = C_FREE_TABLE;
  const CTable* table = findTable(controller_m, name, id);
  if (table == nullptr) {
    dbg_printf("SQL error: table %s does not exist.\r\n", name.c_str());
    return;
  }
  // The output is itself an INSERT in the form insertIntoMappingTable() reads back: three values,
  // the name, the persistency word and the record count.
  if (st.tableName == "MappingTable") {
    dbg_printf("INSERT INTO MappingTable VALUES('%s','%s',%d);\r\n", name.c_str(),
               persistencyWord(table->getPersistencyLevel()), static_cast<int>(table->getMaxNbrRecords()));
    return;
  }
  // One INSERT per visible field, with four values that insertIntoMappingFields() reads back with
  // base 1; a default printed as a signed 32-bit number, such as -1 for 4294967295, goes back
  // through boundedWord() to the same bits.
  for (const CAttribute* field : dmexport::visibleFields(*table)) {
    const std::string word = fieldTypeText(field->getStoredType(), field->getLen());
    const std::string init =
        field->initValueUsed() ? std::to_string(static_cast<std::int32_t>(field->getInitValue())) : "null";
    dbg_printf("INSERT INTO MappingFields VALUES('%s','%s','%s',%s);\r\n", name.c_str(),
               dmexport::fieldNameText(field->getName()).c_str(), word.c_str(), init.c_str());
  }
}

// A virtual table goes to selectMetaTable(); with WHERE terms the matching records are streamed by
// the export; without them the records are walked and at most maxPrinted are streamed.
void SqlRun::select(const SqlStatement& st) {
  T_TableId id = C_FREE_TABLE;
  const CTable* table = nullptr;
  if (isMeta(st.tableName)) {
    selectMetaTable(st);
  } else if ((table = findTable(controller_m, st.tableName, id)) == nullptr) {
    dbg_printf("SQL error: table %s does not exist.\r\n", st.tableName.c_str());
  } else if (!st.where.empty()) {
    Terms terms;
    if (!buildTerms(*table, st, terms)) return;
    // A record whose table is gone ends the listing; so does a stop asked
    // for (a stop signal, the console's output lost).
    for (const std::string& record : matchingRecords(id, *table, terms.qual.data())) {
      if (run_stop_pending() != 0) return;
      if (!export_m.stream_record(recordIdOf(record), "", sql_dbg())) return;
    }
  } else {
    unsigned printed = 0;
    // False is the stop after maxPrinted records or at a stop request: a walk
    // the engine cannot go on with is its own persistency-loss report.
    static_cast<void>(dmexport::forEachRecord(id, [&](T_RecordId record) {
      if (run_stop_pending() != 0) return false;
      // printed counts streamed records and the walk stops when it reaches maxPrinted, so the
      // 100th record is the last one printed.
      return export_m.stream_record(record, "", sql_dbg()) && ++printed < maxPrinted;
    }));
  }
}

// ---- DELETE and UPDATE ----

void SqlRun::deleteFrom(const SqlStatement& st) {
  // Without WHERE every record goes through dm_delete_table(); with WHERE all matching records are
  // gathered first, then removed one by one until a removal fails, and the count removed is
  // printed.
  const std::string& name = st.tableName;
  T_TableId id = C_FREE_TABLE;
  const CTable* table = nullptr;
  if (isMeta(name)) {
    dbg_printf("SQL error: meta table %s can not be deleted.\r\n", name.c_str());
  } else if ((table = findTable(controller_m, name, id)) == nullptr) {
    dbg_printf("SQL error: table %s does not exist.\r\n", name.c_str());
  } else if (st.where.empty()) {
    if (const T_DMresult result = dm_delete_table(id, 1); result != DM_OK)
      dbg_printf("SQL error: could not delete the records of table %s: %s\r\n", name.c_str(), dm_error(result));
    else
      dbg_printf("all records deleted from table %s.\r\n", name.c_str());
  } else {
    Terms terms;
    if (!buildTerms(*table, st, terms)) return;
    int removed = 0;
    for (const std::string& record : matchingRecords(id, *table, terms.qual.data())) {
      if (dm_remove_record(recordIdOf(record)) != DM_OK) break;
      ++removed;
    }
    dbg_printf("nbr of records removed :%d\r\n", removed);
  }
}

void SqlRun::update(const SqlStatement& st) {
  const std::string& name = st.tableName;
  T_TableId id = C_FREE_TABLE;
  const CTable* table = nullptr;
  if (isMeta(name)) {
    dbg_printf("SQL error: meta table %s can not be updated.\r\n", name.c_str());
    return;
  }
  if ((table = findTable(controller_m, name, id)) == nullptr) {
    dbg_printf("SQL error: table %s does not exist.\r\n", name.c_str());
    return;
  }
  // An UPDATE without WHERE is refused rather than applied to every record.
  if (st.where.empty()) {
    dbg_printf("SQL error: where qualification missing.\r\n");
    return;
  }
  // Sized before any pointer into it is taken, so the data pointers in mod stay valid; SET values
  // are converted with Use::assign and so padded to the full field.
  std::vector<FieldValue> values(st.set.size());
  std::vector<T_ModArea> mod;
  for (std::size_t j = 0; j < st.set.size(); ++j) {
    const CAttribute* field = table->getAttribute(st.set[j].name.c_str());
    if (field == nullptr) {
      dbg_printf("SQL error: invalid field name: %s\r\n", st.set[j].name.c_str());
      return;
    }
    if (!valueBytes(name, *field, st.set[j].value, Use::assign, values[j])) return;
    mod.push_back(T_ModArea{reinterpret_cast<kword>(field), E_DM_EQUAL, values[j].bytes.data()});
  }
  // A zero field handle ends the T_ModArea list.
  mod.push_back(T_ModArea{0, E_DM_EQUAL, nullptr});
  Terms terms;
  if (!buildTerms(*table, st, terms)) return;
  // Only success or failure is reported, not how many records changed.
  if (dm_update_record_where(id, terms.qual.data(), mod.data()) == DM_OK) {
    dbg_printf("updated done\r\n");
  } else {
    dbg_printf("no records updated\r\n");
  }
}

// ---- Indexes ----

void SqlRun::createIndex(const SqlStatement& st) {
  // Refused every time; only the message depends on whether a virtual table is named.
  if (isMeta(st.tableName)) {
    dbg_printf("SQL error: table name %s not allowed.\r\n", st.tableName.c_str());
  } else {
    dbg_printf("SQL error: command currently disabled\r\n");
  }
}

// Each index table whose idxName is a string field long enough for the name is searched; its
// matching records are removed until a removal fails, and the next index table is still searched.
void SqlRun::dropIndex(const SqlStatement& st) {
  const std::string& name = st.indexName;
  if (isMeta(name)) {
    dbg_printf("SQL error: table name %s not allowed.\r\n", name.c_str());
    return;
  }
  for (const char* indexTable : indexTables) {
    T_TableId id = C_FREE_TABLE;
    const CTable* table = findTable(controller_m, indexTable, id);
    const CAttribute* field = table != nullptr ? table->getAttribute("idxName") : nullptr;
    if (field == nullptr || !field->isString() || name.size() > field->getLen()) continue;
    // Compared with its end mark, as where texts are: "ix" on a field of length 20 gives "ix\0"
    // with length 3.
    const std::string value = name + '\0';
    const std::uint32_t len = static_cast<std::uint32_t>(std::min<std::size_t>(value.size(), field->getLen()));
    const T_QualArea qual[] = {{reinterpret_cast<kword>(field), E_DM_EQUAL, value.data(), len, true}, endMark()};
    for (const std::string& record : matchingRecords(id, *table, qual)) {
      if (dm_remove_record(recordIdOf(record)) != DM_OK) break;
    }
  }
}

// The table must be known by name to dm_table_ident() and be in the table container, and every
// field must exist. Fields are joined with commas while the list stays within maxIndexList: a
// field that would push a 195-character list to 201 is skipped, but a shorter one after it can
// still be added. The index is requested as E_UNIQUE and E_BTREE.
void sql_create_index(CController& controller, const char* tableName, const char* indexName,
                      const std::vector<std::string>& fields) {
  T_TableId id = C_FREE_TABLE;
  if (std::strlen(tableName) > DM_MAX_TABLE_NAME_SIZE || dm_table_ident(tableName, &id) != DM_OK) {
    dbg_printf("SQL error: invalid table name\r\n");
    return;
  }
  const CTable* table = controller.getTableContainer()[id];
  if (table == nullptr) {
    dbg_printf("SQL error: tableId=0x%x does not exist.\r\n", static_cast<unsigned>(id));
    return;
  }
  std::string list;
  for (const std::string& field : fields) {
    if (table->getAttribute(field.c_str()) == nullptr) {
      dbg_printf("SQL error: invalid field name: %s\r\n", field.c_str());
      return;
    }
    const std::string next = list.empty() ? field : list + "," + field;
    if (next.size() <= maxIndexList) list = next;
  }
  if (dm_create_index(tableName, indexName, E_UNIQUE, list.c_str(), E_BTREE, 1) == DM_OK) {
    dbg_printf("index '%s' created for table '%s'.\r\n", indexName, tableName);
  } else {
    dbg_printf("SQL error: can not create index '%s' for table '%s'.\r\n", indexName, tableName);
  }
}

}  // namespace sql
