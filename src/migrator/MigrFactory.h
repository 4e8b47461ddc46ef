// Where the applications and the database find the engine's interfaces.
#ifndef KELDO_MIGRATOR_MIGRFACTORY_H
#define KELDO_MIGRATOR_MIGRFACTORY_H

class MigrItf;
class MigrFileItf;
class MigrDbgItf;

class MigrFactory {
 public:
  MigrFactory() = delete;

  // The migrator.
  static MigrItf* getItfInstance();
  // The keyword reader of the configuration file.
  static MigrFileItf* getFileInstance();
  // The debug mode's module dispatcher.
  static MigrDbgItf* getDbgInstance();
};

#endif
