// What the migrator needs of the object database: one database object per
// role (the current container and the desired one), opened and closed on a
// container path and handed to the steps; and the version and name kept in
// a container's "config" file. MigrDatabase serves it over d_Database; the
// engine's tests put their own in its place.
#ifndef KELDO_MIGRATOR_MIGRDATABASEITF_H
#define KELDO_MIGRATOR_MIGRDATABASEITF_H

#include <string>

class d_Database;

class MigrDatabaseItf {
 public:
  // The values of d_Database::AccessStatus.
  enum Access { readWrite = 0, readOnly = 1 };

  virtual ~MigrDatabaseItf() = default;
  // Opens the container with the engine's database values.
  virtual void openDB(const std::string& container, Access access) = 0;
  // A read-write database is flushed first.
  virtual void closeDB() = 0;
  virtual d_Database* getDB() = 0;
};

class MigrDatabaseFactory {
 public:
  virtual ~MigrDatabaseFactory() = default;
  // A closed database object; the caller owns it.
  virtual MigrDatabaseItf* newDatabase() = 0;
  // Rewrites "version" and "name" in the container's "config" file.
  virtual void setDatabaseVersion(const std::string& container, const std::string& version,
                                  const std::string& name) = 0;
  // Reads them: "empty" and "NO_NAME" where the file has none.
  virtual void getDatabaseVersion(const std::string& container, std::string& version, std::string& name) = 0;

  // The object database's.
  static MigrDatabaseFactory* instance();
};

#endif
