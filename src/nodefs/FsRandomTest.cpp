// "fs_random": random directory and file operations on a fixed tree of 600
// paths, file contents regenerated from a seed per path and verified on every
// read, and a consistency check after each operation that did something. The
// tree is kept in "/disktest.opt" so that a run after a restart continues it;
// what the test made of it is kept beside, in "/disktest.ids", by identity.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nodefs/FsDiag.h"
#include "nodefs/FsRandom.h"
#include "platform/common/dbg_output.h"
#include "platform/common/host_random.h"
#include "platform/fsapi/File.h"
#include "platform/fshost/fs_error_text.h"
#include "platform/fshost/fs_hold.h"
#include "platform/fshost/fs_owned.h"
#include "platform/fshost/fs_pid.h"
#include "platform/fshost/fs_regular.h"
#include "platform/fshost/fs_replace.h"
#include "platform/fsapi/fsapi.h"
#include "platform/xapi/xapi_time.h"

namespace fsrandom {

char paths[NR_PATHS][PATH_ROOM];
std::int32_t parents[NR_PATHS];
unsigned char path_flags[NR_PATHS];
std::uint32_t seed[NR_PATHS];
std::int32_t file_len[NR_LENGTHS];
std::int32_t root_paths[NR_PATHS];
int root_path_count = 0;
int count = 0;
unsigned char diff_val = 0;

namespace {

constexpr int MAX_TRANSFER = 0xA00004;  // lengths drawn below this
constexpr std::uint32_t DIR_FLAG = 0x8000000;
constexpr int ORPHAN_FIRST = 600;
constexpr int ORPHAN_START_FREE = 610;
const char* const stateFile = "/disktest.opt";
constexpr int RECORD = 4 + PATH_ROOM;
// The files and directories of the tree the test made, by entry: one line
// "ENTRY DEVICE INODE BIRTH" each. The node's state file has no room for them.
const char* const madeFile = "/disktest.ids";

std::uint32_t bufferWords[(MAX_TRANSFER + 3 + 3) / 4 + 1];

struct Slot {
  int fds = -1;
  std::uint32_t fd_flags = 0;
  int file_with_fd = 0;
  int len_with_fd = 0;
  int f_pos = 0;
};

Slot slots[NR_SLOTS];
int existing_fds = 0;

bool exists(int entry) { return path_flags[entry] & 1; }
void setExists(int entry, bool on) {
  path_flags[entry] = static_cast<unsigned char>(on ? path_flags[entry] | 1 : path_flags[entry] & ~1);
}
long draw() { return host_random(); }
bool isDirMode(const t_stat& st) { return (st.st_mode & 0xF000) == 0x4000; }

// What the test made at each entry; unknown where it made nothing it still
// holds (the root, entry 0, it never makes nor removes).
FsMadeId made[NR_PATHS];

// Names what the test finds at a path of its tree that it did not make: it
// is someone else's and stays as it is.
void leave(const char* path) { dbg_printf("%d: Leaving %s, not made by the test\r\n", count, path); }

// Not the node's: after its line of a call that failed, the path and the host's reason.
void why(const std::string& path, int code) { dbg_printf("%s\r\n", fsNamedErrorText(path, code).c_str()); }

// Not the node's: the state file tells the tree's paths, not what stands at
// them, and a run after a restart must remove nothing but what it made.
void saveMade() {
  std::string text;
  for (int i = 1; i < NR_PATHS; ++i)
    if (made[i].known())
      text += std::to_string(i) + " " + std::to_string(made[i].id.dev) + " " + std::to_string(made[i].id.ino) + " " +
              std::to_string(made[i].born) + "\n";
  if (const int rc = fsNodeReplaceText(madeFile, text, FsReplaceSync::ordered); rc != 1) {
    dbg_printf("%d: Cannot record the tree in %s\r\n", count, madeFile);
    why(madeFile, rc);
  }
}

// The entry now holds what the test made there, or holds nothing of it.
void noteMade(int entry) {
  if (fsNodeMadeId(paths[entry], made[entry]) != 1) made[entry] = FsMadeId{};
  saveMade();
}
void noteGone(int entry) {
  made[entry] = FsMadeId{};
  saveMade();
}

// What an earlier run recorded that it made; nothing when it recorded none.
void readMade(FsMadeId (&recorded)[NR_PATHS]) {
  for (FsMadeId& r : recorded) r = FsMadeId{};
  int fd = fsOpenRegular(madeFile, FS_O_RDONLY, false);
  if (fd < 0) return;
  std::string text;
  char piece[4096];
  for (int n; (n = FSread(fd, piece, sizeof piece)) > 0;) text.append(piece, static_cast<std::size_t>(n));
  fsDiagUnexamined(FSclose(fd));
  for (const char* p = text.c_str(); *p;) {
    char* end = nullptr;
    const long entry = std::strtol(p, &end, 10);
    const unsigned long long dev = std::strtoull(end, &end, 10);
    const unsigned long long ino = std::strtoull(end, &end, 10);
    const long long born = std::strtoll(end, &end, 10);
    if (end == p || entry <= 0 || entry >= NR_PATHS) break;
    recorded[entry] = FsMadeId{FsFileId{dev, ino}, born};
    p = *end == '\n' ? end + 1 : end;
  }
}

// Whether what stands at entry i now is what the test recorded making there.
bool stillMade(int i, const FsMadeId& recorded) {
  FsMadeId now;
  return recorded.known() && fsNodeMadeId(paths[i], now) == 1 && now == recorded;
}

// A path of the state file: "/" for entry 0; else one to five segments of
// "/" and a lower-case letter, terminated within the record.
bool validRecordPath(const char* p, int entry) {
  std::size_t length = strnlen(p, PATH_ROOM);
  if (length == PATH_ROOM) return false;
  if (entry == 0) return std::strcmp(p, "/") == 0;
  if (length == 0 || length > 10 || length % 2 != 0) return false;
  for (std::size_t k = 0; k < length; k += 2)
    if (p[k] != '/' || p[k + 1] < 'a' || p[k + 1] > 'z') return false;
  return true;
}

// The parent of entry i from its path; -1 when none matches.
int parentFromPath(int i) {
  const char* cut = std::strrchr(paths[i], '/');
  std::size_t length = static_cast<std::size_t>(cut - paths[i]);
  if (length == 0) return 0;
  for (int k = (i >= NR_DIRS ? NR_DIRS - 1 : i - 1); k >= 0; --k)
    if (std::strlen(paths[k]) == length && std::strncmp(paths[k], paths[i], length) == 0) return k;
  return -1;
}

// Reads the state file; true when all 600 records were read and placed.
bool readState() {
  int fd = FSopen(stateFile, FS_O_RDONLY, 0x3F);
  if (fd < 0) return false;
  FsMadeId recorded[NR_PATHS];
  readMade(recorded);
  int i = 0;
  for (; i < NR_PATHS; ++i) {
    unsigned char record[RECORD];
    if (FSread(fd, reinterpret_cast<char*>(record), RECORD) != RECORD) break;
    char path[PATH_ROOM];
    std::memcpy(path, record + 4, PATH_ROOM);
    if (!validRecordPath(path, i)) break;
    std::memcpy(&seed[i], record, 4);
    std::memcpy(paths[i], path, PATH_ROOM);
    t_stat st{};
    // Not the node's: a path that exists is the test's only when it is what the test made there.
    if (FSstat(paths[i], &st) == 1 && (i == 0 || stillMade(i, recorded[i]))) {
      setExists(i, true);
      made[i] = recorded[i];
      if (!isDirMode(st)) file_len[i] = st.st_size;
    } else if (fsLstat(paths[i], &st) == 1) {
      leave(paths[i]);
    }
    if (i == 0) continue;
    parents[i] = parentFromPath(i);
    if (parents[i] < 0) break;
  }
  fsDiagUnexamined(FSclose(fd));
  return i == NR_PATHS;
}

bool takenBefore(int i, const char* path) {
  for (int k = 0; k < i; ++k)
    if (std::strcmp(paths[k], path) == 0) return true;
  return false;
}

void buildTree() {
  paths[0][0] = 0;
  setExists(0, true);
  for (int i = 1; i < NR_PATHS; ++i) {
    seed[i] = static_cast<std::uint32_t>(draw());
    for (;;) {
      int parent = 0;
      bool chosen = false;
      while (!chosen) {
        if (i < NR_DIRS && draw() % 5 != 0) {
          parent = 0;
          chosen = true;
        } else {
          parent = static_cast<int>(draw() % (i < NR_DIRS ? i : NR_DIRS));
          chosen = std::strlen(paths[parent]) + 6 <= 14;
        }
      }
      char path[PATH_ROOM + 8];
      std::snprintf(path, sizeof path, "%s/%c", paths[parent], static_cast<char>('a' + draw() % 26));
      if (takenBefore(i, path)) continue;
      std::memset(paths[i], 0, PATH_ROOM);
      std::memcpy(paths[i], path, std::strlen(path));
      parents[i] = parent;
      break;
    }
  }
  std::strcpy(paths[0], "/");
}

void writeState() {
  int fd = FScreate(stateFile, 0777);
  if (fd < 0) return;
  for (int i = 0; i < NR_PATHS; ++i) {
    unsigned char record[RECORD];
    std::memcpy(record, &seed[i], 4);
    std::memcpy(record + 4, paths[i], PATH_ROOM);
    fsDiagUnexamined(FSwrite(fd, reinterpret_cast<char*>(record), RECORD));
  }
  fsDiagUnexamined(FSclose(fd));
  fsDiagUnexamined(FSsync());
}

int get_new_fd() {
  for (int s = 0; s < NR_SLOTS; ++s)
    if (slots[s].fds < 0) return s;
  return -1;
}

int scanPaths(int min, int max, bool wantExisting) {
  int start = min + static_cast<int>(draw() % (max - min));
  int e = start;
  do {
    bool ok = wantExisting ? exists(e) : (!exists(e) && exists(parents[e]));
    if (ok) return e;
    e = e + 1 == max ? min : e + 1;
  } while (e != start);
  return -1;
}

int get_new_path(int min, int max) { return scanPaths(min, max, false); }
int get_existing_path(int min, int max) { return scanPaths(min, max, true); }

int get_existing_fd(std::uint32_t mask, std::uint32_t flags) {
  if (existing_fds == 0) return -1;
  int n = static_cast<int>(draw() % existing_fds);
  for (int s = 0; s < NR_SLOTS; ++s) {
    if (slots[s].fds < 0 || (slots[s].fd_flags & mask) != flags) continue;
    if (n-- == 0) return s;
  }
  return -1;
}

void release_fd(int s) {
  int len = slots[s].len_with_fd;
  slots[s].fds = -1;
  --existing_fds;
  if (len < ORPHAN_FIRST) return;
  for (const Slot& other : slots)
    if (other.fds >= 0 && other.len_with_fd == len) return;
  file_len[len] = -1;
}

void takeSlot(int s, int fd, std::uint32_t flags, int entry, int pos) {
  slots[s] = {fd, flags, entry, entry, pos};
  ++existing_fds;
}

// A removed file keeps its length for the descriptors still open on it.
void orphanFile(int entry) {
  int l = -1;
  for (int k = ORPHAN_FIRST; k < NR_LENGTHS; ++k)
    if (file_len[k] == -1) {
      l = k;
      break;
    }
  if (l < 0) return;
  bool used = false;
  for (Slot& s : slots)
    if (s.fds >= 0 && s.len_with_fd == entry && !(s.fd_flags & DIR_FLAG)) {
      s.len_with_fd = l;
      used = true;
    }
  if (used) file_len[l] = file_len[entry];
}

int findEntry(const char* path, int from, int to) {
  for (int k = from; k < to; ++k)
    if (std::strcmp(paths[k], path) == 0) return k;
  return -1;
}

int remove_dir(int entry, bool recursive);

// Closes a listing, naming its directory and the reason where that fails: true when it closed.
bool closeListing(t_dirfd dir, const char* path) {
  const int closed = FSclosedir(dir);
  if (closed == 1) return true;
  dbg_printf("%d: Cannot close directory %s\r\n", count, path);
  why(path, closed);
  return false;
}

// One entry of a directory being removed; false ends the removal.
bool removeEntry(const std::string& full, bool recursive, t_dirfd dir, const char* dirPath, bool& done) {
  t_stat st{};
  if (const int looked = FSstat(full.c_str(), &st); looked != 1) {
    closeListing(dir, dirPath);
    dbg_printf("%d: Cannot stat file %s\r\n", count, full.c_str());
    why(full, looked);
    done = true;
    return false;
  }
  if (!(st.st_mode & 0x4000)) {
    const int f = findEntry(full.c_str(), NR_DIRS, NR_PATHS);
    // Not the node's, which unlinks every entry: only a file the test made
    // goes, and only while it is that file.
    const int r = f < 0 || !made[f].known() ? FS_ESTALE : fsRemoveIfSame(full.c_str(), made[f], false);
    if (r != FS_ESTALE) dbg_printf("%d: FSunlink %s\r\n", count, full.c_str());
    if (r == FS_ESTALE) {
      leave(full.c_str());
    } else if (r != 1) {
      dbg_printf("%d: Cannot remove file %s\r\n", count, full.c_str());
      why(full, r);
    } else {
      setExists(f, false);
      orphanFile(f);
      noteGone(f);
    }
    return true;
  }
  if (!recursive) {
    fsDiagUnexamined(FSclosedir(dir));
    done = true;
    return false;
  }
  const int d = findEntry(full.c_str(), 0, NR_DIRS);
  if (d >= 0 && made[d].known())
    remove_dir(d, true);
  else
    leave(full.c_str());
  return true;
}

int remove_dir(int entry, bool recursive) {
  if (entry == -1) {
    entry = get_existing_path(0, NR_DIRS);
    if (entry <= 0) return -1;
  }
  const char* path = paths[entry];
  // Held while its entries go, and only the very directory the test made:
  // one turned into a link, or another put at its name, is left as it is.
  FsDirRef heldDir;
  const bool own = fsNodeDirectory(path, false, heldDir) == 0 && (!made[entry].known() || heldDir->id() == made[entry].id);
  if (!own && made[entry].known()) {
    leave(path);
    return 0;
  }
  FsHold held(heldDir, nullptr, "");
  t_dirfd dir = 0;
  if (const int opened = FSopendir(path, &dir); opened != 1) {
    dbg_printf("%d: Cannot read directory %s\r\n", count, path);
    why(path, opened);
    return 0;
  }
  char name[256];
  bool done = false;
  int read = 0;
  while ((read = FSreaddir(dir, name)) == 1) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string full = std::strcmp(path, "/") == 0 ? std::string("/") + name : std::string(path) + "/" + name;
    if (!removeEntry(full, recursive, dir, path, done)) break;
  }
  if (done) return 0;
  closeListing(dir, path);
  // Only its end ends a listing: one that failed is not read through, and its directory stays.
  if (read != 1 && read != FS_ENOENT) {
    dbg_printf("%d: Cannot read directory %s\r\n", count, path);
    why(path, read);
    return 0;
  }
  if (std::strcmp(path, "/") != 0) {
    const int r = made[entry].known() ? fsRemoveIfSame(path, made[entry], true) : FS_ESTALE;
    if (r != FS_ESTALE) dbg_printf("%d: FSrmdir %s\r\n", count, path);
    if (r == FS_ESTALE) {
      leave(path);
    } else if (r == 1) {
      setExists(entry, false);
      noteGone(entry);
    } else {
      dbg_printf("%d: Cannot remove directory %s\r\n", count, path);
      why(path, r);
    }
  }
  return 0;
}

int create_dir() {
  int e = get_new_path(0, NR_DIRS);
  if (e < 0) return -1;
  dbg_printf("%d: FSmkdir %s\r\n", count, paths[e]);
  if (const int rc = FSmkdir(paths[e], 0755); rc == 1) {
    setExists(e, true);
    noteMade(e);
    if (e != 0 && std::strlen(paths[e]) == 2 && paths[e][0] == '/' && root_path_count < NR_PATHS)
      root_paths[root_path_count++] = e;
  } else {
    dbg_printf("%d: Cannot create %s\r\n", count, paths[e]);
    why(paths[e], rc);
  }
  return 0;
}

int open_dir() {
  int s = get_new_fd();
  int e = get_existing_path(0, NR_DIRS);
  if (s < 0 || e < 0) return -1;
  dbg_printf("%d: FSopendir %s", count, paths[e]);
  t_dirfd dir = 0;
  int r = FSopendir(paths[e], &dir);
  int value = r == 1 ? dir : r;
  dbg_printf(" = %d\r\n", value);
  if (r < 0) {
    dbg_printf("%d: Cannot open directory %s\r\n", count, paths[e]);
    why(paths[e], r);
    return 0;
  }
  takeSlot(s, value, DIR_FLAG, e, 0);
  return 0;
}

int close_dir() {
  int s = get_existing_fd(DIR_FLAG, DIR_FLAG);
  if (s < 0) return -1;
  dbg_printf("%d: FSclosedir %d (%s)\r\n", count, slots[s].fds, paths[slots[s].file_with_fd]);
  if (closeListing(slots[s].fds, paths[slots[s].file_with_fd])) release_fd(s);
  return 0;
}

int create_file() {
  int e = get_new_path(NR_DIRS, NR_PATHS);
  int s = get_new_fd();
  if (e < 0 || s < 0) return -1;
  FsMadeId there;
  // Not the node's: what stands at a path the test did not make is not its to empty, nor is what a
  // look the host refused could not show.
  const int looked = fsNodeMadeId(paths[e], there);
  if (looked == 1) {
    leave(paths[e]);
    return 0;
  }
  if (!fsSaysAbsent(looked)) {
    dbg_printf("%d: Cannot look at %s, error code = %s (%d)\r\n", count, paths[e], FSerror(looked), looked);
    return 0;
  }
  dbg_printf("%d: FScreate %s", count, paths[e]);
  int fd = FScreate(paths[e], 0777);
  dbg_printf(" = %d\r\n", fd);
  if (fd < 0) {
    dbg_printf("%d: Cannot create file %s\r\n", count, paths[e]);
    why(paths[e], fd);
    return 0;
  }
  takeSlot(s, fd, FS_O_WRONLY, e, 0);
  file_len[e] = 0;
  setExists(e, true);
  noteMade(e);
  return 0;
}

bool openElsewhere(int entry) {
  for (const Slot& s : slots)
    if (s.fds >= 0 && !(s.fd_flags & DIR_FLAG) && s.file_with_fd == entry) return true;
  return false;
}

int open_file() {
  int s = get_new_fd();
  int e = get_existing_path(NR_DIRS, NR_PATHS);
  if (s < 0 || e < 0) return -1;
  std::uint32_t o = static_cast<std::uint32_t>(draw() % 8192);
  if (draw() % 10 != 0) o &= ~0x800u;
  dbg_printf("%d: FSopen %s %c%c%c %s %s %s %s", count, paths[e], (o & 4) ? 'r' : '-', (o & 2) ? 'w' : '-',
             (o & 1) ? 'x' : '-', (o & 0x200) ? "CREAT" : "", (o & 0x400) ? "SYNC" : "", (o & 0x800) ? "TRUNCATE" : "",
             (o & 0x1000) ? "APPEND" : "");
  int fd = FSopen(paths[e], o, 0x3F);
  dbg_printf(" = %d\r\n", fd);
  if (fd < 0) {
    if (!((o & 0xA00) && openElsewhere(e))) {
      dbg_printf("%d: Cannot open file %s %s%s%s%s%s%s%s\r\n", count, paths[e], (o & 4) ? "r" : "-", (o & 2) ? "w" : "-",
                 (o & 1) ? "x " : "- ", (o & 0x200) ? " Creating" : "", (o & 0x400) ? " Sync" : "",
                 (o & 0x800) ? " Truncate" : "", (o & 0x1000) ? " Append" : "");
      why(paths[e], fd);
    }
    return 0;
  }
  if (o & 0xA00) file_len[e] = 0;
  takeSlot(s, fd, o, e, (o & 0x1000) ? file_len[e] : 0);
  return 0;
}

int close_file() {
  int s = get_existing_fd(DIR_FLAG, 0);
  if (s < 0) return -1;
  dbg_printf("%d: FSclose %d (%s)\r\n", count, slots[s].fds, paths[slots[s].file_with_fd]);
  if (const int closed = FSclose(slots[s].fds); closed == 1) {
    release_fd(s);
  } else {
    dbg_printf("%d: Cannot close file %s\r\n", count, paths[slots[s].file_with_fd]);
    why(paths[slots[s].file_with_fd], closed);
  }
  return 0;
}

int write_file() {
  int s = get_existing_fd(DIR_FLAG, 0);
  if (s < 0 || !(slots[s].fd_flags & 2)) return -1;
  Slot& slot = slots[s];
  int length = static_cast<int>(draw() % MAX_TRANSFER);
  if (slot.fd_flags & 0x1000) slot.f_pos = file_len[slot.len_with_fd];
  fill_buffer(length, slot.file_with_fd, slot.f_pos);
  dbg_printf("%d: FSwrite %d bytes to %d (%s)\r\n", count, length, slot.f_pos, paths[slot.file_with_fd]);
  int n = FSwrite(slot.fds, reinterpret_cast<char*>(buffer + slot.f_pos % 4), length);
  if (n == length) {
    slot.f_pos += length;
    if (file_len[slot.len_with_fd] < slot.f_pos) file_len[slot.len_with_fd] = slot.f_pos;
  } else {
    dbg_printf("%d: Wrote %d bytes instead of %d to %s\r\n", count, n, length, paths[slot.file_with_fd]);
  }
  return 0;
}

int read_file() {
  int s = get_existing_fd(DIR_FLAG, 0);
  if (s < 0 || !(slots[s].fd_flags & 4)) return -1;
  Slot& slot = slots[s];
  int length = static_cast<int>(draw() % MAX_TRANSFER);
  dbg_printf("%d: FSread %d bytes from %d (%s)\r\n", count, length, slot.f_pos, paths[slot.file_with_fd]);
  int n = FSread(slot.fds, reinterpret_cast<char*>(buffer + slot.f_pos % 4), length);
  int expected = length;
  int known = file_len[slot.len_with_fd];
  if (slot.f_pos + expected > known) expected = known - slot.f_pos < 0 ? 0 : known - slot.f_pos;
  if (n != expected) {
    dbg_printf("%d: Read %d bytes instead of %d from %s\r\n", count, n, expected, paths[slot.file_with_fd]);
    return 0;
  }
  int d = cmp_buffer(n, slot.file_with_fd, slot.f_pos);
  if (d >= 0)
    dbg_printf("%d: Read %02x instead of %02x from %d (%s); buffer offset=%d, file offset=%d\r\n", count,
               buffer[slot.f_pos % 4 + d], diff_val, slot.fds, paths[slot.file_with_fd], d, d + slot.f_pos);
  slot.f_pos += n;
  return 0;
}

int garbage_col() {
  static const char* const names[3] = {"GCOPT_CHECK", "GCOPT_PART", "GCOPT_FULL"};
  int o = static_cast<int>(draw() % 3);
  dbg_printf("%d: FSgc(%s)\r\n", count, names[o]);
  if (FSgc(o) != 1) dbg_printf("%d: Failed\r\n", count);
  return 0;
}

int operation(long a) {
  switch (a) {
    case 0: return create_dir();
    case 1: {
      bool recursive = draw() % 100 == 0;
      return remove_dir(-1, recursive);
    }
    case 2: return open_dir();
    case 3: return -1;
    case 4: return close_dir();
    case 5: return create_file();
    case 6: return open_file();
    case 7: return close_file();
    case 8: return write_file();
    case 9: return read_file();
    default:
      if (draw() % 20 == 0) return garbage_col();
      return 0;
  }
}

void cleanUp() {
  for (int s = 0; s < NR_SLOTS; ++s) {
    if (slots[s].fds < 0) continue;
    if (slots[s].fd_flags & DIR_FLAG)
      fsDiagUnexamined(FSclosedir(slots[s].fds));
    else
      fsDiagUnexamined(FSclose(slots[s].fds));
    slots[s].fds = -1;
  }
  existing_fds = 0;
  fsDiagUnexamined(FSgc(2));
  for (int k = 0; k < root_path_count; ++k) {
    remove_dir(root_paths[k], true);
    fsDiagUnexamined(FSgc(2));
  }
  fsDiagUnexamined(FSgc(2));
  if (FSunlink(stateFile) != 1) dbg_printf("Error removing disktest.opt\r\n");
  fsDiagUnexamined(FSunlink(madeFile));
  fsDiagUnexamined(FSgc(2));
  dbg_printf("Error after %d iterations\r\n", count);
  unlink_pid();
}

}  // namespace

unsigned char* buffer = reinterpret_cast<unsigned char*>(bufferWords);

// "seed" holds one unsigned decimal number, read as scanf's "%u" reads it:
// blanks, a sign, then digits; a text without a number seeds nothing. It is
// the operator's file: a link to it is followed, a FIFO never waited on.
void init_random() {
  int fd = fsOpenRegular("seed", FS_O_RDONLY, true);
  if (fd < 0) return;
  char text[64];
  int n = FSread(fd, text, static_cast<int>(sizeof text) - 1);
  fsDiagUnexamined(FSclose(fd));
  if (n <= 0) return;
  text[n] = '\0';
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end != text) host_srandom(static_cast<unsigned>(value));
}

void init() {
  root_path_count = 0;
  for (Slot& s : slots) s = Slot{};
  existing_fds = 0;
  for (int k = ORPHAN_FIRST; k < ORPHAN_START_FREE; ++k) file_len[k] = -1;
  for (FsMadeId& m : made) m = FsMadeId{};
  if (readState()) return;
  for (FsMadeId& m : made) m = FsMadeId{};
  buildTree();
  writeState();
  saveMade();
}

void fill_buffer(int len, int file, int offset) {
  rnd_init(seed[file]);
  for (int k = 0; k < offset / 4; ++k) rnd_u();
  int words = (offset % 4 + len + 3) / 4;
  for (int k = 0; k < words; ++k) bufferWords[k] = rnd_u();
}

int cmp_buffer(int len, int file, int offset) {
  int s = offset % 4;
  int span = s + len;
  int words = (span + 3) / 4;
  rnd_init(seed[file]);
  for (int k = 0; k < offset / 4; ++k) rnd_u();
  for (int w = 0; w < words; ++w) {
    std::uint32_t expected = rnd_u();
    std::uint32_t got;
    std::memcpy(&got, buffer + 4 * w, 4);
    if (w > 0 && got == expected) continue;
    const unsigned char* e = reinterpret_cast<const unsigned char*>(&expected);
    for (int b = (w == 0 ? s : 0); b < 4 && 4 * w + b < span; ++b) {
      if (buffer[4 * w + b] == e[b]) continue;
      diff_val = e[b];
      return 4 * w + b - s;
    }
  }
  return -1;
}

}  // namespace fsrandom

using namespace fsrandom;

void fs_random_func() {
  if (FScheck(2) != 1) dbg_printf("Error before starting\r\n");
  init_random();
  count = 0;
  init();
  write_pid();
  for (;;) {
    long a = draw() % 11;
    if (operation(a) == 0 && FScheck(2) != 1) break;
    ++count;
    xtm_wkafter(1);
  }
  cleanUp();
}

void main_fs_random(char*, int*) {
  for (;;) fs_random_func();
}
