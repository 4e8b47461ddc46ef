// The schema of one persistent record class, that is of one table: name,
// persistency level, maximum number of objects and up to 90 attribute
// descriptors binding members of the record object to fields of the record.
// The engine computes where each field lies in the record (dbOffset and
// recordSize); registration fixes order, types, lengths and object offsets.
#ifndef KELDO_DATAMNGT_CORE_CLASSDESCRIPTION_H
#define KELDO_DATAMNGT_CORE_CLASSDESCRIPTION_H

#include <cstdint>

#include "datamngt/error/dm_types.h"
#include "exec/kword.h"

struct T_AttributeDes {
  char attrName[DM_FIELD_NAME_FIELD];  // at most 8 characters; 8 leave no NUL
  T_DMfieldType attrType;
  std::uint32_t attrLength;
  // Offset of the member from the object base; for an attribute outside any
  // object, the member's address.
  kword offset;
  std::uint32_t dbOffset;  // the field's offset in the record, set by the engine
  bool nonObjScope;
  bool initValueUsed;
  std::uint32_t initValue;
  bool persistent;
};

class d_ClassDescription {
 public:
  // 0 attributes, no object base, E_DM_DISK, maximum 0, record size 0, name "".
  d_ClassDescription();
  virtual ~d_ClassDescription() = default;

  std::uint16_t nbrAttr_m;
  const char* objectP_m;
  T_AttributeDes attrDescription_m[DM_MAX_NBR_FIELDS_PER_TABLE];
  char name_m[DM_MAX_TABLE_NAME_SIZE + 1];
  T_DMpersistencyLevel persistencyLevel_m;
  std::uint32_t maxNbrObjects_m;
  std::uint32_t recordSize_m;
};

#endif
