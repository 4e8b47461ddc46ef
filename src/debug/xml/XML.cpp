#include "debug/xml/XML.h"

#include <cerrno>
#include <cstring>

#include "datamngt/api/DmFlat.h"
#include "datamngt/core/Attribute.h"
#include "datamngt/core/Controller.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/core/Table.h"
#include "debug/dml/DML.h"
#include "debug/dml/DmExport.h"
#include "debug/dml/DmExportFile.h"
#include "platform/common/run_key.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_deltree.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_runfiles.h"
#include "platform/fshost/fs_target.h"
#include "platform/fshost/fs_treecommit.h"
#include "platform/log/LogStream.h"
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

// Why the export's directory may not be replaced: "" when it may. Its name
// is the export's own, so a link there was put by someone else: it is never
// followed, and nor is anything else but a directory replaced. Nor is a
// directory that holds a file of the session, which goes with the old tree.
// lost: the host's failure where it could not judge (the export is then
// lost, never refused), else 0.
std::string directoryRefusal(const FsTarget& target, int resolved, int& lost) {
  lost = 0;
  if (resolved == FS_ENOTREG) return "a symbolic link, not followed";
  const bool directoryOrNothing = target.kind == FsKind::directory || target.kind == FsKind::missing;
  if (resolved == 0 && !directoryOrNothing) return "not a directory";
  const char* role = nullptr;
  const int rc = resolved != 0 ? resolved : fsRunFileBeneath(target, role);
  if (rc != 0) {
    if (!fsIsRefusal(rc)) lost = rc;
    return fsErrorText(rc);
  }
  return role != nullptr ? std::string("it holds ") + role : "";
}

// What failed, and where: the new tree's directories named as what they
// become at the directory's name ("xml", "xml/data"), an entry of a tree
// that would not go by its host path. The commit step's own failures, and
// what of a tree it left, are named in the log too: the session's end tries
// again, and keeps what still stays for the next run to sweep.
enum class Told { console, alsoLog };
void treeFailure(const char* what, const std::string& path, int rc, Ostream& os, Told told = Told::console) {
  const std::string text = std::string("Unable to ") + what + " :" + path + ": " + fsErrorText(rc);
  os << text.c_str() << endl;
  if (told == Told::alsoLog) LogStream::appendLine(text);
}

bool exportWanted() { return !dm_exportStops(); }

// The file name of the directory held open, as a target: 0, or the host's
// failure, named on the message stream with the file's path.
int entryOf(const FsDirRef& dir, const std::string& name, const std::string& path, FsTarget& target, Ostream& os) {
  const int rc = fsTargetAt(dir, name, target);
  if (rc == 0) return 0;
  os << "Unable to open the file :" << path.c_str() << ": " << fsErrorText(rc).c_str() << endl;
  dm_noteExportLost(path, rc);
  return rc;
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

// The new tree is written beside the directory and takes its place only
// once whole: a failure or a stop at any moment leaves the old tree as it was.
void CXML::db2xml(const char* path, char option, Ostream& os) {
  os_m = &os;
  const std::string dir = path;
  FsTarget target;
  const int resolved = fsResolveTarget(fsHostPath(dir), FsLinks::refuse, target);
  // The directory is replaced, so it is judged first.
  int lost = 0;
  if (const std::string refusal = directoryRefusal(target, resolved, lost); !refusal.empty()) {
    os << "Unable to clean the directory :" << path << ": " << refusal.c_str() << endl;
    if (lost != 0) dm_noteExportLost(dir, lost);
    return;
  }
  FsTreeReplacement tree;
  FsDirRef data;
  const int begun = tree.begin(target, run_scratch_name(runScratchTreeTemp));
  const int made = begun != 0 ? begun : tree.dir()->openDir("data", true, data);
  if (made != 0) {
    treeFailure("make the directory", begun != 0 ? dir : dir + "/data", made, os);
    dm_noteExportLost(begun != 0 ? dir : dir + "/data", made);
    giveUp(tree);
    return;
  }
  if (!writeTree(tree.dir(), data, dir, option, os)) {
    giveUp(tree);
    return;
  }
  const int rc = tree.commit(exportWanted);
  // An old tree it may not remove whole is named by the directory that keeps it.
  const std::string& refused = tree.refusal().code != 0 ? tree.refusal().path : dir;
  if (rc != 0) {
    treeFailure("replace the directory", refused, rc, os, Told::alsoLog);
    // An old tree judged one the process may not remove is refused, as a file the gate refuses is;
    // a judgement the host failed is no refusal.
    if (!fsIsRefusal(tree.refusal().code)) dm_noteExportLost(refused, rc);
  }
  const T_fsTreeFailure& old = tree.leftover();
  if (old.code != 0) treeFailure("remove the old tree", old.path, old.code, os, Told::alsoLog);
  if (rc != 0) {
    giveUp(tree);
    return;
  }
  os << "xml database generated" << endl;
}

// The list and every table's pair of files into the new tree: false once one
// could not be written (its message said why) or the run is asked to stop.
bool CXML::writeTree(const FsDirRef& xml, const FsDirRef& data, const std::string& dir, char option, Ostream& os) {
  FileStream fs;
  const std::string list = dir + "/database.xml";
  FsTarget listFile;
  if (entryOf(xml, "database.xml", list, listFile, os) != 0 || !dm_openExportAt(fs, listFile, list.c_str(), os))
    return false;
  fs << xmlHead << endl << "<database>" << endl;
  fs.increaseIndent(step);
  fs << "<tableList>" << endl;
  fs.increaseIndent(step);
  char name[DM_MAX_TABLE_NAME_SIZE + 1] = {};
  T_TableId id = 0;
  T_TableId limit = 0;
  T_DMpersistencyLevel level;
  std::uint32_t records, maxRecords, recordLen;
  fileFailed_m = false;
  while (!dm_exportStops() && !fileFailed_m &&
         controllerP_m->dm_getTableByName(name, &id, &level, &records, &maxRecords, &recordLen, &limit) == DM_OK) {
    const std::string layoutPath = dir + "/" + name;
    const std::string dataPath = dir + "/data/" + name;
    FsTarget layoutFile;
    FsTarget dataFile;
    fileFailed_m = entryOf(xml, name, layoutPath, layoutFile, os) != 0 || entryOf(data, name, dataPath, dataFile, os) != 0;
    if (!fileFailed_m &&
        table2xmlAt(name, layoutFile, layoutPath.c_str(), dataFile, dataPath.c_str(), option, os)) {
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
  // A table whose files could not be written leaves the database unexported: no list of a part of it.
  if (fileFailed_m) fs.discard();
  return !fileFailed_m && dm_closeExport(fs, list.c_str(), os);
}

// The new tree goes; what of it the host keeps is named, never left as if
// it were an export.
void CXML::giveUp(FsTreeReplacement& tree) {
  T_fsTreeFailure failure;
  if (tree.abandon(failure) != 0 && os_m != nullptr)
    treeFailure("remove the new tree", failure.path, failure.code, *os_m, Told::alsoLog);
}

bool CXML::table2xml(const char* tableName, const char* fileName, const char* dataname, char option, Ostream& os) {
  return table2xmlAt(tableName, dm_exportTarget(fileName), fileName, dm_exportTarget(dataname), dataname, option, os);
}

// The pair is whole or absent: both are written in full before either takes
// its name, and a data file that fails takes the layout file with it. Both
// are written under a pair's temporaries, under which their old files wait
// once the new ones took the names: a session killed between the two names
// leaves the new records beside the old layout, and the next run in the
// directory removes the old files, never keeping one as a failed commit's.
bool CXML::table2xmlAt(const char* tableName, const FsTarget& file, const char* fileName, const FsTarget& data,
                       const char* dataname, char option, Ostream& os) {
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
  FileStream layout;
  if (!dm_openExportAt(layout, file, fileName, os, runScratchPairTemp)) return fileFailed(false);
  layout << xmlHead << endl << endl << "<table>" << endl;
  // False only for an id that names no table, which writable saw to.
  static_cast<void>(stream_table(id, option, layout));
  layout << "</table>" << endl;
  // A stop asked for while the layout was written ends the pair here.
  if (dm_exportStops()) {
    // The stop is the failure dm_closeExport names ("Interrupted system call").
    static_cast<void>(dm_closeExport(layout, fileName, os));
    return false;
  }
  layout.flush();
  // One stream of the node's: the indentation carries over to the data file.
  Ostream::State state;
  layout.saveState(state);
  FileStream records;
  records.restoreState(state);
  if (!dm_openExportAt(records, data, dataname, os, runScratchPairTemp)) {
    layout.discard();
    return fileFailed(false);
  }
  records << "<table>" << endl;
  records.increaseIndent(step);
  records << "<recordList>" << endl;
  const bool all = dmexport::forEachRecord(id, [&](T_RecordId record) {
    if (dm_exportStops() || !stream_record(record, false, option, records)) return false;
    records << endl;
    return true;
  });
  if (!all && !dm_exportStops()) {
    records.discard();
    layout.discard();
    os << "stream record error" << endl;
    return false;
  }
  records << "</recordList>" << endl;
  records.decreaseIndent(step);
  records << "</table>" << endl;
  if (!dm_installExport(records, dataname, os)) {
    layout.discard();
    return fileFailed(false);
  }
  // The records stand at their name, their old file aside until the layout stands at its own.
  const bool both = dm_closeExport(layout, fileName, os);
  dm_endPaired(records, both, dataname, os);
  if (!both) return fileFailed(false);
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
