#include "debug/dml/DML.h"

#include <cstring>
#include <string>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/Table.h"
#include "debug/dml/DmExport.h"
#include "debug/dml/DmExportFile.h"
#include "debug/dml/DmLex.h"
#include "debug/dml/DmLexReader.h"
#include "debug/dml/DmScript.h"
#include "debug/dml/DmYacc.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// A name as the statements write it: a keyword between double quotes, so
// that it loads back as a name.
std::string nameText(const char* name) {
  return CDmLex::dm_search_multi_char_token(name) != CDmLex::E_DM_NOT_A_TOKEN ? "\"" + std::string(name) + "\""
                                                                              : std::string(name);
}

std::string fieldText(const char* name) {
  return std::strchr(name, '.') != nullptr ? dmexport::fieldNameText(name) : nameText(name);
}

// A string field's value as text: quoted when it loads back so, else its bytes.
void writeString(Ostream& fs, const dmexport::RecordImage& image, const CAttribute& field, bool hex) {
  const std::string text = image.text(field);
  bool plain = !hex;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126 || c == '"') plain = false;
  }
  if (plain) {
    fs << "\"" << text.c_str() << "\"";
  } else {
    if (!hex) fs << "0x";
    fs << dmexport::hexBytes(image.bytes(field)).c_str();
  }
}

// Every number is written as its stored bits, unsigned: a negative value
// (which the language cannot write) loads back unchanged. A character field
// is a number too, whatever the option: the character itself would not load
// back ("number expected").
void writeValue(Ostream& fs, const dmexport::RecordImage& image, const CAttribute& field, bool hex) {
  const T_DMfieldType type = field.getType();
  if (type == E_DM_STRING || type == E_DM_BINARY_STRING) {
    writeString(fs, image, field, hex);
    return;
  }
  fs << static_cast<unsigned long>(image.bits(field));
}

}  // namespace

// A table the language could not read back (unknown level or type, a name
// that is no word) is refused whole rather than written as a file that does
// not load.
bool CDML::writable(T_TableId tableId) {
  const CTable* table = dmexport::tableOf(*controllerP_m, tableId);
  if (table == nullptr || dmexport::persistencyWord(table->getPersistencyLevel()) == nullptr ||
      !dmexport::plainTableName(table->getTableName()))
    return false;
  for (const CAttribute* field : dmexport::visibleFields(*table)) {
    if (dmexport::typeWord(field->getType()) == nullptr || !dmexport::plainFieldName(field->getName()) ||
        std::strlen(field->getName()) > DM_MAX_FIELD_NAME_SIZE)
      return false;
  }
  return true;
}

void CDML::table2dml(const char* tableName, const char* fileName, char option, Ostream& os) {
  os_m = &os;
  T_TableId id = C_FREE_TABLE;
  if (dmexport::tableNamed(*controllerP_m, tableName, id) == nullptr) {
    os << "invalid table name" << endl;
    return;
  }
  if (!writable(id)) {
    os << "stream table error" << endl;
    return;
  }
  FileStream fs;
  if (!dm_openExport(fs, fileName, os)) return;
  fs << "//" << tableName << " dml representation." << endl << endl;
  fs << "dm_delete_table (TableName=" << nameText(tableName).c_str() << ");" << endl << endl;
  // False only for an id that names no table, which writable saw to.
  static_cast<void>(stream_dm_create_table(id, option, fs));
  fs << endl;
  const bool all = dmexport::forEachRecord(id, [&](T_RecordId record) {
    if (dm_exportStops() || !stream_record(record, false, option, fs)) return false;
    fs << endl;
    return true;
  });
  if (!dm_closeExport(fs, fileName, os)) return;
  if (!all) {
    os << "stream record error" << endl;
    return;
  }
  os << "dml file " << fileName << " generated" << endl;
}

bool CDML::stream_dm_create_table(T_TableId tableId, char option, Ostream& fs) {
  const CTable* table = dmexport::tableOf(*controllerP_m, tableId);
  if (table == nullptr) return false;
  fs << "dm_create_table(" << endl;
  fs << "   TableName=" << nameText(table->getTableName()).c_str() << "," << endl;
  fs << "   MaxNbrRecords=" << static_cast<unsigned long>(table->getMaxNbrRecords()) << "," << endl;
  const char* level = dmexport::persistencyWord(table->getPersistencyLevel());
  fs << "   Persistency=" << (level != nullptr ? level : "unknown") << ",";
  bool first = true;
  for (const CAttribute* field : dmexport::visibleFields(*table)) {
    if (!first) fs << ",";
    first = false;
    const char* type = dmexport::typeWord(field->getType());
    fs << endl
       << "   (FieldName=" << fieldText(field->getName()).c_str()
       << ", FieldType=" << (type != nullptr ? type : "unknown")
       << ", FieldLength=" << static_cast<unsigned long>(field->getLen());
    if (field->initValueUsed()) {
      fs << ", FieldInit=";
      if (option == 'x') fs << "0x" << hex;
      fs << static_cast<unsigned long>(field->getInitValue()) << dec;
    }
    fs << ")";
  }
  fs << ");" << endl;
  return true;
}

bool CDML::stream_record(T_RecordId recordId, bool foreseePrimKey, char option, Ostream& fs) {
  dmexport::RecordImage image;
  CTable* table = dmexport::readRecord(*controllerP_m, recordId, image);
  if (table == nullptr) return false;
  fs << "dm_add_record(";
  const bool hexForm = option == 'x';
  if (hexForm) fs << hex;
  bool first = true;
  for (const CAttribute* field : dmexport::recordFields(*table, foreseePrimKey)) {
    if (!first) fs << ",";
    first = false;
    fs << endl << "   " << fieldText(field->getName()).c_str() << "=";
    if (hexForm) fs << "0x";
    writeValue(fs, image, *field, hexForm);
  }
  fs << dec << ");" << endl;
  return true;
}

void CDML::dml2table(const char* fileName, Ostream& os) {
  os_m = &os;
  dm_runDmlFile(controllerP_m, fileName, os);
}

void dm_runDmlFile(CController* controller, const char* fileName, Ostream& os) {
  CDmLex lex;
  CDmYacc yacc;
  FsFile file;
  if (!dm_openScript(file, fileName, os)) return;
  CDmLexReader_File reader(&file);
  lex.reg(&reader);
  yacc.reg(&lex, controller);
  CDmYacc::T_dm_yacc_errors errors;
  const bool parsed = yacc.dm_yacc(errors);
  if (reader.failure() != 0) {
    // A read the host refused cut the text short: neither its end nor the parser's error says so.
    os << "Unable to read the file :" << fileName << ": " << fsErrorText(reader.failure()).c_str() << endl;
  } else if (parsed) {
    os << "file " << fileName << " parsed successfully" << endl;
  } else {
    os << "Line " << errors.Line << ":" << errors.ErrorMsg.c_str() << endl;
  }
  file.close();
}
