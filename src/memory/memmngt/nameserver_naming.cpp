/*
 * Sets up the single NameServerNaming instance. It wraps a name server that the factory creates in
 * the given allocator, inside an object placed in that allocator's memory.
 */
#include "memory/memmngt/nameserver_naming.h"

#include <new>

#include "memory/memmngt/factory.h"

namespace MemMngt {

NameServerNaming* NameServerNaming::nsNS = nullptr;

Status NameServerNaming::init(Allocator_ifc& alloc, LockType lockType, unsigned long nrofentries) {
  if (nsNS != nullptr) return Status_NotAllowed;
  NameServer* ns = Factory::createNameServer(alloc, lockType, nrofentries, nullptr);
  if (ns == nullptr) return Status_Empty;
  void* mem = nullptr;
  Status status = alloc.malloc(sizeof(NameServerNaming), mem, 0, 0, nullptr);
  if (status != Status_OK) return status;
  // nsNS is set only after both allocations have succeeded.
  nsNS = new (mem) NameServerNaming(ns);
  return Status_OK;
}

Status NameServerNaming::destroy(Allocator_ifc& alloc) {
  if (nsNS == nullptr) return Status_NotAllowed;
  return Factory::destroyNameServer(alloc, nsNS->_ns, nullptr);
}

}  // namespace MemMngt
