// How the applications reach the migrator: the registration of their steps,
// and the clients told after every hop.
#ifndef KELDO_MIGRATOR_MIGRITF_H
#define KELDO_MIGRATOR_MIGRITF_H

class MigrCode;
class d_Database;

// A client called after every hop, first with the old and then with the new
// database, whatever the hop's result.
class MigrDbNotification {
 public:
  virtual void notify(d_Database* database) = 0;
  virtual ~MigrDbNotification() = default;
};

class MigrItf {
 public:
  virtual ~MigrItf() = default;
  // The step migrates domainName (fewer than 10 characters) from release
  // from to release to; the configuration maps the releases to database
  // versions. A release with an 'x' stands for every release that begins
  // with the text before the character in front of the 'x' ("5.x": "5").
  // The step, made with new, is the interface's from then on; one object may
  // be registered several times.
  virtual void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) = 0;
  virtual void registerForKeldoNotification(MigrDbNotification* client) = 0;
  // The run's target and starting version, into a buffer of 20 characters.
  virtual void getTargetDatabaseVersion(char* out) = 0;
  virtual void getInitialDatabaseVersion(char* out) = 0;
};

#endif
