/*
 * Announces and then performs a wipe of the database's tables for the persistency-loss service,
 * along one of two paths. dmDeleteTables2 calls the flat dm_delete_tables2, and dmiDeleteTables2
 * calls the same operation on the engine of d_Database::instance(). Both first ask selfTested,
 * which decides whether the wipe happens at all; a true answer makes the caller return with
 * nothing deleted.
 */
#include "datamngt/api/DataMngt.h"

#include "datamngt/api/Database.h"
#include "datamngt/api/DmFlat.h"
#include "datamngt/persloss/PersLoss.h"
#include "platform/trace/Ostream.h"
#include "platform/trace/OstreamSinks.h"

namespace {

// The four flags are printed as 0 or 1, in argument order, on one line ended by endl.
void showFlags(Ostream& stream, bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables) {
  stream << " Calling dm_delete_tables2 with :" << static_cast<int>(raisePelo) << " "
         << static_cast<int>(deleteRsTables) << " " << static_cast<int>(deleteDmTables) << " "
         << static_cast<int>(deleteDmProtTables) << endl;
}

// Self-test: the flags on the debug output and the service set up again
// instead of the wipe; otherwise the flags on the stream.
bool selfTested(bool selfTest, Ostream& stream, bool raisePelo, bool deleteRsTables, bool deleteDmTables,
                bool deleteDmProtTables) {
  // Normal path: the caller's stream gets the announcement and the caller goes on to the wipe.
  if (!selfTest) {
    showFlags(stream, raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables);
    return false;
  }
  // A local debug stream, so that in self-test the caller's stream receives nothing.
  DebugStream debug;
  showFlags(debug, raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables);
  // Pelo is set up again with initPelo(false), and no table is touched.
  Pelo::getInstancePeloForDataMngt()->initPelo(false);
  return true;
}

}  // namespace

void CDataMngt::dmDeleteTables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables,
                                bool selfTest, Ostream& stream) {
  // The self-test decision comes first, so the flags are always printed before any deletion.
  if (selfTested(selfTest, stream, raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables)) return;
  dm_delete_tables2(raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables);
}

void CDataMngt::dmiDeleteTables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables,
                                 bool selfTest, Ostream& stream) {
  if (selfTested(selfTest, stream, raisePelo, deleteRsTables, deleteDmTables, deleteDmProtTables)) return;
  // instance() makes the function-local database on first use when none exists, so getEngine
  // always has an object to work on.
  d_Database::instance()->getEngine()->dm_delete_tables2(raisePelo, deleteRsTables, deleteDmTables,
                                                           deleteDmProtTables);
}
