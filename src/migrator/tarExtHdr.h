// Extended headers in front of an entry, as GNU tar and POSIX pax write them:
//   'L'  GNU long name: the data hold the next entry's name, NUL-terminated
//   'K'  GNU long link name, alike
//   'x'  pax records for the next entry: "LEN KEY=VALUE\n", LEN counting the
//        whole record in decimal; "path", "linkpath" and "size" are taken,
//        other keys ignored
//   'g'  pax records for all later entries: read and ignored
// They never become files. Their data arrive as ordinary data records.
#ifndef KELDO_MIGRATOR_TAREXTHDR_H
#define KELDO_MIGRATOR_TAREXTHDR_H

#include <string>

#include "migrator/tarHdr.h"

class C_tarExtHdr {
 public:
  // A larger payload is refused: no legitimate name or record set needs it.
  static constexpr unsigned long long MAX_PAYLOAD = 1ULL << 20;

  static bool isExtType(char typeflag);

  // Starts an extended header whose data are size bytes; false when too large.
  bool begin(char typeflag, unsigned long long size, const std::string& hdrName);
  bool collecting() const { return collecting_m; }
  // Takes the next data record; -1 for a malformed pax payload once it is
  // complete, else 0.
  int addRecord(const char* record);
  // A header has been read but not yet the entry it belongs to.
  bool pending() const { return collecting_m || waiting_m; }
  const std::string& headerName() const { return hdrName_m; }

  // Puts the collected name, link name and size into entry and forgets
  // them; sizeGiven tells whether a pax size replaced the header's.
  void applyTo(T_tarEntry& entry, bool& sizeGiven);
  void clear();

 private:
  int finish();
  int parsePax();
  int takeRecord(const std::string& key, const std::string& value);

  char type_m = '\0';
  bool collecting_m = false;
  bool waiting_m = false;
  unsigned long long left_m = 0;
  std::string payload_m;
  std::string hdrName_m;
  bool hasName_m = false, hasLink_m = false, hasSize_m = false;
  std::string name_m, link_m;
  unsigned long long size_m = 0;
};

#endif
