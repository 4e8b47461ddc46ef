// The reset-safe zone's flat layer on a zone file of its own per case.
// Offsets are from the zone's base; the file's words are little-endian.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_host.h"
#include "unit/memory/prozone/zone_test_support.h"

namespace {

using zone_test::readFile;
using zone_test::recordPattern;
using zone_test::TempDir;
using zone_test::wordAt;

constexpr std::uint32_t PMMV = prozone_make_id("PMMV");
constexpr std::uint32_t PFRE = prozone_make_id("PFRE");
// Top word of the zone: word 63 of the common area, 5119744 + 252.
constexpr std::uint32_t zoneTop = 5119996;
// The common area is 64 words from here, up to byte 5120000.
constexpr std::uint32_t commonBottom = 5119744;
// Top word of the free space, the word just below the common area.
constexpr std::uint32_t freeTop = 5119740;
// End of the master-pointer table: 32 entries of 8 bytes.
constexpr std::uint32_t tableEnd = 256;

class Zone : public testing::Test {
 protected:
  void SetUp() override { zone_test::startZone(path()); }
  // Several cases change the reset mode. Mode 2 is restored so the next case starts with it.
  void TearDown() override { set_board_reset_mode(2); }

  std::string path() const { return dir.file("prozone_case"); }
  std::vector<unsigned char> bytes() const { return readFile(path()); }
  static std::uint32_t offset(const void* p) { return static_cast<std::uint32_t>(static_cast<const unsigned char*>(p) - prozone_base()); }
  static std::vector<unsigned char> table() { return std::vector<unsigned char>(prozone_base(), prozone_base() + tableEnd); }

  struct Created {
    std::uint32_t rc, result, size;
    void* address;
  };
  static Created create(std::uint32_t id, std::uint32_t size) {
    // The address starts pointing at the struct itself, so a call that clears it shows as null.
    Created c{0, 0, size, &c};
    c.rc = prozone_create(id, &c.size, &c.address, &c.result);
    return c;
  }
  static std::uint32_t flag(std::uint32_t number) {
    // 0xEEEEEEEE is left unchanged when a read writes nothing.
    std::uint32_t value = 0xEEEEEEEE;
    EXPECT_EQ(0u, prozone_com_area(number, PROZONE_READ, &value)) << number;
    return value;
  }
  static void setFlag(std::uint32_t number, std::uint32_t value) {
    EXPECT_EQ(0u, prozone_com_area(number, PROZONE_WRITE, &value)) << number;
  }

  TempDir dir;
};

TEST_F(Zone, NewZoneHoldsTheFourEntriesAndBothCrcs) {
  struct stat st {};
  ASSERT_EQ(0, stat(path().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(5120001, st.st_size);
  // The allocated blocks cover the whole size, so the file is not sparse.
  EXPECT_GE(st.st_blocks * 512, 5120001);
  EXPECT_EQ(3u, flag(276));

  const std::vector<unsigned char> b = bytes();
  const std::uint32_t entries[4][2] = {{zoneTop, prozone_make_id("PTOP")},
                                       {commonBottom, prozone_make_id("PBOT")},
                                       {zoneTop, prozone_make_id("PCOM")},
                                       {freeTop, PFRE}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i][0], wordAt(b, 8 * i)) << i;
    EXPECT_EQ(entries[i][1], wordAt(b, 8 * i + 4)) << i;
  }
  // Entries 4 to 30 are empty in a new zone.
  for (std::size_t i = 4; i <= 30; ++i) EXPECT_EQ(0u, wordAt(b, 8 * i) | wordAt(b, 8 * i + 4)) << i;
  // The last entry, bytes 248 to 255, holds fixed check words instead of an area.
  EXPECT_EQ(0x325F8DB8u, wordAt(b, 248));
  EXPECT_EQ(0x43524300u, wordAt(b, 252));
  for (std::size_t w = 0; w < 64; ++w) {
    // Of the common area only word 13 (3) and the CRC word 63 are set.
    std::uint32_t expected = w == 13 ? 3 : w == 63 ? 0x5712A131 : 0;
    EXPECT_EQ(expected, wordAt(b, commonBottom + 4 * w)) << w;
  }
}

TEST_F(Zone, AreasAreTakenFromTheTopDownwards) {
  // A 4-byte area takes the top word of the free space. PBOT follows it down, and the PFRE entry
  // moves on to entry 4 with its address 4 lower.
  Created c = create(PMMV, 4);
  EXPECT_EQ(0u, c.rc);
  EXPECT_EQ(PROZONE_AREA_CREATED, c.result);
  EXPECT_EQ(4u, c.size);
  EXPECT_EQ(freeTop, offset(c.address));
  const std::vector<unsigned char> b = bytes();
  EXPECT_EQ(freeTop, wordAt(b, 8));  // PBOT
  EXPECT_EQ(freeTop, wordAt(b, 24));
  EXPECT_EQ(PMMV, wordAt(b, 28));
  EXPECT_EQ(freeTop - 4, wordAt(b, 32));
  EXPECT_EQ(PFRE, wordAt(b, 36));
  EXPECT_EQ(0xA1A1A1A1u, wordAt(b, freeTop));
  EXPECT_EQ(0u, isProzoneValid());

  struct Again {
    std::uint32_t asked, size;
  };
  // A repeated create returns the existing area at the same address. Asking 0 or the same size
  // gets 4, while asking less gets the 3 asked.
  for (const Again& a : {Again{0, 4}, Again{4, 4}, Again{3, 3}}) {
    SCOPED_TRACE(a.asked);
    Created again = create(PMMV, a.asked);
    EXPECT_EQ(PROZONE_AREA_EXISTS, again.result);
    EXPECT_EQ(a.size, again.size);
    EXPECT_EQ(c.address, again.address);
  }
}

// Laid out as it would be with the fill, the new area keeps the zeros of the
// new zone file; an existing area is found as by prozone_create.
TEST_F(Zone, AnUnfilledAreaKeepsTheZoneBytes) {
  Created c{0, 0, 8, nullptr};
  // 8 bytes ending at the top of the free space: the area spans freeTop - 4 to freeTop + 3.
  c.rc = prozone_create_unfilled(PMMV, &c.size, &c.address, &c.result);
  EXPECT_EQ(0u, c.rc);
  EXPECT_EQ(PROZONE_AREA_CREATED, c.result);
  EXPECT_EQ(freeTop - 4, offset(c.address));
  const std::vector<unsigned char> b = bytes();
  EXPECT_EQ(freeTop - 4, wordAt(b, 8));  // PBOT
  EXPECT_EQ(PMMV, wordAt(b, 28));
  EXPECT_EQ(0u, wordAt(b, freeTop - 4) | wordAt(b, freeTop));
  EXPECT_EQ(0u, isProzoneValid());
  Created again = create(PMMV, 8);
  EXPECT_EQ(PROZONE_AREA_EXISTS, again.result);
  EXPECT_EQ(c.address, again.address);
}

TEST_F(Zone, TwentySeventhAreaIsTheLast) {
  // Entries 0 to 2 are fixed and 31 holds check words, so areas take entries 3 to 29. After 27
  // areas PFRE sits at entry 30 and a 28th area has no entry.
  for (int i = 0; i < 27; ++i) {
    const char id[5] = {'A', char('0' + i / 10), char('0' + i % 10), 'X', '\0'};
    ASSERT_EQ(PROZONE_AREA_CREATED, create(prozone_make_id(id), 8).result) << id;
  }
  EXPECT_EQ(PFRE, wordAt(table(), 30 * 8 + 4));
  const std::vector<unsigned char> before = table();
  Created c = create(PMMV, 4);
  EXPECT_EQ(PROZONE_AREA_NO_ROOM, c.result);
  EXPECT_EQ(0u, c.size);
  EXPECT_EQ(nullptr, c.address);
  EXPECT_EQ(before, table());
}

TEST_F(Zone, AreaBeyondTheFreeSpaceOrOfNoSizeFindsNoRoom) {
  // Free space runs from 256 to the last byte of the word at freeTop: 5119740 - 256 + 4 = 5119488
  // bytes.
  const std::uint32_t room = freeTop - tableEnd + 4;
  const std::vector<unsigned char> before = table();
  // One byte more than the free space and a zero size are both refused without touching the table.
  for (std::uint32_t size : {room + 1, 0u}) {
    Created c = create(PMMV, size);
    EXPECT_EQ(PROZONE_AREA_NO_ROOM, c.result) << size;
    EXPECT_EQ(0u, c.size);
    EXPECT_EQ(nullptr, c.address);
  }
  EXPECT_EQ(before, table());
  Created all = create(PMMV, room);
  EXPECT_EQ(PROZONE_AREA_CREATED, all.result);
  EXPECT_EQ(tableEnd, offset(all.address));
}

TEST_F(Zone, InfoOfTheFreeSpaceAndOfAnUnknownArea) {
  std::uint32_t size = 0;
  void* address = nullptr;
  EXPECT_EQ(0u, prozone_get_info(PFRE, &size, &address));
  EXPECT_EQ(tableEnd, offset(address));
  EXPECT_EQ(freeTop - tableEnd + 4, size);
  // Size is set non-zero to show that a failed lookup clears it.
  size = 7;
  EXPECT_EQ(PROZONE_ACCESS_FAILED, prozone_get_info(PMMV, &size, &address));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, address);
  create(PMMV, 4);
  EXPECT_EQ(0u, prozone_get_info(PMMV, &size, &address));
  EXPECT_EQ(4u, size);
  EXPECT_EQ(freeTop, offset(address));
}

TEST_F(Zone, FlagWritesStayInsideTheirField) {
  // Flag 265 is the low byte of flag 264 (word 7). 5 replaces 0x44, 0x1FF is cut to 0xFF, and flag
  // 266 reads the next byte, 0x33. Each write leaves the common area's CRC right.
  setFlag(264, 0x11223344);
  setFlag(265, 5);
  EXPECT_EQ(0x11223305u, flag(264));
  setFlag(265, 0x1FF);
  EXPECT_EQ(0x112233FFu, flag(264));
  EXPECT_EQ(0x33u, flag(266));
  EXPECT_EQ(0x112233FFu, wordAt(bytes(), commonBottom + 4 * 7));
  EXPECT_EQ(1, prozone_check_crc_common_area(static_cast<T_common_area_record*>(
                   static_cast<void*>(prozone_base() + commonBottom))));
  // Flag 297 takes all 32 bits, in word 62.
  setFlag(297, 0xCAFE0004);
  EXPECT_EQ(0xCAFE0004u, wordAt(bytes(), commonBottom + 4 * 62));

  std::uint32_t value = 1;
  // 280 is not a flag number, and 3 is neither read nor write.
  EXPECT_EQ(PROZONE_ACCESS_FAILED, prozone_com_area(280, PROZONE_READ, &value));
  EXPECT_EQ(PROZONE_ACCESS_FAILED, prozone_com_area(265, 3, &value));
}

TEST_F(Zone, MapsGiveTheTopAndBottomWords) {
  create(PMMV, 4);
  void* top = nullptr;
  void* bottom = nullptr;
  struct Map {
    std::uint32_t (*call)(void**, void**);
    std::uint32_t top, bottom;
  };
  // Each map gives its top and bottom words. The master-pointer map's bottom is the base itself,
  // offset 0.
  for (const Map& m : {Map{prozone_map, zoneTop, freeTop}, Map{master_pointer_map, tableEnd - 4, 0},
                       Map{common_area_map, zoneTop, commonBottom}}) {
    EXPECT_EQ(0u, m.call(&top, &bottom));
    EXPECT_EQ(m.top, offset(top));
    EXPECT_EQ(m.bottom, offset(bottom));
  }
  EXPECT_EQ(tableEnd, offset(getProzoneBottomAddress()));
  EXPECT_EQ(prozone_base(), getMasterPtrTableAddress());
  EXPECT_EQ(32u, getMasterPtrTableNrOfEntries());
  char text[5];
  EXPECT_EQ(0u, prozone_id_to_str(PMMV, text));
  EXPECT_STREQ("PMMV", text);
}

// Answers only /boot/oswp.sel, copying at most size bytes with no terminator. Any other path gives
// -1.
int bootFile(const char* path, char* buffer, int size, const char* content) {
  if (std::strcmp(path, "/boot/oswp.sel") != 0) return -1;
  int n = static_cast<int>(std::strlen(content));
  std::memcpy(buffer, content, static_cast<std::size_t>(std::min(n, size)));
  return std::min(n, size);
}
int packageOne(const char* path, char* buffer, int size) { return bootFile(path, buffer, size, "1\n"); }
int packageTwo(const char* path, char* buffer, int size) { return bootFile(path, buffer, size, "2\n"); }

// With a reset mode that resets nothing the area stays and the request is
// refused; the flags record it for a next start as the node records it.
TEST_F(Zone, OtherSizeIsRecordedAndRefusedWhenNothingResets) {
  struct Case {
    T_prozone_file_reader reader;
    std::uint32_t recovery;
  };
  // With the boot file naming 1, flag 264's 7 is cleared. With 2 it is kept. Each case starts its
  // own zone file.
  for (const Case& k : {Case{packageOne, 0}, Case{packageTwo, 7}}) {
    zone_test::startZone(path() + (k.recovery == 0 ? "1" : "2"));
    set_board_reset_mode(0);
    prozone_set_file_reader(k.reader);
    create(PMMV, 4);
    setFlag(269, 1);
    setFlag(264, 7);
    // Under reset mode 0 the new size is refused, and the 4-byte area stays readable.
    Created c = create(PMMV, 8);
    EXPECT_EQ(0u, c.rc);
    EXPECT_EQ(PROZONE_AREA_REFUSED, c.result);
    EXPECT_EQ(0u, c.size);
    EXPECT_EQ(nullptr, c.address);
    // Flags 277, 278 and 257 keep the failure, the id and the size the area still has.
    EXPECT_EQ(1u, flag(277));
    EXPECT_EQ(PMMV, flag(278));
    EXPECT_EQ(4u, flag(257));
    EXPECT_EQ(k.recovery, flag(264));
    std::uint32_t size = 0;
    void* address = nullptr;
    EXPECT_EQ(0u, prozone_get_info(PMMV, &size, &address));
    EXPECT_EQ(4u, size);
  }
  prozone_set_file_reader(nullptr);
}

struct Reported {
  std::uint32_t type;
  std::string file, text;
  std::uint32_t length;
};
std::vector<Reported> reported_g;
void keepReport(std::uint32_t type, const char* file, const char* info, std::uint32_t length) {
  reported_g.push_back(Reported{type, file, info, length});
}

TEST_F(Zone, LastStartIsReportedOnceThroughTheInstalledHandler) {
  EXPECT_EQ(0, is_prozone_err_handler_installed());
  // Flag 276 was 3 in the new zone.
  prozone_error_rec_print();  // no handler: nothing to see, the flags are cleared all the same
  EXPECT_EQ(0u, flag(276));

  zone_test::startZone(path() + "b");
  install_prozone_error_handler(keepReport);
  set_board_reset_mode(0);
  create(PMMV, 4);
  create(PMMV, 8);
  set_board_reset_mode(2);
  reportResizableMasterPtrTableInit();
  reported_g.clear();
  // The two prints give four reports in all: the resize error once, the both-initialised notice
  // once and the table notice twice.
  prozone_error_rec_print();
  prozone_error_rec_print();
  install_prozone_error_handler(nullptr);
  const std::string resize = "Prozone resize error in the previous build and the prozone id = PMMV and prozone was destroyed";
  const std::string both = "Master Pointers and common area were initialised";
  const std::string table = "Resizable Prozone Master Ptr table was initialised";
  ASSERT_EQ(4u, reported_g.size());
  const Reported expected[] = {{0x13101, "", resize, 0}, {0x13107, "", both, 0}, {0x13107, "", table, 0},
                               {0x13107, "", table, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].type, reported_g[i].type) << i;
    EXPECT_EQ("src/BSP_PROZONE/prozone", reported_g[i].file);
    EXPECT_EQ(expected[i].text, reported_g[i].text);
    // The length counts the terminating null.
    EXPECT_EQ(expected[i].text.size() + 1, reported_g[i].length);
  }
  EXPECT_EQ(0u, flag(277));
  EXPECT_EQ(0u, flag(278));
}

std::uint32_t noSync(std::uint32_t) { return 0; }

TEST_F(Zone, SyncRoutineMustBeGiven) {
  EXPECT_EQ(0u, prozone_register_dmSync_callback(noSync));
  // A null routine fails an assertion, whose record names the checked expression.
  EXPECT_EXIT(prozone_register_dmSync_callback(nullptr), testing::ExitedWithCode(3),
              recordPattern(0x10007, "ASRT") + ".*dmSyncCallbackP_i != 0");
}

// The node resets the board on a wrong CRC or a changed area size; the tool
// ends the run with an error record instead.
TEST_F(Zone, WrongCrcOrChangedSizeEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::uint32_t number;
  };
  const Case cases[] = {
      {"table byte", [] { prozone_base()[100] ^= 1; std::uint32_t s; void* a; prozone_get_info(PMMV, &s, &a); },
       0x13104},
      {"common word", [] { prozone_base()[commonBottom + 80] ^= 1; flag(276); }, 0x13102},
      {"both", [] { prozone_base()[100] ^= 1; prozone_base()[commonBottom] ^= 1; create(PMMV, 4); }, 0x13106},
      {"other size", [] { create(PMMV, 4); create(PMMV, 8); }, 0x13101},
  };
  // The mapping is shared: what a case's child breaks, the parent's zone shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Each case starts its own file, named by the case's first letter, so the next case begins
    // from an intact zone.
    zone_test::startZone(path() + c.name[0]);
    EXPECT_EXIT(c.act(), testing::ExitedWithCode(3),
                recordPattern(c.number, "PROZ") + ".*file name *:src/BSP_PROZONE/prozone");
  }
}

// A link, a directory or a file a live run holds is never taken over; the
// message names the directory and the host's reason.
TEST(ZoneFile, LinkDirectoryOrHeldFileIsRefused) {
  TempDir dir;
  const std::string link = dir.file("prozone_link");
  const std::string held = dir.file("prozone_held");
  const std::string directory = dir.file("prozone_dir");
  // The link's target never exists, so only the link itself is met.
  ASSERT_EQ(0, symlink("prozone_target", link.c_str()));
  { std::ofstream(held) << "keep"; }
  ASSERT_EQ(0, mkdir(directory.c_str(), 0700));
  // The exclusive lock on this descriptor is what a live run would hold.
  const int holder = open(held.c_str(), O_RDONLY);
  ASSERT_EQ(0, flock(holder, LOCK_EX));
  // dir.file("") ends in a slash, which the message drops.
  const std::string where = dir.file("");
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {{link, "Too many levels of symbolic links"},
               {directory, "Is a directory"},
               {held, "Resource temporarily unavailable"}};
  for (const auto& c : cases) {
    // Each refusal exits with 255 and prints only the two message lines.
    EXPECT_EXIT(zone_test::startZone(c.name), testing::ExitedWithCode(255),
                "^Cannot create a prozone\n" + where.substr(0, where.size() - 1) + ": " + c.reason + "\n$")
        << c.name;
  }
  EXPECT_EXIT(zone_test::startZone(dir.file("gone/prozone_x")), testing::ExitedWithCode(255),
              "^Cannot create a prozone\n.*/gone: No such file or directory\n$");
  close(holder);
  char target[64] = {};
  // 14 is the length of prozone_target, so the link still points where it did.
  EXPECT_EQ(14, readlink(link.c_str(), target, sizeof target));
  EXPECT_EQ((std::vector<std::string>{"prozone_dir", "prozone_held", "prozone_link"}), dir.names());
  const std::vector<unsigned char> kept = readFile(held);
  EXPECT_EQ("keep", std::string(kept.begin(), kept.end()));
  struct stat st {};
  EXPECT_TRUE(stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// A dead run's file of the same name: taken, emptied and laid out afresh, no
// area of it kept; the run then holds it against every other.
TEST(ZoneFile, LeftoverOfTheSameNameIsLaidOutAfresh) {
  TempDir dir;
  const std::string name = dir.file("prozone_left");
  {
    std::ofstream out(name);
    // 6000000 bytes, more than the zone's 5120001, all 0x5A.
    out << std::string(6000000, '\x5A');
  }
  zone_test::startZone(name);
  const std::vector<unsigned char> laid = readFile(name);
  // The leftover is cut to the zone's size and laid out as a new zone.
  EXPECT_EQ(std::size_t{5120001}, laid.size());
  EXPECT_EQ(PFRE, wordAt(laid, 3 * 8 + 4));
  EXPECT_EQ(0u, wordAt(laid, 5000000));
  std::uint32_t size = 0;
  void* address = nullptr;
  EXPECT_NE(0u, prozone_get_info(PMMV, &size, &address));
  const int other = open(name.c_str(), O_RDONLY);
  // LOCK_NB makes the attempt fail at once instead of waiting.
  EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
  close(other);
  // Removing the file leaves the directory empty.
  EXPECT_EQ(0, prozone_remove_file());
  EXPECT_TRUE(dir.names().empty());
}

TEST(ZoneFile, KernelChoosesTheAddressAndAPageAtTheNodesAddressStays) {
  void* const nodeAddress = reinterpret_cast<void*>(0xA0000000);
  // MAP_FIXED_NOREPLACE fails rather than replacing anything already mapped there.
  void* page = mmap(nodeAddress, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (page != nodeAddress) GTEST_SKIP() << "the address is taken in this process";
  std::memset(page, 0x5A, 4096);
  TempDir dir;
  zone_test::startZone(dir.file("prozone_page"));
  std::uint32_t size = 64, result = 0;
  void* address = nullptr;
  EXPECT_EQ(0u, prozone_create(PMMV, &size, &address, &result));
  EXPECT_EQ(PROZONE_AREA_CREATED, result);
  std::memset(address, 0x11, size);
  // The kernel placed the zone elsewhere, and the page keeps every 0x5A byte.
  EXPECT_NE(nodeAddress, static_cast<void*>(prozone_base()));
  const std::vector<unsigned char> untouched(4096, 0x5A);
  EXPECT_EQ(0, std::memcmp(page, untouched.data(), 4096));
  munmap(page, 4096);
}

// A process that ends through exit takes its zone file with it; a child of
// it (a fork) leaves its parent's file alone.
TEST(ZoneFile, FileEndsWithTheProcessThatMadeIt) {
  TempDir dir;
  zone_test::startZone(dir.file("prozone_parent"));
  // The child starts its own zone, checks that its file exists and exits with 0. That exit removes
  // the child's file.
  EXPECT_EXIT(
      {
        zone_test::startZone(dir.file("prozone_child"));
        std::exit(access(dir.file("prozone_child").c_str(), F_OK) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // A forked child with no zone of its own exits and leaves the parent's file in place.
  EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::vector<std::string>{"prozone_parent"}, dir.names());
  EXPECT_EQ(0, prozone_remove_file());
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
