// The base of every persistent record class: the record's identity and the
// class's description of its members. A record class overrides
// getClassDescription (or fillClassDescription) and d_activate.
#ifndef KELDO_DATAMNGT_CORE_OBJECT_H
#define KELDO_DATAMNGT_CORE_OBJECT_H

#include "datamngt/core/ClassDescription.h"

class Ostream;

class d_Object {
 public:
  // No record yet: identity 0xFFFFFFFF.
  d_Object() : objectId_m(C_FREE_RECORD) {}

  // Registers nothing here; no record class overrides it.
  virtual void fillClassDescription(d_ClassDescription& cd, const void* object) const;
  // An empty description here.
  [[nodiscard]] virtual d_ClassDescription getClassDescription(const void* object) const;
  // Called on every object just filled from a record.
  virtual void d_activate() = 0;
  virtual ~d_Object() = default;
  [[nodiscard]] virtual bool d_validateData() { return true; }

  [[nodiscard]] bool isValid() const { return objectId_m != C_FREE_RECORD; }
  [[nodiscard]] d_ObjectId getObjectId() const { return objectId_m; }
  void setObjectId(d_ObjectId id) { objectId_m = id; }

  // "object identity : 0x" and the identity in 8 digits, then the members
  // that fillClassDescription registers.
  void print(Ostream& stream, const void* object) const;

 protected:
  d_ObjectId objectId_m;
};

#endif
