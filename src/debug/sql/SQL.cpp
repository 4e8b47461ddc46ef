#include "debug/sql/SQL.h"

#include <cstring>
#include <string>
#include <vector>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/Table.h"
#include "debug/dml/DmExport.h"
#include "debug/dml/DmExportFile.h"
#include "debug/dml/DmScript.h"
#include "debug/sql/SqlLineSource.h"
#include "debug/sql/SqlParser.h"
#include "debug/sql/SqlStatements.h"
#include "debug/xml/XML.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"
#include "platform/trace/dbg_dispatch.h"

namespace {

constexpr int indent = 2;

// Column types of CREATE TABLE by the reported field type; "%d" stands for
// the field length.
const char* const string_type[] = {"TINYINT", "CHAR",   "SMALLINT", "INT", "BIGINT",
                                   "INT",     "BIGINT", "INT",      "VARCHAR(%d)", "TIMESTAMP"};
constexpr std::uint32_t typeCount = sizeof string_type / sizeof string_type[0];

// A storage location's range of table ids. In the legacy packing a location
// holds up to 1000 tables, so its range spans 1000 ids, not 256: a shorter
// range would leave its later tables out of the script.
struct Location {
  const char* name;
  T_TableId legacyFirst;
  T_TableId otherFirst;
  // The last id, or 0: the first plus span.
  T_TableId last;
  T_TableId legacySpan;
  T_TableId otherSpan;
};

const Location locations[] = {
    {"dm", 1024, 1024, 7168, 0, 0},
    {"dmprot", 2048, 256, 0, 999, 255},
    {"dmRO", 3072, 512, 0, 999, 255},
    {"rs", 4096, 768, 0, 999, 255},
    {"", 0, 0, 7168, 0, 0},
};

const Location* locationOf(const char* dbName) {
  for (const Location& l : locations) {
    if (std::strcmp(l.name, dbName) == 0) return &l;
  }
  return nullptr;
}

std::string withLength(const char* word, std::uint32_t length) {
  std::string text = word;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(length));
  return text;
}

// "db.table", or the table alone when db is empty.
std::string qualified(const char* dbName, const char* tableName) {
  return *dbName != '\0' ? std::string(dbName) + "." + tableName : std::string(tableName);
}

bool userField(const CAttribute& field) {
  return std::strcmp(field.getName(), "__oi__") != 0 && std::strcmp(field.getName(), "__sc__") != 0;
}

// Index words of "a,b": plain names joined by ','.
bool plainList(const std::string& list) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    const std::string word = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!dmexport::plainTableName(word.c_str())) return false;
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

void writeValue(Ostream& fs, const dmexport::RecordImage& image, const CAttribute& field) {
  const std::uint32_t type = field.getType();
  const std::uint32_t bits = type == E_DM_STRING || type == E_DM_BINARY_STRING ? 0 : image.bits(field);
  switch (type) {
    case E_DM_CHAR: {
      const char c = *image.at(field);
      if (c != '\0' && CSQL::checkString(&c, 1)) {
        fs << "'" << c << "'";
      } else {
        fs << "x'" << dmexport::hexBytes(std::string(1, c)).c_str() << "'";
      }
      break;
    }
    case E_DM_STRING: {
      const std::string text = image.text(field);
      if (CSQL::checkString(text.c_str(), field.getLen())) {
        fs << "'" << text.c_str() << "'";
      } else {
        fs << "x'" << dmexport::hexBytes(image.bytes(field)).c_str() << "'";
      }
      break;
    }
    case E_DM_BINARY_STRING: break;
    default:
      if (dmexport::isSigned(type)) {
        fs << static_cast<long>(dmexport::signedValue(type, bits));
      } else {
        fs << static_cast<unsigned long>(bits);
      }
  }
}

}  // namespace

Ostream& sql_dbg() {
  static DebugStream stream;
  return stream;
}

bool CSQL::checkString(const char* text, unsigned length) { return CXML::checkString(text, length); }

bool CSQL::exportable(const CTable& table) {
  bool plain = dmexport::plainTableName(table.getTableName()) && table.getPersistencyLevel() <= E_DM_MEM_DISK_RDONLY;
  const std::vector<const CAttribute*> fields = dmexport::visibleFields(table);
  plain = plain && !fields.empty();
  for (const CAttribute* field : fields) {
    const char* name = field->getName();
    // A name with a point is written between double quotes, whole.
    const bool fits = std::strchr(name, '.') == nullptr || std::strlen(name) <= DM_MAX_FIELD_NAME_SIZE;
    plain = plain && fits && dmexport::plainFieldName(name) && field->getType() < typeCount;
  }
  if (!plain && os_m != nullptr) *os_m << "table " << table.getTableName() << " not exported" << endl;
  return plain;
}

void CSQL::db2sql(const char* fileName, const char* tblName, const char* dbName, Ostream& os) {
  os_m = &os;
  FileStream fs;
  if (!dm_openExport(fs, fileName, os)) return;
  fs << "ATTACH DATABASE \"" << dbName << "\" AS " << dbName << ";" << endl;
  fs << "BEGIN;" << endl;
  fs << "DROP TABLE " << dbName << ".MappingTable;" << endl;
  fs << "CREATE TABLE " << dbName
     << ".MappingTable(id INT,tableName varchar(50),persistency varchar(20),maxRecords INT,PRIMARY KEY(id));" << endl;
  fs << "DROP TABLE " << dbName << ".MappingFields;" << endl;
  fs << "CREATE TABLE " << dbName
     << ".MappingFields(tableId INT,fieldId INT,fieldName varchar(50),fieldType varchar(10),defaultvalue "
        "INT,PRIMARY KEY(tableId,fieldId));"
     << endl;
  const Location* location = tblName == nullptr ? locationOf(dbName) : nullptr;
  if (tblName != nullptr) {
    // A missing table leaves the header alone, still "generated", as on the
    // node; a refused one and a record not written are said on os.
    static_cast<void>(table2sql(tblName, dbName, fs));
  } else if (location == nullptr || *dbName == '\0') {
    os << "dbName should be dm|dmprot|dmRO|rs" << endl;
    fs << "COMMIT;" << endl;
    // A file not written is said on os by dm_closeExport; nothing follows either way.
    static_cast<void>(dm_closeExport(fs, fileName, os));
    return;
  } else {
    const bool legacy = controllerP_m->getTableIdFormat() == E_DM_LEGACY_TABLE_ID_FORMAT;
    const std::uint32_t first = legacy ? location->legacyFirst : location->otherFirst;
    const std::uint32_t last =
        location->last != 0 ? location->last : first + (legacy ? location->legacySpan : location->otherSpan);
    char name[DM_MAX_TABLE_NAME_SIZE + 1] = {};
    T_DMpersistencyLevel level;
    std::uint32_t records, maxRecords, recordLen;
    for (std::uint32_t next = first; next < C_FREE_TABLE && !dm_exportStops();) {
      T_TableId id = static_cast<T_TableId>(next);
      T_TableId limit = static_cast<T_TableId>(first);
      if (controllerP_m->dm_getTableByName(name, &id, &level, &records, &maxRecords, &recordLen, &limit) != DM_OK ||
          id > last || id < first)
        break;
      // A table not exported is said on os and the others follow, as on the node.
      static_cast<void>(table2sql(name, dbName, fs));
      next = static_cast<std::uint32_t>(id) + 1;
    }
  }
  fs << "COMMIT;" << endl;
  if (!dm_closeExport(fs, fileName, os)) return;
  os << "SQL database generated" << endl;
}

void CSQL::metaRows(const CTable& table, const char* dbName, Ostream& fs) {
  const unsigned long id = table.getTableId();
  const char* level = sql::persistencyWord(table.getPersistencyLevel());
  fs << "INSERT INTO " << dbName << ".MappingTable VALUES(" << id << ",'" << table.getTableName() << "','" << level
     << "'," << static_cast<unsigned long>(table.getMaxNbrRecords()) << ");" << endl;
  const CAttributeList& list = table.getAttrList();
  for (std::uint32_t i = 0; i < list.getNbrOfAttr(); ++i) {
    const CAttribute& field = *list.getAttribute(static_cast<unsigned long>(i));
    if (!userField(field)) continue;
    fs << "INSERT INTO " << dbName << ".MappingFields VALUES(" << id << "," << static_cast<unsigned long>(i) << ",'"
       << dmexport::fieldNameText(field.getName()).c_str() << "','"
       // The stored type, not the reported one (which turns INT into LONG):
       // a load re-creates the field as it was.
       << sql::fieldTypeText(field.getStoredType(), field.getLen()).c_str() << "',";
    if (field.initValueUsed()) {
      fs << static_cast<unsigned long>(field.getInitValue());
    } else {
      fs << "null";
    }
    fs << ");" << endl;
  }
  fs << "DROP TABLE " << qualified(dbName, table.getTableName()).c_str() << ";" << endl;
}

int CSQL::table2sql(const char* tableName, const char* dbName, Ostream& fs) {
  T_TableId id = C_FREE_TABLE;
  const CTable* table = dmexport::tableNamed(*controllerP_m, tableName, id);
  if (table == nullptr || !exportable(*table)) return 0;
  if (*dbName != '\0') metaRows(*table, dbName, fs);
  // 0 here is a level without index table, no failure.
  static_cast<void>(schemaOf(*table, dbName, fs));
  const bool all = dmexport::forEachRecord(
      id, [&](T_RecordId record) { return !dm_exportStops() && stream_record(record, dbName, fs); });
  if (!all) {
    if (os_m != nullptr && !dm_exportStops()) *os_m << "stream record error" << endl;
    return 0;
  }
  fs << endl;
  return 1;
}

int CSQL::table2sqlSchema(const char* tableName, const char* dbName, Ostream& fs) {
  T_TableId id = C_FREE_TABLE;
  const CTable* table = dmexport::tableNamed(*controllerP_m, tableName, id);
  if (table == nullptr || !exportable(*table)) return 0;
  return schemaOf(*table, dbName, fs);
}

int CSQL::schemaOf(const CTable& table, const char* dbName, Ostream& fs) {
  fs << "CREATE TABLE " << qualified(dbName, table.getTableName()).c_str() << "(" << endl;
  fs.increaseIndent(indent);
  const std::vector<const CAttribute*> fields = dmexport::visibleFields(table);
  for (const CAttribute* field : fields) {
    fs << "[" << dmexport::fieldNameText(field->getName()).c_str() << "] "
       << withLength(string_type[field->getType()], field->getLen()).c_str();
    if (field->initValueUsed()) fs << " default " << static_cast<unsigned long>(field->getInitValue());
    if (field != fields.back()) fs << ",";
    fs << endl;
  }
  fs.decreaseIndent(indent);
  fs << ");" << endl << endl;
  if (sql::indexTableOf(table.getPersistencyLevel()) == nullptr) return 0;
  indexLines(table, dbName, fs);
  return 1;
}

void CSQL::indexLines(const CTable& table, const char* dbName, Ostream& fs) {
  for (const sql::IndexDefinition& index : sql::indexDefinitions(table)) {
    if (!dmexport::plainTableName(index.name.c_str()) || !plainList(index.fields)) {
      if (os_m != nullptr) *os_m << "index of table " << table.getTableName() << " not exported" << endl;
      continue;
    }
    fs << "CREATE INDEX " << index.name.c_str() << " on " << qualified(dbName, table.getTableName()).c_str() << " ("
       << index.fields.c_str() << ");" << endl
       << endl;
  }
}

bool CSQL::stream_record(T_RecordId recordId, const char* dbName, Ostream& fs) {
  dmexport::RecordImage image;
  CTable* table = dmexport::readRecord(*controllerP_m, recordId, image);
  if (table == nullptr) return false;
  fs << "INSERT INTO " << qualified(dbName, table->getTableName()).c_str() << " VALUES(" << endl;
  const std::vector<const CAttribute*> fields = dmexport::visibleFields(*table);
  for (const CAttribute* field : fields) {
    writeValue(fs, image, *field);
    if (field != fields.back()) fs << ",";
  }
  fs << ");" << endl;
  return true;
}

int CSQL::run(FsFile* file) {
  int failure = 0;
  sql::SqlScanner scanner(
      [file, &failure](char* buffer, int size) { return sql::sql_readSqlFile(file, buffer, size, &failure); },
      [](char c) { dbg_prints_length(&c, 1); });
  sql::SqlRun statements(*controllerP_m, *this);
  // A syntax error or an overflow is said by the actions (syntaxError); the run ends there.
  static_cast<void>(sql::sql_parse(scanner, statements));
  statements.finish();
  return failure;
}

// The statements before a read the host refused have run; the rest of the
// file never came, which its end would not say.
void CSQL::sql2dm(const char* fileName, Ostream& os) {
  os_m = &os;
  FsFile file;
  if (!dm_openScript(file, fileName, os)) return;
  if (const int failure = run(&file))
    os << "Unable to read the file :" << fileName << ": " << fsErrorText(failure).c_str() << endl;
  file.close();
}

Ostream& CSQL::handleCommands(Ostream& os) {
  os_m = &os;
  os << "Enter \".help\" for instructions " << endl;
  // Only a file's read fails: the console's input is the file layer's virtual standard input.
  static_cast<void>(run(nullptr));
  os << "end read sql commands" << endl;
  return os;
}
