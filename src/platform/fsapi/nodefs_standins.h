// Stand-ins for the node file system's shell and flash error store, which the
// host back-end calls but this tool never runs. The node file system
// replaces this file with the real ones.
#ifndef KELDO_PLATFORM_FSAPI_NODEFS_STANDINS_H
#define KELDO_PLATFORM_FSAPI_NODEFS_STANDINS_H

#include <cstdint>

// The flash-card error record of the node's file system.
struct s_cf_error {
  std::uint32_t fatalError;
  char diskName[11];
  std::uint8_t info[81];
  std::uint8_t dskError;
  std::uint8_t dskExtError;
  std::int32_t status;
  std::uint32_t numberOfWrites;
  std::uint32_t numberOfReads;
  std::uint32_t numberOfWritesBlocked;
};

class CFErrorStorage {
 public:
  // Writes a cleared record (there is no flash card); answers 0.
  static int getState(s_cf_error& record);
};

// Sets up the file shell; does nothing here. Called once by FSinit.
void shellInit();
// The shell's line interpreter, kept in the access table; does nothing here.
void command_interpreter();
// Formats into about 520 bytes and writes the text to the virtual STDOUT
// through the dispatcher (opcode 3). Answers the number of characters formatted.
int PRINT(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
