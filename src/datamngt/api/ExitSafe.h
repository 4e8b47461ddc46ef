// Storage for a member that its owner destroys with itself, except once the
// process exit has begun: the member's destructor would call the executive,
// which may be gone by then, so the member is left as it is.
#ifndef KELDO_DATAMNGT_API_EXITSAFE_H
#define KELDO_DATAMNGT_API_EXITSAFE_H

#include <new>
#include <utility>

#include "platform/log/MigrSweeper.h"

template <typename T>
class d_ExitSafe {
 public:
  template <typename... Args>
  explicit d_ExitSafe(Args&&... args) {
    new (storage_m) T(std::forward<Args>(args)...);
  }
  d_ExitSafe(const d_ExitSafe&) = delete;
  d_ExitSafe& operator=(const d_ExitSafe&) = delete;
  ~d_ExitSafe() {
    if (!MigrSweeper::exitBegun()) get()->~T();
  }

  T* get() const { return std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(storage_m))); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  alignas(T) unsigned char storage_m[sizeof(T)];
};

#endif
