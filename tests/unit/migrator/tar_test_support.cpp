/*
 * Builds tar archives byte by byte from Hdr descriptions and provides the file helpers and fixture
 * shared by the reader and writer tests. header lays out each field at its fixed offset and then
 * computes the checksum over the finished record; data pads to whole records, and entry,
 * fileEntry, dirEntry, paxEntry and longNameEntry compose the two. SetUp moves into a fresh
 * temporary directory with umask 022 and starts the file layer and tracing, and TearDown undoes
 * this in reverse order. unpack and archiveOf go through "in.tar" and "archive.tar" in that
 * directory, so each call overwrites the previous file.
 */
#include "unit/migrator/tar_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/trc_printer.h"
#include "platform/fshost/fs_host.h"
#include "platform/log/LogStream.h"

namespace tt {

namespace {

// Copies at most width bytes, so a 150-character name fills only the 100-byte name field; bytes
// past a shorter text keep their earlier value, and the record stays 512 bytes long.
void putField(std::string& rec, int offset, int width, const std::string& text) {
  rec.replace(static_cast<std::size_t>(offset), std::min<std::size_t>(text.size(), width), text.substr(0, width));
}

// Zero-filled octal with a NUL, as GNU tar writes its fields.
std::string octal(unsigned long long value, int digits) {
  char text[32];
  // The width is a minimum: octal(0644, 7) gives "0000644" plus NUL, exactly the 8-byte mode
  // field, and octal(size, 11) fills the 12-byte size field.
  std::snprintf(text, sizeof text, "%0*llo", digits, value);
  return std::string(text) + '\0';
}

}  // namespace

std::string header(const Hdr& h) {
  std::string rec(512, '\0');
  putField(rec, 0, 100, h.name);
  putField(rec, 100, 8, octal(h.mode, 7));
  putField(rec, 108, 8, octal(0, 7));
  putField(rec, 116, 8, octal(0, 7));
  putField(rec, 124, 12, h.sizeField.empty() ? octal(h.size, 11) : h.sizeField);
  // A fixed mtime keeps generated headers the same on every run.
  putField(rec, 136, 12, octal(1700000000, 11));
  rec[156] = h.type;
  putField(rec, 157, 100, h.linkName);
  // The POSIX magic is "ustar", NUL and the version "00"; the GNU form "ustar", two blanks and NUL
  // occupies the same eight bytes.
  if (h.magic == "ustar") putField(rec, 257, 8, std::string("ustar\0" "00", 8));
  if (h.magic == "gnu") putField(rec, 257, 8, std::string("ustar  \0", 8));
  putField(rec, 345, 155, h.prefix);
  // The sum is taken with the checksum field as eight blanks, so the order of these steps matters.
  rec.replace(148, 8, 8, ' ');
  long sum = 0;
  // With signedSum a byte such as 0xE9 adds -23 instead of 233.
  for (char c : rec) sum += h.signedSum ? static_cast<signed char>(c) : static_cast<unsigned char>(c);
  char chk[8];
  // The mask keeps the low six octal digits, which "%06lo" writes zero-padded into the 8-byte
  // buffer.
  std::snprintf(chk, sizeof chk, "%06lo", sum & 0777777);
  putField(rec, 148, 8, std::string(chk) + '\0' + ' ');
  return rec;
}

std::string data(const std::string& bytes) {
  std::string padded = bytes;
  // Rounds up to a multiple of 512: 600 bytes become 1024, and empty data adds no record.
  padded.resize((bytes.size() + 511) / 512 * 512, '\0');
  return padded;
}

std::string entry(const Hdr& h, const std::string& bytes) { return header(h) + data(bytes); }

std::string fileEntry(const std::string& name, const std::string& bytes) {
  Hdr h;
  h.name = name;
  h.size = bytes.size();
  return entry(h, bytes);
}

std::string dirEntry(const std::string& name) {
  Hdr h;
  h.name = name;
  h.type = '5';
  h.mode = 0755;
  return header(h);
}

std::string endRecord() { return std::string(512, '\0'); }

std::string paxRecord(const std::string& key, const std::string& value) {
  std::string body = " " + key + "=" + value + "\n";
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

std::string paxEntry(const std::string& records) {
  Hdr h;
  h.name = "./PaxHeaders/x";
  h.type = 'x';
  h.size = records.size();
  h.magic = "ustar";
  return entry(h, records);
}

std::string longNameEntry(const std::string& name, char type) {
  Hdr h;
  h.name = "././@LongLink";
  h.type = type;
  // The stated size includes the NUL that ends the payload.
  h.size = name.size() + 1;
  h.magic = "gnu";
  return entry(h, name + '\0');
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  // Only permission, setuid, setgid and sticky bits are returned, and 0 when lstat fails.
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void makeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::string treeListing(const std::string& root) {
  std::vector<std::string> lines;
  // The iterator does not descend through directory links, and symlink_status keeps links from
  // being reported as what they point to.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    auto status = e.symlink_status();
    if (std::filesystem::is_directory(status)) {
      lines.push_back("d " + rel);
    } else if (std::filesystem::is_regular_file(status)) {
      std::string bytes = readFile(e.path().string());
      lines.push_back("f " + rel + " " + std::to_string(bytes.size()) + " " +
                      std::to_string(std::hash<std::string>()(bytes)));
    } else {
      lines.push_back("o " + rel);
    }
  }
  // Sorting removes the dependence on directory iteration order, so two trees compare as text.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

void TarTest::SetUp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tartestXXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the string's own buffer is passed.
  ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
  dir_ = tmpl;
  old_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  // The old mask is kept for TearDown; a fixed 022 makes created modes such as 0755 predictable.
  oldMask_ = umask(022);
  FSinit();
  trc_set_opener(LogStream::traceOpener);
  trc_init(true);
}

void TarTest::TearDown() {
  trc_init(false);
  umask(oldMask_);
  // The working directory is restored before the temporary directory is removed, and the
  // error_code overload keeps a failed removal from throwing.
  std::filesystem::current_path(old_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string TarTest::trace() { return readFile("trc.log"); }

std::string TarTest::archiveOf(const std::string& dir) {
  C_tarCtxt ctxt(dir.c_str());
  // EXPECT rather than ASSERT, so the file's bytes are still returned after a failure.
  int rc = ctxt.tarDirect("archive.tar");
  EXPECT_EQ(0, rc);
  return readFile("archive.tar");
}

int TarTest::unpack(const std::string& bytes, const std::string& dir) {
  writeFile("in.tar", bytes);
  C_untarCtxt ctxt(dir.c_str());
  return ctxt.untarDirect("in.tar");
}

}  // namespace tt
