// The process-wide naming service for name servers: one name server, in
// memory of the allocator given to init, whose entries name other name
// servers (those over the reset-safe areas, for one).
#ifndef KELDO_MEMORY_MEMMNGT_NAMESERVER_NAMING_H
#define KELDO_MEMORY_MEMMNGT_NAMESERVER_NAMING_H

#include "memory/memmngt/memmngt.h"
#include "memory/memmngt/nameserver.h"

namespace MemMngt {

class NameServerNaming : public Naming<NameServer_ifc> {
 public:
  explicit NameServerNaming(NameServer_ifc* ns) : Naming<NameServer_ifc>(ns) {}
  // Status_NotAllowed when the service exists already.
  static Status init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries);
  // Gives the name server's memory back; the service stays known, and
  // useless, as the node leaves it.
  static Status destroy(Allocator_ifc& alloc);
  // Null before init.
  static NameServerNaming* getInstance() { return nsNS; }

 private:
  static NameServerNaming* nsNS;
};

}  // namespace MemMngt

#endif
