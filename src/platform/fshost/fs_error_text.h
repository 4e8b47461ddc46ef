// The host's own words for a failed file-API call, for messages an operator
// reads: the file API's negative codes are minus the host's error numbers.
#ifndef KELDO_PLATFORM_FSHOST_FS_ERROR_TEXT_H
#define KELDO_PLATFORM_FSHOST_FS_ERROR_TEXT_H

#include <string>

// "No space left on device" for minus ENOSPC; "short write" for 0 or a
// positive count (a write that stopped early without an error); "not a
// regular file" for FS_ENOTREG.
[[nodiscard]] std::string fsErrorText(long code);
// "NAME: REASON": the line that follows a message of a failed call, naming
// the file and the host's reason, where the message's own text must stay.
[[nodiscard]] std::string fsNamedErrorText(const std::string& name, long code);

// Whether code (minus the host's error number, the file API's code of one,
// or FS_ENOTREG) is the file layer's refusal of a name: its judgement of
// what stands there, of the way to it or of the rights to it, which another
// look answers alike and the operator mends with another name or other
// rights. A final link refused or one that names nothing, a kind no writer
// writes ("not a regular file", a directory), a directory on the way that
// is missing or none, a loop of links, a name too long, "Permission denied",
// "Operation not permitted" (the file API's -1). Anything else, 0 and a code
// never seen included, is the host's failure while it judged (EIO, ESTALE,
// ENOMEM, EMFILE, ENFILE, EINTR, EROFS, ...): it judges nothing of the name,
// and what a writer is to write there is lost, never refused.
[[nodiscard]] bool fsIsRefusal(long code);

// Minus the host's error number of the last read or write through the file
// API that failed (FSread and FSwrite answer -1 then); 0 before any.
[[nodiscard]] int fsLastIoError();
// Forgets it: one known after this is a later call's.
void fsForgetIoError();
// Keeps failure (minus the host's error number, or the file API's refusal
// of a write before the host was asked) as the last read's or write's.
void fsNoteIoError(int failure);
// The code that says why a read or write through the file API answered n
// (negative): the host's reason it kept, else n itself.
[[nodiscard]] int fsIoFailure(int n);

// The file API's code for a failure of the gate's (minus the host's error
// number, or FS_ENOTREG), as the file API's calls answer it.
[[nodiscard]] int fsNodeCode(int failure);

#endif
