/*
 * Hand-written members of the voice-equipment record classes: the ZAVO_OAM class describes its one
 * member to the database layer and builds its kit entry, the 4.1 node class clips the label it is
 * given, and fifteen kit entries are gathered in one array that eqslClassList returns with its
 * length.
 */
#include "rules/eqsl/EqslRecords.h"

d_ClassDescription MigrZAVO_OAMTbl34V::getClassDescription(const void* object) const {
  // The description is built over the object passed in, not over this.
  auto* self = static_cast<MigrZAVO_OAMTbl34V*>(const_cast<void*>(object));
  d_ClassDescription cd(object, "ZAVO_OAM", E_DM_DISK, 1);
  // The column name has to match the "oVlan" of the kit field below.
  cd.reg(self->oam_vlan, "oVlan", false);
  return cd;
}

const KitClass& MigrZAVO_OAMTbl34V::kitClass() {
  static const KitField fields[] = {{"oam_vlan", "oVlan", E_DM_UNSIGNED_LONG, sizeof(d_ULong), false, false}};
  // Built once, on the first call; the field count follows the array.
  static const KitClass entry = {"MigrZAVO_OAMTbl34V", "ZAVO_OAM", 1, fields, sizeof fields / sizeof fields[0],
                                 [] { return static_cast<d_Object*>(new MigrZAVO_OAMTbl34V); }};
  return entry;
}

void MigrEQSL_NODETbl41V::set_Userlab(const char* text) {
  // The last byte of Userlab_m is kept out of the copy, and a null text is copied as empty.
  kitCopyText(Userlab_m, sizeof Userlab_m - 1, text == nullptr ? "" : text, MIGR_EQSL_NODE_Userlab_MaxLength);
}

const KitClass* const eqslRecordClasses[] = {
    &MigrBOARD_EQSLTbl33V::kitClass(), &MigrBOARD_EQSLTbl34V::kitClass(), &MigrEQSL_BOARDTbl35V::kitClass(),
    &MigrEQSL_BOARDTbl40V::kitClass(), &MigrEQSL_BOARDTbl41V::kitClass(), &MigrEQSL_BOARDTbl42V::kitClass(),
    &MigrEQSL_BOARDTbl45V::kitClass(), &MigrZAVO_EQSLTbl33V::kitClass(),  &MigrZAVO_EQSLTbl34V::kitClass(),
    &MigrEQSL_XLESTbl35V::kitClass(),  &MigrEQSL_XLESTbl52V::kitClass(),  &MigrZAVO_OAMTbl34V::kitClass(),
    &MigrR33V_EQSLTbl34V::kitClass(),  &MigrEQSL_NODETbl35V::kitClass(),  &MigrEQSL_NODETbl41V::kitClass(),
};
// Derived from the array, so a class added above is counted too.
const std::size_t eqslNbrRecordClasses = sizeof eqslRecordClasses / sizeof eqslRecordClasses[0];

KitClassList eqslClassList() { return {eqslRecordClasses, eqslNbrRecordClasses}; }
