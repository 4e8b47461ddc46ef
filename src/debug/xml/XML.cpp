#include "debug/xml/XML.h"

#include <cstring>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "debug/dml/DML.h"
#include "debug/dml/DmExport.h"
#include "debug/dml/DmExportFile.h"
#include "platform/fsapi/File.h"
#include "platform/fsapi/fs_error_text.h"
#include "platform/fsapi/fs_runfiles.h"
#include "platform/fsapi/fs_target.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"

namespace {

constexpr int step = 2;
const char* const xmlHead = "<?xml version=\"1.0\" ?>";

bool printable(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char u = static_cast<unsigned char>(*p);
    if (u < 32 || u > 126) return false;
  }
  return true;
}

const char* xmlTypeWord(std::uint32_t type) {
  if (type == E_DM_BINARY_STRING) return "BINARY_STRING";
  const char* word = dmexport::typeWord(type);
  return word != nullptr ? word : "unknown";
}

// The element on its own line.
void element(Ostream& fs, const char* tag, const std::string& value) {
  const std::string line = std::string("<") + tag + ">" + value + "</" + tag + ">";
  fs << line.c_str() << endl;
}

// Why the export's directory may not be emptied and written: "" when it
// may. Its name is the export's own, so a link there was put by someone
// else: it is never followed, and nor is anything else but a directory
// emptied. Nor is a directory that holds a file of the session.
std::string directoryRefusal(const std::string& dir) {
  FsTarget target;
  const int rc = fsResolveTarget(dir, FsLinks::refuse, target);
  if (rc == FS_ENOTREG) return "a symbolic link, not followed";
  if (rc != 0) return fsErrorText(rc);
  if (target.kind != FsTargetKind::directory && target.kind != FsTargetKind::missing) return "not a directory";
  const char* role = target.kind == FsTargetKind::directory ? fsRunFileBeneath(dir) : nullptr;
  return role != nullptr ? std::string("it holds ") + role : "";
}

// Emptied at any depth, its links removed themselves (never followed), its
// directories kept; or made.
void prepareDirectory(const std::string& dir) {
  FsTarget target;
  if (fsResolveTarget(dir, FsLinks::refuse, target) == 0 && target.kind == FsTargetKind::directory) {
    FsDirectory::clean(dir.c_str(), true);
  } else {
    FsDirectory::makeDir(dir.c_str());
  }
}

std::string charValue(unsigned char c) {
  const char text[] = {static_cast<char>(c), '\0'};
  if (c != 0 && CXML::checkString(text, 1)) return xmlEscape(text);
  return "0x" + dm_hex(c);
}

std::string numberValue(const dmexport::RecordImage& image, const CAttribute& field, bool hex) {
  const std::uint32_t bits = image.bits(field);
  if (hex) return "0x" + dm_hex(bits);
  if (dmexport::isSigned(field.getType())) return std::to_string(dmexport::signedValue(field.getType(), bits));
  return std::to_string(bits);
}

std::string fieldValue(const dmexport::RecordImage& image, const CAttribute& field, bool hex) {
  const T_DMfieldType type = field.getType();
  if (type == E_DM_STRING || type == E_DM_BINARY_STRING) {
    const std::string bytes = image.bytes(field);
    if (!hex && CXML::checkString(bytes.data(), bytes.size())) return "\"" + xmlEscape(image.text(field)) + "\"";
    return "0x" + dmexport::hexBytes(bytes);
  }
  if (type == E_DM_CHAR && !hex) return charValue(static_cast<unsigned char>(*image.at(field)));
  return numberValue(image, field, hex);
}

}  // namespace

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool CXML::checkString(const char* string, std::size_t len) {
  for (std::size_t i = 0; i < len && string[i] != '\0'; ++i) {
    const char c = string[i];
    const bool accepted = c == ' ' || c == '_' || c == '-' || c == '+' || c == '.' || (c >= '*' && c <= '?') ||
                          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!accepted) return false;
  }
  return true;
}

bool CXML::writable(T_TableId tableId) {
  const CTable* table = dmexport::tableOf(*controllerP_m, tableId);
  if (table == nullptr || !printable(table->getTableName())) return false;
  for (const CAttribute* field : dmexport::visibleFields(*table)) {
    if (!printable(field->getName())) return false;
  }
  return true;
}

void CXML::db2xml(const char* path, char option, Ostream& os) {
  os_m = &os;
  const std::string dir = path;
  // The directory is emptied first, so it is judged first.
  if (const std::string refusal = directoryRefusal(dir); !refusal.empty()) {
    os << "Unable to clean the directory :" << path << ": " << refusal.c_str() << endl;
    return;
  }
  made_m.clear();
  prepareDirectory(dir);
  // A link at "data" went with the emptying: what stands there now is a directory or nothing.
  prepareDirectory(dir + "/data");
  FileStream fs;
  const std::string list = dir + "/database.xml";
  if (!dm_openExport(fs, list.c_str(), os)) return;
  fs << xmlHead << endl << "<database>" << endl;
  fs.increaseIndent(step);
  fs << "<tableList>" << endl;
  fs.increaseIndent(step);
  char name[DM_MAX_TABLE_NAME_SIZE + 1] = {};
  T_TableId id = 0;
  T_TableId limit = 0;
  T_DMpersistencyLevel level;
  std::uint32_t records, maxRecords, recordLen;
  while (!dm_exportStops() &&
         controllerP_m->dm_getTableByName(name, &id, &level, &records, &maxRecords, &recordLen, &limit) == DM_OK) {
    if (table2xml(name, (dir + "/" + name).c_str(), (dir + "/data/" + name).c_str(), option, os)) {
      fs << "<table>" << endl;
      fs.increaseIndent(step);
      element(fs, "dbName", xmlEscape(name));
      fs.decreaseIndent(step);
      fs << "</table>" << endl;
    }
    ++id;
  }
  fs.decreaseIndent(step);
  fs << "</tableList>" << endl;
  fs.decreaseIndent(step);
  fs << "</database>" << endl;
  if (!dm_closeExport(fs, list.c_str(), os)) {
    removeMade();
    return;
  }
  os << "xml database generated" << endl;
}

void CXML::removeMade() {
  for (const FsOutputFile& file : made_m) fsRemoveOutput(file);
  made_m.clear();
}

bool CXML::table2xml(const char* tableName, const char* fileName, const char* dataname, char option, Ostream& os) {
  os_m = &os;
  T_TableId id = C_FREE_TABLE;
  if (dmexport::tableNamed(*controllerP_m, tableName, id) == nullptr) {
    os << "invalid table name" << endl;
    return false;
  }
  if (!writable(id)) {
    os << "stream table error" << endl;
    return false;
  }
  FileStream fs;
  if (!dm_openExport(fs, fileName, os)) return false;
  fs << xmlHead << endl << endl << "<table>" << endl;
  stream_table(id, option, fs);
  fs << "</table>" << endl;
  if (!dm_closeExport(fs, fileName, os)) return false;
  // The pair is whole or absent: the layout file goes with a data file that fails.
  const FsOutputFile layout = fs.made();
  if (!dm_openExport(fs, dataname, os)) {
    fsRemoveOutput(layout);
    return false;
  }
  fs << "<table>" << endl;
  fs.increaseIndent(step);
  fs << "<recordList>" << endl;
  const bool all = dmexport::forEachRecord(id, [&](T_RecordId record) {
    if (dm_exportStops() || !stream_record(record, false, option, fs)) return false;
    fs << endl;
    return true;
  });
  if (!all && !dm_exportStops()) {
    fs.flush();
    fs.close();
    os << "stream record error" << endl;
    return false;
  }
  fs << "</recordList>" << endl;
  fs.decreaseIndent(step);
  fs << "</table>" << endl;
  if (!dm_closeExport(fs, dataname, os)) {
    fsRemoveOutput(layout);
    return false;
  }
  made_m.push_back(layout);
  made_m.push_back(fs.made());
  os << "xml file " << fileName << " generated" << endl;
  return true;
}

bool CXML::stream_table(T_TableId tableId, char option, Ostream& fs) {
  const CTable* table = dmexport::tableOf(*controllerP_m, tableId);
  if (table == nullptr) return false;
  const char* level = dmexport::persistencyWord(table->getPersistencyLevel());
  fs.increaseIndent(step);
  fs << "<definition>" << endl;
  fs.increaseIndent(step);
  element(fs, "dbName", xmlEscape(table->getTableName()));
  element(fs, "maxNbrRecords", std::to_string(table->getMaxNbrRecords()));
  element(fs, "persistency", level != nullptr ? level : "unknown");
  fs.decreaseIndent(step);
  fs << "</definition>" << endl << "<structure>" << endl;
  fs.increaseIndent(step);
  fs << "<fieldList>" << endl;
  fs.increaseIndent(step);
  for (const CAttribute* field : dmexport::visibleFields(*table)) {
    fs << "<field>" << endl;
    fs.increaseIndent(step);
    element(fs, "dbName", xmlEscape(dmexport::fieldNameText(field->getName())));
    fs << "<type>" << xmlTypeWord(field->getType()) << " </type>" << endl;
    element(fs, "length", std::to_string(field->getLen()));
    if (field->initValueUsed() && option == 'x') {
      fs << "<init>0x=" << dm_hex(field->getInitValue()).c_str() << "</init>";
    } else if (field->initValueUsed()) {
      element(fs, "init", std::to_string(field->getInitValue()));
    }
    fs.decreaseIndent(step);
    fs << "</field>" << endl;
  }
  fs.decreaseIndent(step);
  fs << "</fieldList>" << endl;
  fs.decreaseIndent(step);
  fs << "</structure>" << endl;
  return true;
}

bool CXML::stream_record(T_RecordId recordId, bool foreseePrimKey, char option, Ostream& fs) {
  dmexport::RecordImage image;
  CTable* table = dmexport::readRecord(*controllerP_m, recordId, image);
  if (table == nullptr) return false;
  fs.increaseIndent(step);
  fs << "<record>" << endl;
  fs.increaseIndent(step);
  for (const CAttribute* field : dmexport::recordFields(*table, foreseePrimKey)) {
    fs << "<field>" << endl;
    fs.increaseIndent(step);
    element(fs, "dbName", xmlEscape(dmexport::fieldNameText(field->getName())));
    element(fs, "value", fieldValue(image, *field, option == 'x'));
    fs.decreaseIndent(step);
    fs << "</field>" << endl;
  }
  fs.decreaseIndent(step);
  fs << "</record>" << endl;
  fs.decreaseIndent(step);
  return true;
}

void CXML::dml2table(const char* fileName, Ostream& os) {
  os_m = &os;
  dm_runDmlFile(controllerP_m, fileName, os);
}
