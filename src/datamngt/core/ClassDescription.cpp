#include "datamngt/core/ClassDescription.h"

#include <cstring>

d_ClassDescription::d_ClassDescription()
    : nbrAttr_m(0), objectP_m(nullptr), persistencyLevel_m(E_DM_DISK), maxNbrObjects_m(0), recordSize_m(0) {
  std::memset(attrDescription_m, 0, sizeof attrDescription_m);
  std::memset(name_m, 0, sizeof name_m);
}
