// MgchEqsl from release 4.4.07 to 5.2: the IP settings in their 5.2 layout,
// behind the product guard (the same step as from 5.1).
#ifndef KELDO_RULES_EQSL_MGCHEQSLMIGR_R4407V_TO_R52V_H
#define KELDO_RULES_EQSL_MGCHEQSLMIGR_R4407V_TO_R52V_H

#include "rules/eqsl/EqslXles52Step.h"

class MgchEqslMigr_R4407V_To_R52V : public MgchEqslXles52Step {};

#endif
