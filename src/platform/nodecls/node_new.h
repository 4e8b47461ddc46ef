// The node's global allocation: operator new and delete take their memory
// from XAPI general memory once it is set up, and from the host heap before.
// A block goes back the way it came, told by its address.
#ifndef KELDO_PLATFORM_NODECLS_NODE_NEW_H
#define KELDO_PLATFORM_NODECLS_NODE_NEW_H

#include <cstddef>

// Named by the linker for every program that links the node classes, so that
// this object, and with it the operators, is always part of the program: a
// library earlier on the link line that defines operator new (a sanitizer
// runtime) must not keep the operators out.
extern "C" void node_new_linked();

// Allocation hooks asked first; neither claims a block in this system.
void* is_cateModelBusy_malloc(std::size_t size);
bool is_cateModelBusy_free(void* block);

#endif
