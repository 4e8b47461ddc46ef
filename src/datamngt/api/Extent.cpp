/*
 * Implements the non-template part of an extent. Each public call first checks the database base
 * through baseOpen or baseWritable, then asks exist, which caches in exist_m and diff_m whether
 * the class's table is present and whether its stored layout differs, before it calls the engine
 * dmP_m. Engine results stay in errorCause_m for getError. Reading runs through first and then
 * repeated getNext calls, either one record at a time through the record buffer or in batches into
 * a caller's buffer, and every delivered record ends in fill. Writes build the record image with
 * buildRecord and store it with putRecordBuffer.
 */
#include "datamngt/api/Extent.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "datamngt/core/Controller.h"
#include "datamngt/core/Table.h"
#include "datamngt/error/Error.h"
#include "datamngt/persloss/DmPersloss.h"
#include "platform/nodecls/udro_assert.h"
#include "platform/trace/Ostream.h"

namespace {

// Source name passed with every assertion, error report and persistency loss raised here.
const char extentSource[] = "src/DATAMNGT/sources/core/d_ExtentBase";

// Raises a database assertion when condition is false and returns condition, so callers can chain
// checks with && and stop at the first one that fails.
bool assertion(bool condition, const char* text, int line) {
  if (!condition) CError::Assert(text, extentSource, line);
  return condition;
}

// Searches the attributes in order and compares at most DM_MAX_FIELD_NAME_SIZE characters, so
// names that agree in that prefix match the first such attribute; null when none matches.
const T_AttributeDes* attributeNamed(const d_ClassDescription& cd, const char* fieldName) {
  for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
    const T_AttributeDes& a = cd.getAttributeDescription(i);
    if (std::strncmp(a.attrName, fieldName, DM_MAX_FIELD_NAME_SIZE) == 0) return &a;
  }
  return nullptr;
}

}  // namespace

// Prints the text that dm_error gives for the error's kind.
Ostream& operator<<(Ostream& stream, const d_Error& error) { return stream << error.what(); }

// Starts with no table, no current record and no bulk buffer; the engine comes from the base, so a
// null base leaves dmP_m null besides raising the assertion.
d_ExtentBase::d_ExtentBase(const d_Database* base)
    : ti_m(C_FREE_TABLE),
      exist_m(false),
      currentRi_m(C_FREE_RECORD),
      bulkP_m(nullptr),
      diff_m(false),
      sumError_m(false),
      dmP_m(base != nullptr ? base->getEngine() : nullptr),
      errorCause_m(DM_OK),
      nextRecordId_m(C_FREE_RECORD),
      nextRecordP_m(nullptr),
      nbrRetrRecords_m(0),
      prefetchObjects_m(0),
      nbrRec_m(0),
      base_m(base),
      charP_m(nullptr),
      ri_m(C_FREE_RECORD) {
  assertion(base != nullptr, "base!=0", __LINE__);
}

bool d_ExtentBase::baseOpen(bool platformBase) const {
  // With platformBase, a missing base fails the precondition before the ordinary assertion is
  // tried.
  if (platformBase && base_m == nullptr) udro_precondition_failed("base_m", extentSource, __LINE__);
  // The open check runs only when the base exists, because && stops at the first false.
  return assertion(base_m != nullptr, "base_m", __LINE__) && assertion(base_m->open_m, "base_m->open_m", __LINE__);
}

bool d_ExtentBase::baseWritable(bool platformBase) const {
  return baseOpen(platformBase) && assertion(base_m->accessStatus_m == d_Database::readWrite,
                                             "base_m->accessStatus_m==d_Database::readWrite", __LINE__);
}

// Reports the reason as a notification, deletes the class's table by name, then raises the
// persistency loss for table ti_m with the same text.
void d_ExtentBase::dropTable(const char* because) const {
  const std::string text = std::string("Delete Extent(") + cd_m.getName() + ") because of " + because + DM_ENDL;
  CError::RecError(DM_ERR_NOTIFY, text.c_str(), extentSource, __LINE__);
  // On the way to the persistency loss below, which ends the run whatever the deletion answers.
  static_cast<void>(dmP_m->dm_delete_class(cd_m.getName()));
  CPersloss::dmPelo(text.c_str(), extentSource, __LINE__, ti_m, 0xFFFF);
}

// Only a positive answer is cached; while exist_m is false every call queries the engine again,
// with both flags reset first so stale values cannot survive. A missing table gives false, a
// sumcheck error drops the table, and any other result, even another error, marks the table
// present.
bool d_ExtentBase::exist() const {
  if (exist_m) return true;
  diff_m = false;
  sumError_m = false;
  errorCause_m = dmP_m->dm_class_schema(cd_m, diff_m, sumError_m, ti_m);
  if (errorCause_m == DM_ERR_TABLE_NOT_EXIST) return false;
  if (sumError_m) {
    dropTable("sumcheck error.");
    return false;
  }
  exist_m = true;
  return true;
}

// Three cases: present with the same layout returns at once; present with a different layout is
// dropped and then recreated; absent is simply created.
void d_ExtentBase::autoCreate() const {
  if (exist()) {
    if (!diff_m) return;
    dropTable("different schema");
  }
  // A failed creation is a database assertion; the cache is still set to present with the same
  // layout.
  const T_DMresult res = dmP_m->dm_create_class(cd_m, &ti_m);
  assertion(res == DM_OK, "!res", __LINE__);
  exist_m = true;
  diff_m = false;
  sumError_m = false;
}

bool d_ExtentBase::isClassSchemaPresent(bool& diff) const {
  if (!baseOpen()) return false;
  const bool present = exist();
  diff = diff_m;
  return present;
}

// A closed base, an absent table or a differing layout give 0 without an engine call; otherwise
// the engine's count is returned.
std::uint32_t d_ExtentBase::cardinality() const {
  if (!baseOpen() || !exist() || diff_m) return 0;
  std::uint32_t count = 0;
  errorCause_m = dmP_m->dm_nbr_records(ti_m, &count);
  return count;
}

// exist_m goes false even when deletion fails, so the next exist queries the engine again.
void d_ExtentBase::deleteExtent(bool, bool) {
  if (!baseWritable()) return;
  errorCause_m = dmP_m->dm_delete_class(cd_m.getName());
  exist_m = false;
}

bool d_ExtentBase::newObject(d_Object* object) {
  if (!baseWritable()) return false;
  // When the table was never checked, exist_m is false and autoCreate runs exist itself.
  if (!exist_m || diff_m) autoCreate();
  // The reserved identity lands in ri_m, which the template newObject reads to give the object it
  // makes its identity.
  errorCause_m = dmP_m->dm_new_object(ti_m, &ri_m);
  if (errorCause_m != DM_OK) return false;
  if (object != nullptr) object->setObjectId(ri_m);
  return true;
}

// Checks run in order: base, object, identity, table. For table 5, an object carrying
// C_FREE_RECORD gives the persistency loss "Extent(5)::saveObject(0xffffffff) not allowed".
bool d_ExtentBase::writableObject(const d_Object* object, const char* operation) {
  if (!baseWritable(true)) return false;
  if (object == nullptr) {
    errorCause_m = DM_ERR_INVALID_RECORD_ID;
    return false;
  }
  if (object->getObjectId() == C_FREE_RECORD) {
    const std::string text =
        "Extent(" + std::to_string(ti_m) + ")::" + operation + "(0xffffffff) not allowed" + DM_ENDL;
    CPersloss::dmPelo(text.c_str(), extentSource, __LINE__, ti_m, 0xFFFF);
    return false;
  }
  return exist();
}

bool d_ExtentBase::buildRecord(const d_Object* object, const char* data, const char* operation) {
  if (!writableObject(object, operation)) return false;
  // Fields the stored table lacks have no place in its record.
  if (diff_m) {
    errorCause_m = DM_ERR_DIFFERENT_SCHEMA;
    return false;
  }
  // When data is null, the object's own bytes are the source of the members.
  cd_m.constructRecord(recordBuffer(), object, data != nullptr ? data : reinterpret_cast<const char*>(object));
  return true;
}

// Writes whatever the record buffer holds under the object's identity; callers have already run
// writableObject.
bool d_ExtentBase::putRecordBuffer(const d_Object* object) {
  errorCause_m = dmP_m->dm_put_record(object->getObjectId(), recordBuffer());
  return errorCause_m == DM_OK;
}

bool d_ExtentBase::saveObject(const d_Object* object, const char* data) {
  return buildRecord(object, data, "saveObject") && putRecordBuffer(object);
}

bool d_ExtentBase::defaultRecord(const d_Object* object, const char* data) {
  return buildRecord(object, data, "defaultRecord");
}

// Unlike saveObject, nothing is rebuilt. The buffer written is whatever defaultRecord, setField or
// an earlier read left there, and the data argument is ignored.
bool d_ExtentBase::saveRecord(const d_Object* object, const char*) {
  return writableObject(object, "saveRecord") && putRecordBuffer(object);
}

// Record number 0 of this table in the engine's identity format, the starting point for both
// reading modes.
T_RecordId d_ExtentBase::firstRecordId() const { return dm_makeRecordId(dmP_m->getTableIdFormat(), ti_m, 0); }

// A null object leaves the record at charP_m for getField to read; otherwise the identity is set,
// the members at data are filled from charP_m, and d_activate runs last.
void d_ExtentBase::fill(d_Object* object, char* data) const {
  if (object == nullptr) return;
  object->setObjectId(currentRi_m);
  cd_m.constructClass(data, charP_m);
  object->d_activate();
}

// Each bulk record begins with its identity, copied out byte by byte, and the next record follows
// getRecordSize bytes later; nbrRetrRecords_m counts the records of the batch not yet taken.
void d_ExtentBase::takeBulkRecord(char* record) {
  charP_m = record;
  std::memcpy(&currentRi_m, record, sizeof currentRi_m);
  nextRecordP_m = record + cd_m.getRecordSize();
  --nbrRetrRecords_m;
}

// Reads up to nbrRec_m records from nextRecordId_m into bulkP_m; the engine is also handed
// nextRecordId_m and nbrRetrRecords_m for where the next batch starts and how many records came.
// An error or an empty batch ends the iteration.
bool d_ExtentBase::readBulk() {
  errorCause_m = dmP_m->dm_read_records(nextRecordId_m, nbrRec_m, bulkP_m, &nextRecordId_m, &nbrRetrRecords_m);
  if (errorCause_m != DM_OK || nbrRetrRecords_m == 0) return false;
  takeBulkRecord(bulkP_m);
  return true;
}

bool d_ExtentBase::first(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr,
                         std::uint32_t prefetchSize, bool refuseDiff) {
  if (!baseOpen()) return false;
  errorCause_m = DM_OK;
  prefetchObjects_m = prefetchObjects;
  // refuseDiff separates getFirst, which stops on a differing layout, from
  // getFirstWithoutDiffCheck.
  if (!exist() || (refuseDiff && diff_m)) return false;
  if (prefetchObjects == 1) {
    currentRi_m = firstRecordId();
    errorCause_m = dmP_m->dm_get_first_next_record(true, currentRi_m, recordBuffer());
    // C_FREE_RECORD here means the engine found no first record.
    if (currentRi_m == C_FREE_RECORD) return false;
    charP_m = recordBuffer();
  } else {
    if (!assertion(prefetchBufferPtr != nullptr, "prefetchBufferPtr!=0", __LINE__) ||
        !assertion(prefetchSize != 0, "prefetchSize!=0", __LINE__))
      return false;
    bulkP_m = static_cast<char*>(prefetchBufferPtr);
    // A batch is the smaller of what the buffer holds and what was asked: a 1000-byte buffer of
    // 64-byte records holds 15, so a prefetch of 20 reads 15 at a time.
    const std::uint32_t room = cd_m.getRecordSize() != 0 ? prefetchSize / cd_m.getRecordSize() : 0;
    nbrRec_m = room < prefetchObjects ? room : prefetchObjects;
    nextRecordId_m = firstRecordId();
    if (!readBulk()) return false;
  }
  fill(object, reinterpret_cast<char*>(object));
  return true;
}

bool d_ExtentBase::getFirst(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr,
                            std::uint32_t prefetchSize) {
  return first(object, prefetchObjects, prefetchBufferPtr, prefetchSize, true);
}

bool d_ExtentBase::getFirstWithoutDiffCheck(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr,
                                            std::uint32_t prefetchSize) {
  return first(object, prefetchObjects, prefetchBufferPtr, prefetchSize, false);
}

bool d_ExtentBase::getNext(d_Object* object) {
  // Needs an earlier successful first: exist_m must already be true, and prefetchObjects_m keeps
  // the mode that first chose.
  if (!baseOpen(true) || !assertion(exist_m, "exist_m", __LINE__)) return false;
  errorCause_m = DM_OK;
  if (prefetchObjects_m == 1) {
    // Once a single-record walk has reached the end, later calls return false without asking the
    // engine.
    if (currentRi_m == C_FREE_RECORD) return false;
    errorCause_m = dmP_m->dm_get_first_next_record(false, currentRi_m, recordBuffer());
    if (currentRi_m == C_FREE_RECORD) return false;
    charP_m = recordBuffer();
  } else if (nbrRetrRecords_m > 0) {
    takeBulkRecord(nextRecordP_m);
  } else if (nextRecordId_m == C_FREE_RECORD || !readBulk()) {
    return false;
  }
  fill(object, reinterpret_cast<char*>(object));
  return true;
}

bool d_ExtentBase::removeAndDelete(d_Object* object) {
  errorCause_m = dmP_m->dm_remove_record(object->getObjectId());
  // The object is deleted even when the removal fails; only the result reports the failure.
  delete object;
  return errorCause_m == DM_OK;
}

std::uint32_t d_ExtentBase::getMaxObjects() const {
  std::uint32_t maximum = 0;
  if (exist()) errorCause_m = dmP_m->dm_max_nbr_records(ti_m, &maximum);
  return maximum;
}

std::uint32_t d_ExtentBase::getObjectStorageSize() const { return exist() ? cd_m.getRecordSize() : 0; }

void d_ExtentBase::flushCache() const {
  if (exist()) errorCause_m = dmP_m->dm_table_sync(ti_m);
}

// An absent table or one with a differing layout counts as empty.
bool d_ExtentBase::isEmpty() const {
  if (!exist() || diff_m) return true;
  std::uint32_t count = 0;
  errorCause_m = dmP_m->dm_nbr_records(ti_m, &count);
  return count == 0;
}

// Only exist_m is checked, so a table already known to have a differing layout is not recreated
// here.
void d_ExtentBase::makeTableIfNotExisting() const {
  if (!exist_m) autoCreate();
}

// Checks base, table, layout, then that the record belongs to ti_m; only then is the record read
// into the buffer and made current.
T_DMresult d_ExtentBase::getObject(d_Object* object, char* data, T_RecordId recordId) {
  if (!baseOpen()) return DM_ERR_TABLE_NOT_EXIST;
  if (!exist()) return errorCause_m = DM_ERR_TABLE_NOT_EXIST;
  if (diff_m) return errorCause_m = DM_ERR_DIFFERENT_SCHEMA;
  if (dmP_m->getTableId(recordId) != ti_m) {
    const std::string text = "Object 0x" + dm_hex(recordId) + " does not belong to this Extent(" + dm_hex(ti_m) + ")";
    CPersloss::dmPelo(text.c_str(), extentSource, __LINE__, ti_m, recordId);
    return errorCause_m = DM_ERR_INVALID_RECORD_ID;
  }
  errorCause_m = dmP_m->dm_get_record(recordId, recordBuffer());
  if (errorCause_m != DM_OK) return errorCause_m;
  currentRi_m = recordId;
  charP_m = recordBuffer();
  fill(object, data);
  return DM_OK;
}

// The caller's pointer is nulled whether or not the removal succeeded, because removeAndDelete
// deletes the object either way.
bool d_ExtentBase::deleteObject(d_Object*& object) {
  if (!baseWritable(true) || !exist() || object == nullptr) return false;
  const bool removed = removeAndDelete(object);
  object = nullptr;
  return removed;
}

bool d_ExtentBase::deleteObjectNoMemFree(d_Object* object) {
  if (!baseWritable(true) || !exist() || object == nullptr) return false;
  errorCause_m = dmP_m->dm_remove_record(object->getObjectId());
  // The identity is cleared even when the engine refused the removal.
  object->setObjectId(C_FREE_RECORD);
  return errorCause_m == DM_OK;
}

T_DMresult d_ExtentBase::getField(const char* fieldName, void* value) const {
  const T_AttributeDes* a = attributeNamed(cd_m, fieldName);
  if (a == nullptr) return DM_ERR_FIELD_NOT_EXIST;
  // Copies attrLength bytes from the attribute's dbOffset in the record buffer, so value must have
  // room for that many bytes.
  std::memcpy(value, getRecordBuffer() + a->dbOffset, a->attrLength);
  return DM_OK;
}

T_DMresult d_ExtentBase::setField(const char* fieldName, const void* value) {
  const T_AttributeDes* a = attributeNamed(cd_m, fieldName);
  if (a == nullptr) return DM_ERR_FIELD_NOT_EXIST;
  // Changes only the buffer; saveRecord writes it to the table.
  std::memcpy(recordBuffer() + a->dbOffset, value, a->attrLength);
  return DM_OK;
}

void d_ExtentBase::printTable(Ostream& stream) const {
  T_TableId id = C_FREE_TABLE;
  // Looks the table up by class name instead of ti_m, so it works before exist has run; an unknown
  // name or table prints nothing.
  if (!dmP_m->getTableContainer().tableIdent(cd_m.getName(), id)) return;
  if (const CTable* table = dmP_m->getTableContainer().getPtrToTable(id)) stream << *table;
}

void d_UdroAssert(const char* expression, const char* file, int line, const d_Object* object, const void* data) {
  Ostream trace;
  object->print(trace, data);
  trace << endl;
  char identity[12];
  // Eight lowercase hex digits plus the terminator fit in 12 bytes; identity 0x1A2B gives
  // "obj:0x00001a2b(" followed by the expression.
  std::snprintf(identity, sizeof identity, "%08lx", static_cast<unsigned long>(object->getObjectId()));
  const std::string text = std::string("obj:0x") + identity + "(" + expression + ")" + DM_ENDL;
  CPersloss::dmPelo(text.c_str(), file, line, C_FREE_TABLE, 0xFFFF);
}
