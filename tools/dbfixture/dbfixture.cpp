// Test fixtures of database containers, written from the table-file format
// alone (no database code), and a checker for table files.
//
//   dbfixture make FIXTURE DIR   writes DIR/config and the tables FIXTURE describes;
//                                exits 1 when the host refused a read of FIXTURE or
//                                a write (said on standard error: "dbfixture: PATH:
//                                REASON"), having removed what it made (Writer)
//   dbfixture check DIR          checks every table file of DIR/dm, DIR/dmprot and
//                                DIR/dmrdonly; prints "PATH: problem" per bad file
//                                and exits 1 when there is one, or when the host
//                                refused a file or folder it reads (said on standard
//                                error: "dbfixture: PATH: REASON")
// Exit 2 for a bad command line or fixture, and for a report not written whole
// to standard output (a full disk, a reader that went away), naming why.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken before anything else
// (platform_stop_first): make gives up before its files take their names,
// removing what it made as after a failure, check stops at its next table
// file, and the program ends with "dbfixture: ended by signal N" and status
// 128+N. Once make's files began to take their names, a signal changes
// nothing.
//
// A fixture is lines of words ("#" starts a comment; a quoted word may hold
// blanks):
//   config KEY=VALUE ...        values of DIR/config (tableIdFormat picks the id packing)
//   keepconfig                  DIR/config stays as it is (tables added to a container)
//   table NAME [dir=dm] [id=0x400] [max=0] [level=1] [layout=grouped|declared] [pad=0]
//                               pad: bytes between the last field and "__sc__"
//   field NAME TYPE LENGTH [init=VALUE]   TYPE: uchar char short ushort uint int ulong
//                                         long string time binary, or its number
//   record INDEX [id=VALUE] [crash] [badsum] FIELD=VALUE ...   strings as "text"
//   slots N                     the file holds at least N slots (free ones added)
//   header KEY=VALUE ...        after the layout: id first magic sum sumdelta
//                               reclen max level flags name
//   descriptor N KEY=VALUE ...  descriptor N (0 is "__oi__"): name type length
//                               flag init offset; a name may run past 8 bytes
//   truncate N                  cut the file to N bytes
//   end                         closes the table
// The header sum is computed after every override unless sum= gives it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/host_read.h"
#include "platform/common/run_stop.h"
#include "platform/common/std_out.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The longest file it reads: a fixture, a table file, a "config".
constexpr std::size_t readLimit = std::size_t(1) << 30;

const char* const typeNames[] = {"uchar", "char", "short", "ushort", "uint", "int",
                                 "ulong", "long", "string", "time", "binary"};
const unsigned typeWidths[] = {1, 1, 2, 2, 4, 4, 4, 4, 0, 4, 0};
const char* const configKeys[] = {"name",          "version",       "format",        "shelf",      "nt",
                                  "tableIdFormat", "dmProtTableIdFormat", "errlog", "trace", "fileTraceType",
                                  "fileTraceSize", "traceTable",    "traceTable1",   "traceTable2", "traceTable3",
                                  "traceTable4"};

[[noreturn]] void fail(const std::string& text) {
  std_err_printf("dbfixture: %s\n", text.c_str());
  std::exit(2);
}

std::uint32_t number(const std::string& text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0') fail("not a number: " + text);
  return static_cast<std::uint32_t>(value);
}

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
std::uint32_t get16(const Bytes& b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Words 16 .. first - 4 as big-endian numbers, then the name's characters up
// to its NUL as signed bytes.
std::uint32_t headerSum(const Bytes& file, std::uint32_t first) {
  std::uint32_t sum = 0;
  for (std::uint32_t at = 16; at + 4 <= first; at += 4) sum += get32(file, at);
  for (std::size_t i = 16; i < 32 && file[i] != 0; ++i) sum += static_cast<std::uint32_t>(static_cast<signed char>(file[i]));
  return sum;
}

// 0xFEEDFEED plus every big-endian word before the last.
std::uint32_t recordSum(const unsigned char* slot, std::uint32_t len) {
  std::uint32_t sum = 0xFEEDFEED;
  for (std::uint32_t at = 0; at + 8 <= len; at += 4)
    sum += std::uint32_t(slot[at]) << 24 | std::uint32_t(slot[at + 1]) << 16 | std::uint32_t(slot[at + 2]) << 8 |
           slot[at + 3];
  return sum;
}

std::uint32_t recordId(bool legacy, std::uint32_t table, std::uint32_t index) {
  if (legacy) return ((index >> 16) & 3) << 29 | (table & 0x1FFF) << 16 | (index & 0xFFFF);
  return (table & 0x7FF) << 20 | (index & 0xFFFFF);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
      if (line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        if (close == std::string::npos) fail("unclosed quote: " + line);
        word += line.substr(i, close - i + 1);
        i = close + 1;
      } else {
        word += line[i++];
      }
    }
    out.push_back(word);
  }
  return out;
}

// KEY=VALUE with quotes taken off the value.
bool keyValue(const std::string& word, std::string& key, std::string& value) {
  std::size_t eq = word.find('=');
  if (eq == std::string::npos) return false;
  key = word.substr(0, eq);
  value = word.substr(eq + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return true;
}

struct Field {
  std::string name;
  std::uint32_t type = 6, length = 4, offset = 0, init = 0;
  bool initUsed = false;
};

struct Table {
  std::string name, dir = "dm", layout = "grouped";
  std::uint32_t id = 0x400, max = 0, level = 1, pad = 0;
  std::vector<Field> fields;  // "__oi__" first and "__sc__" last once laid out
  std::uint32_t recordLen = 0;
  std::vector<std::vector<std::string>> records, headerSets, descriptorSets;
  std::uint32_t slots = 0;
  long truncate = -1;
};

std::uint32_t align(std::uint32_t offset, std::uint32_t size) {
  if (offset % 4 == 0) return offset;
  if (4 - offset % 4 < size) return (offset + 3) / 4 * 4;
  if (offset % 2 == 1 && size > 1) return offset + 1;
  return offset;
}

void layOut(Table& t) {
  std::vector<Field*> order;
  if (t.layout == "declared") {
    for (Field& f : t.fields) order.push_back(&f);
  } else {
    for (std::uint32_t group : {1u, 2u, 4u, 0u}) {
      for (Field& f : t.fields) {
        bool other = f.length != 1 && f.length != 2 && f.length != 4;
        if (group != 0 ? f.length == group : other) order.push_back(&f);
      }
    }
  }
  std::uint32_t offset = 4;
  for (Field* f : order) {
    f->offset = align(offset, f->length);
    offset = f->offset + f->length;
  }
  Field oi{"__oi__", 6, 4, 0, 0, false};
  Field sc{"__sc__", 6, 4, align(offset, 4) + t.pad, 0, false};
  t.fields.insert(t.fields.begin(), oi);
  t.fields.push_back(sc);
  t.recordLen = sc.offset + 4;
}

void writeDescriptor(Bytes& file, std::size_t at, const Field& f) {
  std::fill(file.begin() + at, file.begin() + at + 32, 0);
  std::memcpy(&file[at + 4], f.name.data(), std::min<std::size_t>(f.name.size(), 8));
  put32(file, at + 12, f.type);
  put32(file, at + 16, f.length);
  file[at + 20] = f.initUsed ? 1 : 0;
  put32(file, at + 24, f.init);
  put16(file, at + 28, f.offset);
}

void applyDescriptor(Bytes& file, const std::vector<std::string>& w) {
  const std::size_t at = 48 + 32 * number(w.at(1));
  if (at + 32 > file.size()) fail("no such descriptor");
  for (std::size_t i = 2; i < w.size(); ++i) {
    std::string key, value;
    if (!keyValue(w[i], key, value)) fail("descriptor: " + w[i]);
    if (key == "name") {
      std::fill(file.begin() + at + 4, file.begin() + at + 12, 0);
      std::memcpy(&file[at + 4], value.data(), std::min<std::size_t>(value.size(), 28));
    } else if (key == "type") {
      put32(file, at + 12, number(value));
    } else if (key == "length") {
      put32(file, at + 16, number(value));
    } else if (key == "flag") {
      file[at + 20] = static_cast<unsigned char>(number(value));
    } else if (key == "init") {
      put32(file, at + 24, number(value));
    } else if (key == "offset") {
      put16(file, at + 28, number(value));
    } else {
      fail("descriptor key: " + key);
    }
  }
}

// Header overrides but the sum; the sum ones come back.
void applyHeader(Bytes& file, const std::vector<std::string>& w, std::map<std::string, std::uint32_t>& sums) {
  static const std::map<std::string, std::size_t> words32 = {
      {"first", 4}, {"magic", 8}, {"reclen", 32}, {"max", 36}, {"level", 40}, {"flags", 44}};
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::string key, value;
    if (!keyValue(w[i], key, value)) fail("header: " + w[i]);
    if (key == "id") {
      put16(file, 2, number(value));
    } else if (key == "name") {
      std::fill(file.begin() + 16, file.begin() + 32, 0);
      std::memcpy(&file[16], value.data(), std::min<std::size_t>(value.size(), 16));
    } else if (key == "sum" || key == "sumdelta") {
      sums[key] = number(value);
    } else if (words32.count(key) != 0) {
      put32(file, words32.at(key), number(value));
    } else {
      fail("header key: " + key);
    }
  }
}

const Field* fieldNamed(const Table& t, const std::string& name) {
  for (const Field& f : t.fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

void writeRecord(Bytes& slot, const Table& t, const std::vector<std::string>& w, bool legacy) {
  const std::uint32_t index = number(w.at(1));
  std::fill(slot.begin(), slot.end(), 0);
  std::uint32_t id = recordId(legacy, t.id, index);
  bool badSum = false;
  for (std::size_t i = 2; i < w.size(); ++i) {
    std::string key, value;
    if (w[i] == "crash") {
      id |= 0x80000000u;
    } else if (w[i] == "badsum") {
      badSum = true;
    } else if (keyValue(w[i], key, value) && key == "id") {
      id = number(value) | (id & 0x80000000u);
    } else if (keyValue(w[i], key, value)) {
      const Field* f = fieldNamed(t, key);
      if (f == nullptr) fail("record field: " + key);
      if (f->type == 8 || f->type == 10) {
        std::memcpy(&slot[f->offset], value.data(), std::min<std::size_t>(value.size(), f->length));
      } else if (f->length == 1) {
        slot[f->offset] = static_cast<unsigned char>(number(value));
      } else if (f->length == 2) {
        put16(slot, f->offset, number(value));
      } else {
        put32(slot, f->offset, number(value));
      }
    } else {
      fail("record: " + w[i]);
    }
  }
  put32(slot, 0, id);
  put32(slot, t.recordLen - 4, recordSum(slot.data(), t.recordLen) + (badSum ? 1 : 0));
}

Bytes tableFile(Table& t, bool legacy) {
  layOut(t);
  const std::uint32_t first = 48 + 32 * static_cast<std::uint32_t>(t.fields.size());
  Bytes file(first, 0);
  put16(file, 2, t.id);
  put32(file, 4, first);
  put32(file, 8, 0xBEAFBEAF);
  std::memcpy(&file[16], t.name.data(), std::min<std::size_t>(t.name.size(), 15));
  put32(file, 32, t.recordLen);
  put32(file, 36, t.max);
  put32(file, 40, t.level);
  for (std::size_t i = 0; i < t.fields.size(); ++i) writeDescriptor(file, 48 + 32 * i, t.fields[i]);
  for (const auto& w : t.descriptorSets) applyDescriptor(file, w);
  std::map<std::string, std::uint32_t> sums;
  for (const auto& w : t.headerSets) applyHeader(file, w, sums);
  const std::uint32_t sum = sums.count("sum") != 0 ? sums["sum"] : headerSum(file, first) + sums["sumdelta"];
  put32(file, 12, sum);
  std::map<std::uint32_t, Bytes> slots;
  for (const auto& w : t.records) {
    Bytes slot(t.recordLen, 0xFF);
    if (w[0] == "record") writeRecord(slot, t, w, legacy);
    slots[number(w.at(1))] = slot;
  }
  std::uint32_t count = t.slots;
  if (!slots.empty()) count = std::max(count, slots.rbegin()->first + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    Bytes slot = slots.count(i) != 0 ? slots[i] : Bytes(t.recordLen, 0xFF);
    file.insert(file.end(), slot.begin(), slot.end());
  }
  if (t.truncate >= 0 && static_cast<std::size_t>(t.truncate) < file.size()) file.resize(static_cast<std::size_t>(t.truncate));
  return file;
}

std::string join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A failure of the host: "dbfixture: PATH: REASON" on standard error.
void refused(const std::string& path, int error) {
  std_err_printf("dbfixture: %s: %s\n", path.c_str(), std::strerror(error));
}

// The bytes of the file at path, whole (never a file cut short): 0, or the
// host's error number.
int readText(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = host_read_all(fd, readLimit, text);
  // Only read: its close says nothing of what was read.
  ::close(fd);
  return -rc;
}

// What make writes: the folders, then each file under a temporary name
// beside it, written whole and closed; only once every file stands whole do
// the temporaries take their names. A failure removes what it made (the
// temporaries, each file it put where none stood, each folder it made, DIR
// too), last made first; a file it replaced keeps its old bytes unless a
// later rename failed after its own.
class Writer {
 public:
  // Each answers false after "dbfixture: PATH: REASON" on standard error.
  bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
      made_m.push_back(path);
      return true;
    }
    if (errno == EEXIST) return true;
    return failed(path, errno);
  }
  bool writeFile(const std::string& path, const Bytes& data) {
    const std::string temp = temporaryOf(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failed(path, errno);
    made_m.push_back(temp);
    pending_m.emplace_back(temp, path);
    const int written = writeAll(fd, data);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (written != 0 || closed != 0) return failed(path, written != 0 ? written : closed);
    return true;
  }
  // The temporaries take their names: a file put where none stood is one
  // made, one that replaced a file is not.
  bool commit() {
    for (const auto& [temp, path] : pending_m) {
      struct stat st;
      const bool stood = ::lstat(path.c_str(), &st) == 0;
      if (!stood && errno != ENOENT) return failed(path, errno);
      if (::rename(temp.c_str(), path.c_str()) != 0) return failed(path, errno);
      const auto entry = std::find(made_m.begin(), made_m.end(), temp);
      if (stood) {
        made_m.erase(entry);
      } else {
        *entry = path;
      }
    }
    pending_m.clear();
    return true;
  }
  // What was made goes, last made first; a removal the host failed once is
  // tried once more, and one that fails again is named.
  void undo() {
    for (auto name = made_m.rbegin(); name != made_m.rend(); ++name) {
      if (removeName(*name) || removeName(*name)) continue;
      refused(*name, errno);
    }
    made_m.clear();
  }

 private:
  static std::string temporaryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + ".dbfixture_" + std::to_string(::getpid());
  }
  static bool removeName(const std::string& name) {
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) return true;
    return errno == EISDIR && (::rmdir(name.c_str()) == 0 || errno == ENOENT);
  }
  // 0, or the host's error number; a short write goes on with the rest.
  static int writeAll(int fd, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  bool failed(const std::string& path, int error) {
    refused(path, error);
    return false;
  }

  std::vector<std::string> made_m;
  std::vector<std::pair<std::string, std::string>> pending_m;
};

std::uint32_t typeNumber(const std::string& word) {
  for (std::uint32_t i = 0; i < 11; ++i) {
    if (word == typeNames[i]) return i;
  }
  return number(word);
}

int make(const std::string& fixture, const std::string& dir) {
  std::string fixtureText;
  if (const int error = readText(fixture, fixtureText)) {
    refused(fixture, error);
    return 1;
  }
  std::istringstream in(fixtureText);
  std::map<std::string, std::string> config = {{"name", "NO_NAME"},     {"version", "empty"},  {"format", "empty"},
                                               {"shelf", ""},            {"nt", ""},            {"tableIdFormat", "0"},
                                               {"errlog", "false"},      {"trace", "false"},    {"fileTraceType", "0"},
                                               {"fileTraceSize", "0"}};
  std::vector<Table> tables;
  Table* open = nullptr;
  bool keepConfig = false;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (w[0] == "keepconfig") {
      keepConfig = true;
    } else if (w[0] == "config") {
      for (std::size_t i = 1; i < w.size(); ++i) {
        std::string key, value;
        if (!keyValue(w[i], key, value)) fail("config: " + w[i]);
        config[key] = value;
      }
    } else if (w[0] == "table") {
      tables.emplace_back();
      open = &tables.back();
      open->name = w.at(1);
      for (std::size_t i = 2; i < w.size(); ++i) {
        std::string key, value;
        if (!keyValue(w[i], key, value)) fail("table: " + w[i]);
        if (key == "dir") open->dir = value;
        else if (key == "id") open->id = number(value);
        else if (key == "max") open->max = number(value);
        else if (key == "level") open->level = number(value);
        else if (key == "layout") open->layout = value;
        else if (key == "pad") open->pad = number(value);
        else fail("table key: " + key);
      }
    } else if (open == nullptr) {
      fail("outside a table: " + line);
    } else if (w[0] == "field") {
      Field f;
      f.name = w.at(1);
      f.type = typeNumber(w.at(2));
      f.length = number(w.at(3));
      std::string key, value;
      if (w.size() > 4 && keyValue(w[4], key, value) && key == "init") {
        f.initUsed = true;
        f.init = number(value);
      }
      open->fields.push_back(f);
    } else if (w[0] == "record" || w[0] == "free") {
      open->records.push_back(w);
    } else if (w[0] == "slots") {
      open->slots = number(w.at(1));
    } else if (w[0] == "header") {
      open->headerSets.push_back(w);
    } else if (w[0] == "descriptor") {
      open->descriptorSets.push_back(w);
    } else if (w[0] == "truncate") {
      open->truncate = static_cast<long>(number(w.at(1)));
    } else if (w[0] == "end") {
      open = nullptr;
    } else {
      fail("unknown line: " + line);
    }
  }
  std::string text;
  for (const char* key : configKeys) {
    const std::string k = key;
    if (k == "tableIdFormat" && config[k] == "0") continue;
    if (k == "dmProtTableIdFormat" && (config.count(k) == 0 || config[k] == config["tableIdFormat"])) continue;
    text += k + "=" + config[k] + "\r\n";
  }
  // Every file's bytes first: a table the fixture gets wrong leaves nothing made.
  const bool legacy = config["tableIdFormat"] == "0";
  std::vector<Bytes> files;
  for (Table& t : tables) files.push_back(tableFile(t, legacy));
  Writer writer;
  const Bytes configFile(text.begin(), text.end());
  bool written = writer.makeFolder(dir) && (keepConfig || writer.writeFile(join(dir, "config"), configFile));
  for (std::size_t i = 0; written && run_stop_pending() == 0 && i < tables.size(); ++i) {
    const std::string tableDir = join(dir, tables[i].dir);
    written = writer.makeFolder(tableDir) && writer.writeFile(join(tableDir, tables[i].name), files[i]);
  }
  // Standard output takes nothing, but is checked as every program checks it, before the files take
  // their names: a failure of it leaves nothing either, nor does a stop asked for until then.
  const bool closed = written && std_out_close("dbfixture", StdStreams::output);
  const int stop = run_stop_pending();
  const int status = stop != 0 ? run_stop_tool_end("dbfixture", stop) : !written ? 1 : !closed ? 2
                     : !writer.commit() ? 1 : 0;
  if (status != 0) writer.undo();
  return status;
}

// A file or folder the host would not let the check read is a failure of
// the check (refused), not a problem of a table file.

// The id packing of a container, from its "config": 1 legacy (also where
// there is none), 0 not, or -1 where the host would not read it, which says
// neither (the reason printed).
int legacyContainer(const std::string& dir) {
  const std::string config = join(dir, "config");
  std::string text;
  if (const int error = readText(config, text)) {
    if (error == ENOENT) return 1;
    refused(config, error);
    return -1;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 14, "tableIdFormat=") == 0) return std::atoi(line.c_str() + 14) == 0 ? 1 : 0;
  }
  return 1;
}

std::uint32_t locationOf(const std::string& dirName, bool legacy) {
  if (dirName == "dm") return 0x400;
  if (dirName == "dmprot") return legacy ? 0x800 : 0x100;
  return legacy ? 0xC00 : 0x200;
}

std::string checkDescriptor(const Bytes& f, std::uint32_t i, std::uint32_t last, std::uint32_t recordLen) {
  const std::size_t at = 48 + 32 * i;
  const std::string name(reinterpret_cast<const char*>(&f[at + 4]), strnlen(reinterpret_cast<const char*>(&f[at + 4]), 8));
  const std::uint32_t type = get32(f, at + 12), length = get32(f, at + 16), offset = get16(f, at + 28);
  const std::string tag = "descriptor " + std::to_string(i);
  if (get32(f, at) != 0 || f[at + 21] != 0 || f[at + 22] != 0 || f[at + 23] != 0 || get16(f, at + 30) != 0)
    return tag + ": padding";
  if (f[at + 20] > 1) return tag + ": flag";
  if (i == 0 || i == last) {
    const bool ok = name == (i == 0 ? "__oi__" : "__sc__") && type == 6 && length == 4 &&
                    offset == (i == 0 ? 0 : recordLen - 4);
    return ok ? "" : tag + ": hidden field";
  }
  if (name.empty() || type > 10) return tag + ": name or type";
  if (typeWidths[type] != 0 ? length != typeWidths[type] : length < 1) return tag + ": length";
  if (offset < 4 || offset + length > recordLen - 4) return tag + ": offset";
  return "";
}

std::string checkSlots(const Bytes& f, std::uint32_t first, std::uint32_t recordLen, std::uint32_t table,
                       bool legacy) {
  const std::size_t slots = (f.size() - first) / recordLen;
  for (std::size_t n = 0; n < slots; ++n) {
    const unsigned char* slot = &f[first + n * recordLen];
    const std::uint32_t id = get32(f, first + n * recordLen);
    const std::string tag = "slot " + std::to_string(n);
    if (id == 0xFFFFFFFF) {
      if (std::any_of(slot, slot + recordLen, [](unsigned char c) { return c != 0xFF; })) return tag + ": free slot";
      continue;
    }
    if (get32(f, first + n * recordLen + recordLen - 4) != recordSum(slot, recordLen)) return tag + ": record sum";
    const std::uint32_t plain = id & 0x7FFFFFFF;
    const std::uint32_t index = legacy ? ((plain >> 29) & 3) << 16 | (plain & 0xFFFF) : plain & 0xFFFFF;
    const std::uint32_t owner = legacy ? (plain >> 16) & 0x1FFF : (plain >> 20) & 0x7FF;
    if (index != n) return tag + ": index";
    if (owner != table) return tag + ": table";
  }
  return "";
}

std::string checkFile(const Bytes& f, const std::string& name, const std::string& dirName, bool legacy) {
  if (f.size() < 48) return "short header";
  if (get32(f, 8) != 0xBEAFBEAF) return "magic";
  const std::uint32_t first = get32(f, 4);
  if (first < 48 || (first - 48) % 32 != 0 || (first - 48) / 32 < 2 || (first - 48) / 32 > 90) return "layout";
  if (f.size() < first) return "descriptors cut";
  if (get32(f, 12) != headerSum(f, first)) return "header sum";
  const std::uint32_t recordLen = get32(f, 32);
  if (recordLen % 4 != 0 || recordLen < 8 || recordLen > 2048) return "record length";
  if (get32(f, 36) > (legacy ? 0x3FFFFu : 0xFFFFFu)) return "maximum";
  const std::size_t nameLen = strnlen(reinterpret_cast<const char*>(&f[16]), 16);
  if (nameLen == 0 || nameLen > 14) return "layout";
  const std::string tableName(reinterpret_cast<const char*>(&f[16]), nameLen);
  if (tableName != name) return "name";
  const std::uint32_t table = get16(f, 2);
  const bool numberOk = legacy ? (table & 0x3FF) < 1000 : true;
  const std::uint32_t location = legacy ? table & 0x1C00 : ((table & 0x400) != 0 ? 0x400 : table & 0x300);
  if (get16(f, 0) != 0 || !numberOk || location != locationOf(dirName, legacy)) return "table id";
  const std::uint32_t last = (first - 48) / 32 - 1;
  for (std::uint32_t i = 0; i <= last; ++i) {
    std::string problem = checkDescriptor(f, i, last, recordLen);
    if (!problem.empty()) return problem;
  }
  return checkSlots(f, first, recordLen, table, legacy);
}

// The names a listing holds: 0, or the host's error. A listing ends and fails
// alike with a null entry; errno, cleared before each read, tells them apart.
int readNames(DIR* d, std::vector<std::string>& names) {
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      const int listed = errno;
      ::closedir(d);
      return listed;
    }
    names.emplace_back(e->d_name);
  }
}

int check(const std::string& dir) {
  const int packing = legacyContainer(dir);
  if (packing < 0) return 1;
  const bool legacy = packing == 1;
  int status = 0;
  for (const char* dirName : {"dm", "dmprot", "dmrdonly"}) {
    const std::string tableDir = join(dir, dirName);
    // Kept apart from the project's code on purpose, this checker lists on its own; a listing or a
    // look the host refuses fails the check, never passing for fewer tables.
    DIR* d = ::opendir(tableDir.c_str());
    if (d == nullptr && errno == ENOENT) continue;
    std::vector<std::string> names;
    const int listed = d == nullptr ? errno : readNames(d, names);
    if (listed != 0) {
      refused(tableDir, listed);
      status = 1;
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (run_stop_pending() != 0) break;
      const std::string path = join(tableDir, name);
      struct stat st;
      if (name == "." || name == ".." || name == "BU_EOT_CHECKSUM_FILE") continue;
      if (::stat(path.c_str(), &st) != 0) {
        refused(path, errno);
        status = 1;
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      std::string bytes;
      if (const int error = readText(path, bytes)) {
        refused(path, error);
        status = 1;
        continue;
      }
      const std::string problem = checkFile(Bytes(bytes.begin(), bytes.end()), name, dirName, legacy);
      if (problem.empty()) continue;
      std_out_printf("%s: %s\n", path.c_str(), problem.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 2;
  // make checks its standard output itself.
  if (argc == 4 && std::strcmp(argv[1], "make") == 0) return make(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
    status = check(argv[2]);
    if (const int stop = run_stop_pending()) return run_stop_tool_end("dbfixture", stop);
  } else {
    std_err_printf("usage: dbfixture make FIXTURE DIR | dbfixture check DIR\n");
  }
  return std_out_close("dbfixture", StdStreams::output) ? status : 2;
}
