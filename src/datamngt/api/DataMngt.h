// The persistency-loss service's way to wipe the database: the flat
// function (dmDeleteTables2) or the engine's own operation of the first
// database (dmiDeleteTables2), announced on a stream first. In self-test the
// flags only go to the debug output and the service is set up again.
#ifndef KELDO_DATAMNGT_API_DATAMNGT_H
#define KELDO_DATAMNGT_API_DATAMNGT_H

class Ostream;

class CDataMngt {
 public:
  static void dmDeleteTables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables,
                              bool selfTest, Ostream& stream);
  static void dmiDeleteTables2(bool raisePelo, bool deleteRsTables, bool deleteDmTables, bool deleteDmProtTables,
                               bool selfTest, Ostream& stream);
};

#endif
