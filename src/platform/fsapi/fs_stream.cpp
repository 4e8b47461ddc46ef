#include "platform/fsapi/fs_stream.h"

#include <cerrno>

#include "platform/common/run_key.h"
#include "platform/fshost/fs_commit.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_streamfd.h"

namespace {

// FSwrite counts in int.
constexpr unsigned long writePiece = 1UL << 30;

// A new file in place of what stands at the name as replaced says: what
// stands there now (a stream started fresh), or the name while it is still
// free (-EEXIST once another writer made a file there).
int startNew(FsTarget& target, const FsTarget& replaced) {
  FsReplacement replacement;
  const int begun = replacement.begin(replaced, run_scratch_name(runScratchFileTemp));
  if (begun < 0) return begun;
  int fd = -1;
  if (const int rc = replacement.commit(FsReplaceSync::ordered, nullptr, &fd)) return rc;
  return fsAdoptAppending(target, fd);
}

// A new file in place of what stands at the name now, which it replaces as a
// name: its other names keep their bytes, a link put there is not followed.
// A look the host failed says nothing of what stands there: its failure.
int startFresh(FsTarget& target) {
  FsTarget now;
  if (const int rc = fsTargetNow(target, now)) return rc;
  return startNew(target, now);
}

// The file resolved, appended to; a new one where nothing stood, made only
// while the name is free. -EEXIST or -ENOENT: another writer made or removed
// the file since it was resolved.
int appendOnce(FsTarget& target, bool own) {
  if (!target.file.known()) return startNew(target, target);
  if (int rc = fsTargetWritable(target, FsWriteWay::inPlace)) return rc;
  if (own) {
    FsTarget now;
    if (const int rc = fsTargetNow(target, now)) return rc;
    if (now.file == target.file && now.names > 1) return startFresh(target);
  }
  const int fd = fsTargetOpenWrite(target, true, false);
  return fd < 0 ? fd : fsAdoptAppending(target, fd);
}

// Runs that start together on one log each find no file there and make one:
// the first file made is the one they all append to, none replaces it.
int startAppend(FsTarget& target, bool own) {
  constexpr int looks = 8;
  for (int look = 1;; ++look) {
    const int fd = appendOnce(target, own);
    if ((fd != -EEXIST && fd != -ENOENT) || look == looks) return fd;
    FsTarget now;
    if (const int rc = fsTargetNow(target, now)) return rc;
    target = now;
  }
}

}  // namespace

int fsStreamOpen(FsTarget& target, FsStreamStart start, bool devicesToo) {
  if (target.refusal != 0) return target.refusal;
  if (!target.resolved()) return -EBADF;
  if (target.endsInSlash) return FS_ENOTREG;
  if (target.kind == FsKind::charDevice) {
    if (!devicesToo) return FS_ENOTREG;
    const int fd = fsTargetOpenWrite(target, false, true);
    return fd < 0 ? fd : fsAdoptAppending(target, fd);
  }
  if (start == FsStreamStart::fresh) return startFresh(target);
  return startAppend(target, start == FsStreamStart::appendOwn);
}

std::FILE* fsStreamFile(int fd, int* error) { return fsStdioAppending(fd, error); }

int fsWriteAll(int fd, const char* bytes, unsigned long size) {
  for (unsigned long done = 0; done < size;) {
    const unsigned long piece = size - done < writePiece ? size - done : writePiece;
    fsForgetIoError();
    const int n = FSwrite(fd, bytes + done, static_cast<int>(piece));
    if (n > 0) {
      done += static_cast<unsigned long>(n);
      continue;
    }
    // No host error after the call: the file API refused before writing.
    const int host = fsLastIoError();
    if (n < 0 && host == -EINTR) continue;
    if (n < 0 && host != 0) return host;
    return n < -1 ? n : -EIO;
  }
  return 0;
}
