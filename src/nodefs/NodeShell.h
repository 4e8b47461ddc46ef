// The node file system's shell as this program has it: the entries the file
// layer calls (its start and its interpreter) do nothing, since nothing here
// ever runs the shell, and its console output.
#ifndef KELDO_NODEFS_NODESHELL_H
#define KELDO_NODEFS_NODESHELL_H

// Sets up the file shell; called once by the file layer's start.
void shellInit();
// The shell's line interpreter, the file layer's shell entry; never called.
void command_interpreter();

// Console output: formatted into a line of at most 511 characters (a longer
// one is cut), then written by PRINT_FIX. The number of characters formatted.
int PRINT(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the text to the file layer's virtual STDOUT (write call 3).
int PRINT_FIX(const char* text);

// Names the node file system's object for the linker; installs the procedures
// above, and the flash error record's state, behind the file layer.
extern "C" void nodefs_install();

#endif
