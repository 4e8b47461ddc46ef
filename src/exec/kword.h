// The project word: notepads, task arguments, message words and timer ids
// carry addresses on the node, so on the host they are one pointer wide.
#ifndef KELDO_EXEC_KWORD_H
#define KELDO_EXEC_KWORD_H

#include <cstdint>

typedef std::uintptr_t kword;

#endif
