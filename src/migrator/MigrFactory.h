// Where the applications and the database find the engine's interfaces.
#ifndef KELDO_MIGRATOR_MIGRFACTORY_H
#define KELDO_MIGRATOR_MIGRFACTORY_H

class MigrItf;
class MigrFileItf;
class MigrDbgItf;

class MigrFactory {
 public:
  MigrFactory() = delete;

  // The migrator, unless a test put its own interface in its place.
  static MigrItf* getItfInstance();
  // Test seam: the interface getItfInstance answers instead of the migrator;
  // null gives the migrator back.
  static void setItfInstance(MigrItf* itf);
  // The keyword reader of the configuration file.
  static MigrFileItf* getFileInstance();
  // The debug mode's module dispatcher.
  static MigrDbgItf* getDbgInstance();
};

#endif
