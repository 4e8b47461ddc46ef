/*
 * Holds the shared new-record failure line and writes the count line after a copy.
 */
#include "rules/trap/TrapTable.h"

const MigrTableDesc trapCopyLines = {.handleTest = "newTrapMngrTblEntry.isValid()"};

void trapCountLine(const TrapCopyLines& lines, std::uint32_t records, Ostream& log) {
  log << static_cast<unsigned long>(records) << lines.countLine << endl;
}
