// The process-wide set of start-up flag strings, in the order added.
#ifndef KELDO_PLATFORM_NODECLS_INIT_FLAGS_H
#define KELDO_PLATFORM_NODECLS_INIT_FLAGS_H

#include <string>
#include <vector>

class init_flags {
 public:
  // Built on first use.
  static init_flags& instance();

  // Appends, then drops adjacent duplicates.
  void add_flag(const std::string& flag);
  // Removes every equal string.
  void remove_flag(const std::string& flag);
  bool has_flag(const std::string& flag) const;
  std::size_t size() const { return flags.size(); }

 private:
  init_flags() = default;
  std::vector<std::string> flags;
};

// The same for a text; null does nothing (find: false).
void init_flags_add(const char* flag);
void init_flags_remove(const char* flag);
bool init_flags_find(const char* flag);

#endif
