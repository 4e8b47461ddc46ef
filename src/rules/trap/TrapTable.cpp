#include "rules/trap/TrapTable.h"

const MigrTableDesc trapCopyLines = {.handleTest = "newTrapMngrTblEntry.isValid()"};
