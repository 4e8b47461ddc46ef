// The object interface through which record classes read and write tables:
// an extent is the set of all objects of one record class in one open
// database, that is one table, found by the class's name. It tells whether
// the table is present and whether its stored layout differs from the class,
// iterates the records as objects, creates, saves and deletes objects, counts
// them and deletes the whole table. Objects come in d_Ref handles that own
// them.
//
// A rule tells four outcomes apart: false or an empty handle with the cause
// in getError(); recoverable reports (a table deleted for a sumcheck error or
// a differing layout is reported first); database assertions (a closed or
// read-only database, a missing bulk buffer); persistency losses (the table
// deleted, an object without identity saved). The last two end the run.
#ifndef KELDO_DATAMNGT_API_EXTENT_H
#define KELDO_DATAMNGT_API_EXTENT_H

#include <cstddef>
#include <cstdint>

#include "datamngt/api/Database.h"
#include "datamngt/core/ClassDescription.h"
#include "datamngt/core/Object.h"
#include "datamngt/core/ResultText.h"
#include "datamngt/error/dm_types.h"

class CController;
class Ostream;

// A database result as an object.
class d_Error {
 public:
  d_Error() : kind_m(DM_OK) {}
  explicit d_Error(T_DMresult kind) : kind_m(kind) {}
  virtual ~d_Error() = default;
  [[nodiscard]] T_DMresult getKind() const { return kind_m; }
  const char* what() const { return dm_error(kind_m); }

  T_DMresult kind_m;
};
Ostream& operator<<(Ostream& stream, const d_Error& error);

// The handle that owns one object (or none). Assignment and copying move the
// object, even out of a constant handle.
template <class T>
class d_Ref {
 public:
  d_Ref(T* object = nullptr) : object_m(object) {}
  d_Ref(const d_Ref& other) : object_m(other.release()) {}
  // Deletes its own object unless the other holds that very object.
  d_Ref& operator=(const d_Ref& other) {
    if (this == &other) return *this;
    if (object_m != other.object_m) delete object_m;
    object_m = other.release();
    return *this;
  }
  ~d_Ref() { delete object_m; }

  [[nodiscard]] bool isValid() const { return object_m != nullptr; }
  T* get() const { return object_m; }
  T* operator->() const { return object_m; }
  // The object, the handle left empty.
  T* release() const {
    T* object = object_m;
    object_m = nullptr;
    return object;
  }

 private:
  mutable T* object_m;
};

class d_ExtentBase {
 public:
  // A null base is a database assertion.
  explicit d_ExtentBase(const d_Database* base);
  d_ExtentBase(const d_ExtentBase&) = delete;
  d_ExtentBase& operator=(const d_ExtentBase&) = delete;
  // The table and the objects handed out are untouched.
  virtual ~d_ExtentBase() = default;

  // Whether the class's table exists; the first answer that finds it is kept
  // with the layout-differs flag. A table with a record that failed its
  // sumcheck is deleted (a persistency loss).
  [[nodiscard]] virtual bool exist() const;
  virtual const char* getRecordBuffer() const = 0;

  // True also when the layout differs (diff then true).
  [[nodiscard]] bool isClassSchemaPresent(bool& diff) const;
  // 0 when the table is absent or its layout differs.
  std::uint32_t cardinality() const;
  // Deletes the class's table (an absent one quietly); read-write only.
  void deleteExtent(bool = false, bool = false);
  const char* getName() const { return cd_m.getName(); }
  d_Error getError() const { return d_Error(errorCause_m); }
  [[nodiscard]] T_DMresult getErrorCause() const { return errorCause_m; }

  // Reserves a record (creating the class's table first when needed); the
  // object, when given, takes its identity. Read-write only.
  [[nodiscard]] bool newObject(d_Object* object);
  // Writes the object's members (read from data, or the object) as its
  // record; refused (0x35067) when the stored layout differs.
  [[nodiscard]] bool saveObject(const d_Object* object, const char* data);
  // Prefetch 1: one record at a time; otherwise bulk reads into the given
  // buffer. The object, when given, is filled from the record.
  [[nodiscard]] bool getFirst(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr, std::uint32_t prefetchSize);
  [[nodiscard]] bool getNext(d_Object* object);

  // Kept for callers outside the migration flow.
  std::uint32_t getMaxObjects() const;
  std::uint32_t getObjectStorageSize() const;
  void flushCache() const;
  [[nodiscard]] bool isEmpty() const;
  void makeTableIfNotExisting() const;
  [[nodiscard]] bool getFirstWithoutDiffCheck(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr,
                                std::uint32_t prefetchSize);
  // 0x35003 absent, 0x35067 layout differs; a record of another table is a
  // persistency loss.
  [[nodiscard]] T_DMresult getObject(d_Object* object, char* data, T_RecordId recordId);
  // Removes the record and deletes the object; false when absent.
  [[nodiscard]] bool deleteObject(d_Object*& object);
  // Removes the record; the object stays, without identity.
  [[nodiscard]] bool deleteObjectNoMemFree(d_Object* object);
  // A field of the record buffer by name (first 7 characters): 0x3500F
  // when no attribute has it.
  [[nodiscard]] T_DMresult getField(const char* fieldName, void* value) const;
  [[nodiscard]] T_DMresult setField(const char* fieldName, const void* value);
  // The record image in the record buffer, not written.
  [[nodiscard]] bool defaultRecord(const d_Object* object, const char* data);
  // The record buffer written as the object's record.
  [[nodiscard]] bool saveRecord(const d_Object* object, const char* data);
  void printTable(Ostream& stream) const;

 protected:
  // Deletes a table whose layout differs, then creates the class's table.
  void autoCreate() const;
  // Fills object (its members at data) from the record last delivered.
  void fill(d_Object* object, char* data) const;
  // Removes the object's record, then deletes the object.
  [[nodiscard]] bool removeAndDelete(d_Object* object);
  char* recordBuffer() const { return const_cast<char*>(getRecordBuffer()); }
  CController* engine() const { return dmP_m; }
  // The base given and open, and for a change opened read-write: database
  // assertions (a missing base aborts where platformBase); false after one.
  [[nodiscard]] bool baseOpen(bool platformBase = false) const;
  [[nodiscard]] bool baseWritable(bool platformBase = false) const;

  mutable T_TableId ti_m;
  mutable bool exist_m;
  mutable d_ClassDescription cd_m;
  T_RecordId currentRi_m;
  char* bulkP_m;
  mutable bool diff_m;
  mutable bool sumError_m;
  CController* dmP_m;
  mutable T_DMresult errorCause_m;
  T_RecordId nextRecordId_m;
  char* nextRecordP_m;
  std::uint32_t nbrRetrRecords_m;
  std::uint32_t prefetchObjects_m;
  std::uint32_t nbrRec_m;
  const d_Database* base_m;
  const char* charP_m;
  T_RecordId ri_m;

 private:
  [[nodiscard]] bool first(d_Object* object, std::uint32_t prefetchObjects, void* prefetchBufferPtr, std::uint32_t prefetchSize,
             bool refuseDiff);
  [[nodiscard]] bool readBulk();
  void takeBulkRecord(char* record);
  // The checks of saveObject and its kin: the base writable, an object with
  // an identity, the table present.
  [[nodiscard]] bool writableObject(const d_Object* object, const char* operation);
  // Those checks, the same layout, then the record image in the buffer.
  [[nodiscard]] bool buildRecord(const d_Object* object, const char* data, const char* operation);
  [[nodiscard]] bool putRecordBuffer(const d_Object* object);
  T_RecordId firstRecordId() const;
  // The table deleted and the loss reported, for a sumcheck error or a
  // differing layout.
  void dropTable(const char* because) const;
};

// The extent of record class T; its record buffer is 4-byte aligned and
// zeroed, so bytes no field covers are the same in every record.
template <class T, std::size_t BUFFERSIZE = 2048>
class d_Extent : public d_ExtentBase {
 public:
  explicit d_Extent(const d_Database* base) : d_ExtentBase(base), rec_m() {
    T temporary;
    temporary.fillClassDescription(cd_m, &temporary);
    if (cd_m.getNbrAttributes() == 0) cd_m = temporary.getClassDescription(&temporary);
    cd_m.checkOffsets(static_cast<std::uint16_t>(sizeof(T)),
                      base != nullptr && base->getAccessStatus() == d_Database::readOnly);
  }

  const char* getRecordBuffer() const override { return reinterpret_cast<const char*>(rec_m); }

  // An empty handle when no record can be reserved (cause in getError()).
  d_Ref<T> newObject() {
    if (!d_ExtentBase::newObject(nullptr)) return d_Ref<T>();
    T* object = make();
    if (object != nullptr) object->setObjectId(ri_m);
    return d_Ref<T>(object);
  }
  [[nodiscard]] bool saveObject(const d_Ref<T>& ref) { return saveObject(ref.get()); }
  [[nodiscard]] bool saveObject(const T* object) { return d_ExtentBase::saveObject(object, reinterpret_cast<const char*>(object)); }
  d_Ref<T> getFirst(std::uint32_t prefetchObjects = 1, void* prefetchBufferPtr = nullptr,
                    std::uint32_t prefetchSize = 0) {
    if (!d_ExtentBase::getFirst(nullptr, prefetchObjects, prefetchBufferPtr, prefetchSize)) return d_Ref<T>();
    return delivered();
  }
  d_Ref<T> getNext() {
    if (!d_ExtentBase::getNext(nullptr)) return d_Ref<T>();
    return delivered();
  }
  // False when the table is absent (the handle keeps its object) or the
  // handle is empty; otherwise the record is removed and the object deleted.
  [[nodiscard]] bool deleteObject(d_Ref<T>& ref) {
    if (!baseWritable(true)) return false;
    if (!ref.isValid()) {
      errorCause_m = DM_ERR_INVALID_RECORD_ID;
      return false;
    }
    if (!exist()) return false;
    return removeAndDelete(ref.release());
  }

 private:
  T* make() {
    T* object = new T;
    if (object == nullptr) errorCause_m = DM_ERR_OUT_OF_MEMORY;
    return object;
  }
  d_Ref<T> delivered() {
    T* object = make();
    if (object != nullptr) fill(object, reinterpret_cast<char*>(object));
    return d_Ref<T>(object);
  }

  std::uint32_t rec_m[BUFFERSIZE / 4 + 1];
};

// A broken condition on an object: the object is printed to the trace, then
// the persistency loss "obj:0x" + identity + "(" + expression + ")" ends the
// run.
void d_UdroAssert(const char* expression, const char* file, int line, const d_Object* object, const void* data);

#endif
