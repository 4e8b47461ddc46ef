// One registered step edge: a migration domain and the database versions the
// step leads from and to.
#ifndef KELDO_MIGRATOR_MIGRREGISTEREDVERSIONS_H
#define KELDO_MIGRATOR_MIGRREGISTEREDVERSIONS_H

#include <string>

class MigrRegisteredVersions {
 public:
  // Domain names have fewer than 10 characters and versions fewer than 20;
  // anything else is a broken precondition.
  MigrRegisteredVersions(const char* name, const char* frmV, const char* toV);

  const std::string& getName() const { return name_m; }
  const std::string& getFrom() const { return from_m; }
  const std::string& getTo() const { return to_m; }

  bool isNameSame(const std::string& name) const { return name_m == name; }
  // The edge is exactly from -> to.
  bool areVersionCompatible(const std::string& from, const std::string& to) const;
  // Its from and to agree with from and to in their first 3 characters ("A3."
  // of "A3.300": fewer than a main release's 4).
  bool areMainVersionCompatible(const std::string& from, const std::string& to) const;
  bool isToVersionCompatible(const std::string& version) const { return to_m == version; }

 private:
  std::string to_m;
  std::string from_m;
  std::string name_m;
};

#endif
