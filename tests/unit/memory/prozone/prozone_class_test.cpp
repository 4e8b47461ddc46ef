// The reset-safe zone's class layer on a zone file of its own per case.
// Offsets are from the zone's base. Clients are never destroyed (that ends
// the run): each case forgets the list and the manager and gives back the
// memory of the clients it made.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "memory/prozone/prozone.h"
#include "memory/prozone/prozone_allocator.h"
#include "memory/prozone/prozone_client.h"
#include "memory/prozone/prozone_host.h"
#include "memory/prozone/prozone_manager.h"
#include "memory/prozone/prozone_tempdata.h"
#include "platform/common/crc.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "unit/memory/prozone/zone_test_support.h"

namespace {

using zone_test::TempDir;

// Offset at which the first client places the resizable table. It is the end of the fixed
// master-pointer table, whose 32 entries of 8 bytes end at 256.
constexpr std::uint32_t tableAt = 256;
// First client zone. The table at 256 spans 532 bytes, the amount TableMovesDown copies, so zones
// start at 256 + 532 = 788.
constexpr std::uint32_t firstZone = 788;
// Lowest byte of the common area. Its word 62 holds flag 297, the offset of the resizable table.
constexpr std::uint32_t commonBottom = 5119744;
// Id that markZoneForDeletion writes into an entry, compared here as the raw word.
constexpr std::uint32_t PDEL = 0x5044454C;
constexpr std::uint32_t PFRE = prozone_make_id("PFRE");

// The ERROR RECORD of a class-2 report of the class layer.
std::string classTwo(const std::string& source, const std::string& text) {
  // Regex for the record a death test must print: error type 0, class NON_RECOV, user PROZ and the
  // class source under src/BSP_PROZONE. The .* parts skip the lines between these fields.
  return "ERROR RECORD.*error type *:0\n.*error class *:NON_RECOV.*user name *:PROZ.*file name *:src/BSP_PROZONE/" +
         source + "\n.*error info *:" + text;
}

// Takes exactly four characters and the terminator, so a name of another length does not compile.
std::uint32_t id(const char (&text)[5]) { return prozone_make_id(text); }

// Byte distance from the zone's base. Expectations compare these offsets, not pointers, because
// the base address is chosen anew for each mapping.
std::uint32_t offset(const void* p) {
  return static_cast<std::uint32_t>(static_cast<const unsigned char*>(p) - prozone_base());
}
unsigned char* at(std::uint32_t off) { return prozone_base() + off; }

// Reads flag 297, the table's offset, through the flat layer. A failed read leaves 0.
std::uint32_t flag297() {
  std::uint32_t value = 0;
  prozone_com_area(297, PROZONE_READ, &value);
  return value;
}

ResizableProzoneMasterPointerTableLayout* resizableTable() {
  return reinterpret_cast<ResizableProzoneMasterPointerTableLayout*>(at(flag297()));
}
// The CRC covers the table's first 528 bytes, so any field change there needs a new CRC, as
// TableMovesDown computes one.
bool resizableCrcRight() {
  const ResizableProzoneMasterPointerTableLayout* t = resizableTable();
  return t->crc_m == crc32(t, 528);
}

struct Report {
  std::uint32_t errorClass;
  std::string file;
  std::string info;
};
std::vector<Report> reports_g;
// Error handler installed by captureReports. It keeps the class, file and info of each report,
// turning null strings into empty ones, and returns 0.
std::uint32_t capture(std::uint32_t, std::uint32_t errorClass, const char*, const char* file, int, const char* info) {
  reports_g.push_back(Report{errorClass, file != nullptr ? file : "", info != nullptr ? info : ""});
  return 0;
}

std::string console_g;
// Formats into a 512-byte buffer, so longer output is cut there. The returned count is still the
// full length vsnprintf wanted.
int consoleEngine(const char* format, va_list args) {
  char text[512];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  console_g += text;
  return n;
}

// A client that keeps its data across a size change.
class KeepingClient : public ProzoneClient {
 public:
  using ProzoneClient::ProzoneClient;
  // Copies the smaller of the two sizes, e.g. 8 of the new 12 bytes, and returns 1. A plain
  // ProzoneClient's hook is the one reported as failed in
  // ClientWhoseSizeChangedGetsANewZoneAtInit.
  int resizeMovableZone(void* from, std::uint32_t fromSize, void* to, std::uint32_t toSize) override {
    std::memcpy(to, from, fromSize < toSize ? fromSize : toSize);
    return 1;
  }
};

class ZoneClasses : public testing::Test {
 protected:
  // The manager, the client list and the waiting data are statics that outlive a case. They are
  // reset before each fresh zone file is started.
  void SetUp() override {
    ProzoneManager::reset();
    ProzoneClientListHandler::reset();
    TempProzoneDataListHandler().cleanUp();
    zone_test::startZone(dir.file("prozone_case"));
    reports_g.clear();
  }
  void TearDown() override {
    // Handlers are put back only when this case swapped them, so a case that never captured leaves
    // the defaults alone.
    if (capturing) err_set_handler(recorder);
    if (printing) dbg_set_vprintf(console);
    forgetClients();
  }
  void captureReports() {
    recorder = err_set_handler(capture);
    capturing = true;
  }
  void captureConsole() {
    console_g.clear();
    console = dbg_set_vprintf(consoleEngine);
    printing = true;
  }

  ProzoneClient* client(const char (&name)[5], std::uint32_t size,
                        ProzoneClient::ProzoneType type = ProzoneClient::resizable) {
    // Every client made here is recorded, so forgetClients can free its memory.
    return made(new ProzoneClient(id(name), size, type, false));
  }
  template <class Client>
  Client* made(Client* c) {
    made_m.push_back(c);
    return c;
  }
  // Forgets every client, as the next start does, and gives back the memory
  // of those the case made without destroying them.
  void forgetClients() {
    ProzoneClientListHandler::reset();
    // Raw deallocation skips the destructor, which would end the run. The list is reset first so
    // it keeps no pointers to the freed memory.
    for (ProzoneClient* c : made_m) ::operator delete(c);
    made_m.clear();
  }
  // A fixed area made through the flat layer, with a distinct fill.
  static void* fixedArea(const char (&name)[5], std::uint32_t size, unsigned char fill) {
    std::uint32_t result = 0;
    void* address = nullptr;
    // The size is passed in and out, and the result code is not checked. After init this call is
    // reported, as InitGivesANewClientItsZone shows.
    prozone_create(id(name), &size, &address, &result);
    // Fills the whole returned size so a later move or free can be checked byte by byte.
    std::memset(address, fill, size);
    return address;
  }

  TempDir dir;
  err_handler_type recorder = nullptr;
  dbg_vprintf_type console = nullptr;
  bool capturing = false;
  bool printing = false;
  std::vector<ProzoneClient*> made_m;
};

TEST_F(ZoneClasses, FirstClientPlacesTheResizableTable) {
  // 2700000 is 0x2932e0, the hex size printMe shows.
  ProzoneClient* heap = client("HEAP", 2700000);
  EXPECT_EQ(tableAt, flag297());
  const ResizableProzoneMasterPointerTableLayout* t = resizableTable();
  EXPECT_EQ(0u, t->firstFreeClientIndex_m);
  EXPECT_EQ(firstZone, t->freeClientZonePtr_m);
  EXPECT_EQ(firstZone, t->startClientZonePtr_m);
  EXPECT_EQ(1u, t->version_m);
  EXPECT_TRUE(resizableCrcRight());
  // Making a client places the table but gives no zone. Zones come with init.
  EXPECT_EQ(nullptr, heap->getProzoneAddress());
  EXPECT_FALSE(prozone_manager_init_done());
  EXPECT_EQ(0u, isProzoneValid());

  captureConsole();
  ProzoneClientListHandler().printMe();
  EXPECT_EQ(
      "Name  Address    Size (hex)     Type    CapFlag Recov\r\n"
      "HEAP 0x00000000    2932e0      resizable    N     N\r\n",
      console_g);
}

TEST_F(ZoneClasses, HundredthClientAndDestructionEndTheRun) {
  // maxNbrOfClients is 99 here, as the count shows, so LAST below is the hundredth.
  for (int i = 0; i < ProzoneClientListHandler::maxNbrOfClients; ++i) {
    // Names C00X to C98X keep every id distinct.
    const char name[5] = {'C', char('0' + i / 10), char('0' + i % 10), 'X', '\0'};
    made(new ProzoneClient(prozone_make_id(name), 4, ProzoneClient::resizable, false));
  }
  EXPECT_EQ(99, ProzoneClientListHandler().count());
  EXPECT_EXIT(client("LAST", 4), testing::ExitedWithCode(ERR_EXIT_STATUS),
              classTwo("ProzoneClient", "More ProzoneClients than allowed"));
  // Forgetting the list makes room, so GONE is accepted and only its delete ends the child.
  forgetClients();
  EXPECT_EXIT(delete client("GONE", 4), testing::ExitedWithCode(ERR_EXIT_STATUS),
              classTwo("ProzoneClient", "Not allowed to destruct ProzoneClient"));
}

TEST_F(ZoneClasses, CompactionMovesTheLaterZonesDown) {
  ProzoneClient* a = client("AAAA", 16);
  ProzoneClient* x = client("XXXX", 40);
  ProzoneClient* b = client("BBBB", 24);
  ProzoneManager manager;
  ProzoneResizableAllocator* r = manager.resizableAllocator();
  // Zones follow each other from 788: AAAA at 788, XXXX at 804, BBBB at 844, and the free pointer
  // at 868.
  for (ProzoneClient* c : {a, x, b}) r->allocateZone(*c);
  std::memset(b->getProzoneAddress(), 0x5B, 24);
  const std::uint32_t xAt = offset(x->getProzoneAddress());
  const std::uint32_t freeBefore = resizableTable()->freeClientZonePtr_m;

  // Marking only rewrites the entry's id. The zone and its space stay until cleanup.
  r->markZoneForDeletion(id("XXXX"));
  EXPECT_EQ(PDEL, resizableTable()->client_m[1].id);
  // Cleanup slides later zones down by the deleted size. BBBB moves from 844 to 804 and the free
  // pointer from 868 to 828, the entries close up and the vacated last entry is zeroed.
  r->cleanUpZonesMarkedForDeletion();

  const ResizableProzoneMasterPointerTableLayout* t = resizableTable();
  EXPECT_EQ(2u, t->firstFreeClientIndex_m);
  EXPECT_EQ(freeBefore - 40, t->freeClientZonePtr_m);
  EXPECT_EQ(id("BBBB"), t->client_m[1].id);
  EXPECT_EQ(xAt, t->client_m[1].address);
  EXPECT_EQ(0u, t->client_m[2].id | t->client_m[2].address | t->client_m[2].size);
  EXPECT_EQ(xAt, offset(b->getProzoneAddress()));
  EXPECT_EQ(std::vector<unsigned char>(24, 0x5B), std::vector<unsigned char>(at(xAt), at(xAt) + 24));
  EXPECT_EQ(firstZone, offset(a->getProzoneAddress()));
  EXPECT_TRUE(resizableCrcRight());
}

TEST_F(ZoneClasses, FreeingAFixedAreaFreesTheLaterOnes) {
  // Each 64-byte area takes the next master entry, 3 to 6, leaving PFRE at entry 7.
  for (const char* name : {"FIX3", "FIX4", "FIX5", "FIX6"}) {
    char n[5];
    std::memcpy(n, name, 5);
    fixedArea(reinterpret_cast<const char(&)[5]>(n), 64, 0x33);
  }
  const T_master_pointer* table = static_cast<T_master_pointer*>(getMasterPtrTableAddress());
  const std::uint32_t entry4 = table[4].address;
  ProzoneManager manager;
  ProzoneFixedSizeAllocator* f = manager.fixedSizeAllocator();
  EXPECT_EQ(7u, f->getFirstFreeClientIndex());
  // Freeing entry 4 also frees every later area. Entry 4 becomes the free entry with its address
  // kept, entries 5 to 7 are cleared, PBOT (entry 1) moves one word above that address, and FIX3
  // stays.
  f->freeZone(4);
  EXPECT_EQ(PFRE, table[4].id);
  EXPECT_EQ(entry4, table[4].address);
  for (int i = 5; i <= 7; ++i) EXPECT_EQ(0u, table[i].id | table[i].address) << i;
  EXPECT_EQ(entry4 + 4, table[1].address);
  EXPECT_EQ(0u, isProzoneValid());
  EXPECT_EQ(id("FIX3"), table[3].id);
}

TEST_F(ZoneClasses, SpoiledMasterTableEndsTheRun) {
  // Byte 20 lies in the master table's entries. Building a manager checks that table's CRC.
  static_cast<unsigned char*>(getMasterPtrTableAddress())[20] ^= 1;
  EXPECT_EXIT(ProzoneManager(), testing::ExitedWithCode(ERR_EXIT_STATUS),
              classTwo("ProzoneFixedSizeAllocator", "FixedSize Master Pointer Table is corrupt"));
}

TEST_F(ZoneClasses, InitGivesANewClientItsZone) {
  ProzoneClient* c = client("NEWC", 100);
  EXPECT_EQ(nullptr, c->getProzoneAddress());
  // init gives each client without a zone its own zone from the free pointer, filled with 0xA1,
  // and advances the pointer by the client's size: 788 + 100.
  ProzoneManager().init();
  EXPECT_TRUE(prozone_manager_init_done());
  EXPECT_EQ(firstZone, offset(c->getProzoneAddress()));
  EXPECT_EQ(std::vector<unsigned char>(100, 0xA1), std::vector<unsigned char>(at(firstZone), at(firstZone) + 100));
  EXPECT_EQ(firstZone + 100, resizableTable()->freeClientZonePtr_m);
  EXPECT_TRUE(resizableCrcRight());

  captureReports();
  std::uint32_t size = 4;
  std::uint32_t result = 0;
  void* address = nullptr;
  // After init the flat create is reported as recoverable, and the case goes on.
  prozone_create(id("PMMV"), &size, &address, &result);
  ASSERT_EQ(1u, reports_g.size());
  EXPECT_EQ(ERR_CLASS_RECOV, reports_g[0].errorClass);
  EXPECT_EQ(
      "Prozone client (0x504d4d56) calls prozone_create after prozoneInit. This is not allowed. ProzoneClient "
      "object should be used instead.\n",
      reports_g[0].info);
}

TEST_F(ZoneClasses, ClientWhoseSizeChangedGetsANewZoneAtInit) {
  ProzoneClient* old = client("SIZE", 100);
  KeepingClient* kept = made(new KeepingClient(id("KEEP"), 8, ProzoneClient::resizable, false));
  ProzoneManager().init();
  std::memset(kept->getProzoneAddress(), 0x4B, 8);
  EXPECT_EQ(firstZone, offset(old->getProzoneAddress()));

  // The next start: the same zone file, the clients ask for other sizes.
  ProzoneManager::reset();
  ProzoneClientListHandler::reset();
  ProzoneClient* grown = client("SIZE", 200);
  KeepingClient* keptGrown = made(new KeepingClient(id("KEEP"), 12, ProzoneClient::resizable, false));
  // The new client finds its old entry at once, before init, whatever size it now asks for.
  EXPECT_EQ(firstZone, offset(grown->getProzoneAddress()));
  captureReports();
  // At init a size change goes through the client's resizeMovableZone. The plain SIZE client's
  // hook fails and is reported once, so SIZE gets a fresh zone of 200 and counts as new. KEEP's
  // hook copies its 8 old bytes into the new 12.
  ProzoneManager().init();
  ASSERT_EQ(1u, reports_g.size());
  EXPECT_EQ(ERR_CLASS_RECOV, reports_g[0].errorClass);
  EXPECT_EQ("src/BSP_PROZONE/ProzoneResizableAllocator", reports_g[0].file);
  EXPECT_EQ("resizeMovableZone() failed for client [53495a45]\n", reports_g[0].info);
  ProzoneResizableAllocator* r = ProzoneManager().resizableAllocator();
  EXPECT_EQ(200u, r->getSizeInProzone(id("SIZE")));
  EXPECT_EQ(12u, r->getSizeInProzone(id("KEEP")));
  EXPECT_EQ(std::vector<unsigned char>(8, 0x4B),
            std::vector<unsigned char>(static_cast<unsigned char*>(keptGrown->getProzoneAddress()),
                                       static_cast<unsigned char*>(keptGrown->getProzoneAddress()) + 8));
  EXPECT_TRUE(keptGrown->zoneExistedBeforeInit());
  EXPECT_FALSE(grown->zoneExistedBeforeInit());
  EXPECT_TRUE(resizableCrcRight());
}

TEST_F(ZoneClasses, FixedAreaDataMovesToTheResizableClient) {
  void* area = fixedArea("MOVE", 16, 0x6D);
  ProzoneClient* c = client("MOVE", 16);
  // init finds the fixed area with the same id and copies its 16 bytes into the client's new zone.
  // It also frees the fixed entry and leaves no waiting data.
  ProzoneManager().init();
  EXPECT_EQ(firstZone, offset(c->getProzoneAddress()));
  EXPECT_EQ(std::vector<unsigned char>(16, 0x6D), std::vector<unsigned char>(at(firstZone), at(firstZone) + 16));
  EXPECT_TRUE(c->zoneExistedBeforeInit());
  std::uint32_t size = 0;
  EXPECT_EQ(PROZONE_ACCESS_FAILED, prozone_get_info(id("MOVE"), &size, &area));
  EXPECT_EQ(0u, TempProzoneDataListHandler().count());
}

TEST_F(ZoneClasses, TableThatMustMoveUpWithoutRoomEndsTheRun) {
  ProzoneManager manager;
  // A table below the end of the master-pointer table, zones up to the areas.
  std::uint32_t low = 128;
  prozone_com_area(297, PROZONE_WRITE, &low);
  ProzoneManager::reset();
  ProzoneManager lowered;
  // The earlier manager's free size minus 64 leaves less room than those 128 bytes.
  ProzoneClient* big = client("BIGZ", manager.getFreeMemorySize() - 64);
  lowered.resizableAllocator()->occupyNextFreeZone(*big, big->getSize());
  ASSERT_LT(lowered.getFreeMemorySize(), tableAt - low);
  const std::vector<unsigned char> before(at(low), at(low) + 1024);
  // The refusal ends the child before any byte from 128 on is changed.
  EXPECT_EXIT(lowered.resizableAllocator()->resizeTotalProzone(), testing::ExitedWithCode(ERR_EXIT_STATUS),
              classTwo("ProzoneResizableAllocator", "Unable to decrease prozone - not enough space"));
  EXPECT_EQ(before, std::vector<unsigned char>(at(low), at(low) + 1024));
  // The table at 128 covers the master-pointer table's CRC: the flag is read raw.
  EXPECT_EQ(low, reinterpret_cast<const std::uint32_t*>(at(commonBottom))[62]);
}

TEST_F(ZoneClasses, TableMovesDownToTheEndOfTheMasterPointerTable) {
  ProzoneClient* c = client("MOVD", 8);
  ProzoneManager manager;
  // The table and its zone one page higher than the master-pointer table's end.
  const std::uint32_t high = tableAt + 4096;
  // 532 bytes is the whole table with its CRC. The copy and both zone pointers move one page up,
  // and the CRC is recomputed so the manager built next accepts the table.
  std::memmove(at(high), at(tableAt), 532);
  ResizableProzoneMasterPointerTableLayout* t = reinterpret_cast<ResizableProzoneMasterPointerTableLayout*>(at(high));
  t->startClientZonePtr_m += 4096;
  t->freeClientZonePtr_m += 4096;
  t->crc_m = crc32(t, 528);
  std::uint32_t word = high;
  prozone_com_area(297, PROZONE_WRITE, &word);
  ProzoneManager::reset();
  ProzoneManager moved;
  moved.resizableAllocator()->allocateZone(*c);
  std::memset(c->getProzoneAddress(), 0x44, 8);
  // Brings the table back to 256 and its zones back to 788, keeping the data.
  moved.resizableAllocator()->resizeTotalProzone();
  EXPECT_EQ(tableAt, flag297());
  EXPECT_EQ(firstZone, resizableTable()->client_m[0].address);
  EXPECT_EQ(firstZone + 8, resizableTable()->freeClientZonePtr_m);
  EXPECT_EQ(std::vector<unsigned char>(8, 0x44), std::vector<unsigned char>(at(firstZone), at(firstZone) + 8));
  EXPECT_TRUE(resizableCrcRight());
}

// Each row adds clients in order, each with the address a zone would have
// given it; the list must read as given.
TEST_F(ZoneClasses, ListOrderByTypeThenAddress) {
  struct Added {
    const char* name;
    ProzoneClient::ProzoneType type;
    std::uint32_t address;  // 0: none
  };
  struct Case {
    const char* rule;
    std::vector<Added> added;
    std::string order;
  };
  using T = ProzoneClient;
  // The address field is an offset from the base, turned into a pointer when the client is added.
  const Case cases[] = {
      {"lower type first", {{"RES1", T::resizable, 0}, {"FIX1", T::fixedSize, 0}, {"CLR1", T::clearOnResize, 0}},
       "FIX1 CLR1 RES1"},
      {"without address last", {{"NOAD", T::resizable, 0}, {"ADDR", T::resizable, 900}}, "ADDR NOAD"},
      {"before one without address", {{"NOAD", T::resizable, 0}, {"PROZ", T::resizable, 0}}, "PROZ NOAD"},
      {"PROZ after those with an address", {{"ADDR", T::resizable, 900}, {"PROZ", T::resizable, 0}}, "ADDR PROZ"},
      {"resizable by rising address", {{"HIGH", T::resizable, 2000}, {"LOW1", T::resizable, 1000}}, "LOW1 HIGH"},
      {"others by falling address", {{"LOW1", T::fixedSize, 1000}, {"HIGH", T::fixedSize, 2000}}, "HIGH LOW1"},
      {"equal addresses in arrival order", {{"ONE1", T::fixedSize, 1000}, {"TWO2", T::fixedSize, 1000}},
       "ONE1 TWO2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<ProzoneClient*> clients;
    for (const Added& a : c.added) {
      char n[5];
      std::memcpy(n, a.name, 5);
      clients.push_back(made(new ProzoneClient(prozone_make_id(n), 4, a.type, false)));
    }
    // Constructors already added the clients, so the list is reset and each client is re-added by
    // hand with its address set and its link cleared.
    ProzoneClientListHandler::reset();
    ProzoneClientListHandler list;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      clients[i]->setProzoneAddress(c.added[i].address != 0 ? at(c.added[i].address) : nullptr);
      clients[i]->setNextClient(nullptr);
      ASSERT_TRUE(list.add(clients[i]));
    }
    std::string order;
    for (ProzoneClient* p = list.getFirstClient(); p != nullptr; p = p->getNextClient()) {
      char text[5];
      prozone_id_to_str(p->getId(), text);
      order += (order.empty() ? "" : " ") + std::string(text);
    }
    EXPECT_EQ(c.order, order);
    forgetClients();
  }
}

TEST(ZoneWaitingData, LastAddedIsFoundFirstAndCleanUpEmpties) {
  TempProzoneDataListHandler list;
  const char first[] = "first";
  const char second[] = "second";
  // Both elements use the same id. The search returns the one added last.
  list.add(new TempProzoneDataListElement(first, sizeof first, id("DHCS")));
  list.add(new TempProzoneDataListElement(second, sizeof second, id("DHCS")));
  TempProzoneDataListElement* found = list.findClientInList(id("DHCS"));
  ASSERT_NE(nullptr, found);
  EXPECT_STREQ(second, static_cast<const char*>(found->getTempDataPtr()->getMemPtr()));
  EXPECT_EQ(nullptr, list.findClientInList(id("VMAC")));
  // Taking the data out leaves the element empty. cleanUp then removes the element while the taken
  // data stays with the case, which deletes it.
  TempProzoneDataToBeMoved* taken = found->moveOutTempDataPtr();
  EXPECT_EQ(nullptr, found->getTempDataPtr());
  list.cleanUp();
  EXPECT_EQ(0u, list.count());
  EXPECT_EQ(sizeof second, taken->getSize());
  delete taken;
}

}  // namespace
