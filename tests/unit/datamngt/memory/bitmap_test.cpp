// The free-slot bitmap and its "bitm" debug commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "datamngt/memory/Bitmap.h"
#include "db_test_support.h"
#include "platform/trace/dbg_dispatch.h"
#include "platform/xapi/xapi_memory.h"

namespace {

// Holds at most one bitmap per case, and deletes it at teardown only if the case created one.
class Bitmap : public ::testing::Test {
 protected:
  void SetUp() override { dbt::captureReports(); }
  void TearDown() override {
    if (map != nullptr) bmm_DeleteBitmap(map);
    dbt::stopCapture();
  }
  void* map = nullptr;
};

// Each started kilobit takes 33 words, plus one more word: 1 or 1024 bits need 4+132=136 bytes,
// and 1025 bits round up to two kilobits, giving 4+264=268.
TEST_F(Bitmap, SizeIsRaisedToWholeKilobits) {
  EXPECT_EQ(bmm_RequestSize(1024), 136u);
  EXPECT_EQ(bmm_RequestSize(1), 136u);
  EXPECT_EQ(bmm_RequestSize(1025), 2u * 128 + 8 + 4);
  // The map may hold more bits than asked, in whole kilobits, as many as fit in the block the
  // allocator returned; so its word count lies between the layout for n bits and the layout for
  // n+1024 bits.
  const std::uint32_t n = bmm_CreateBitmap(&map, 1);
  EXPECT_GE(n, 1024u);
  EXPECT_EQ(n % 1024, 0u);
  const std::size_t words = xm_getmemsize(map) / 4;
  EXPECT_LE(1 + 33 * (n / 1024), words) << "as large as the block allows";
  EXPECT_GT(1 + 33 * (n / 1024 + 1), words);
}

// A new map has every bit set, meaning free. GetBitAndClear takes the lowest set bit, so it gives
// 0, 1, 2; clearing bits 3 to 31 directly makes 32 next; SetBit(5) returns 0 and frees slot 5,
// which is then taken before 33.
TEST_F(Bitmap, LowestFreeSlotFirst) {
  bmm_CreateBitmap(&map, 1024);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(bmm_GetBitAndClear(map), i);
  for (std::uint32_t i = 3; i < 32; ++i) bmm_ClearBit(map, i);
  EXPECT_EQ(bmm_GetBitAndClear(map), 32u);
  EXPECT_EQ(bmm_SetBit(map, 5), 0u);
  EXPECT_EQ(bmm_GetBitAndClear(map), 5u);
  EXPECT_TRUE(dbt::reports().empty());
}

// Once all n bits are taken, 0xFFFFFFFF means none is free; SetAllBitsToOne frees every bit again.
TEST_F(Bitmap, FullMapGivesNone) {
  const std::uint32_t n = bmm_CreateBitmap(&map, 1024);
  for (std::uint32_t i = 0; i < n; ++i) bmm_GetBitAndClear(map);
  EXPECT_EQ(bmm_GetBitAndClear(map), 0xFFFFFFFFu);
  bmm_SetAllBitsToOne(map);
  EXPECT_EQ(bmm_GetBitAndClear(map), 0u);
}

// Expanding to the same size returns n unchanged. A larger size keeps the old bits, so n-1 stays
// clear, and adds free bits, so the next slot taken is n.
TEST_F(Bitmap, ExpandKeepsTheBits) {
  const std::uint32_t n = bmm_CreateBitmap(&map, 1024);
  for (std::uint32_t i = 0; i < n; ++i) bmm_GetBitAndClear(map);
  EXPECT_EQ(bmm_ExpandBitmap(&map, n, n), n) << "not larger: unchanged";
  const std::uint32_t bigger = bmm_ExpandBitmap(&map, n + 1024, n);
  EXPECT_GE(bigger, n + 1024);
  EXPECT_FALSE(bmm_IsBitSet(map, n - 1));
  EXPECT_EQ(bmm_GetBitAndClear(map), n);
}

// Five reports, each 0x10004, class 1, user bmm: ClearBit(n), IsBitSet(n) and SetBit(n) are out of
// range, SetBit(3) targets a bit already set, and the second ClearBit(3) targets a bit already
// clear. Bit 0 staying first free shows nothing else changed.
TEST_F(Bitmap, OutOfRangeAndRepeatsAreReportedWithoutChange) {
  const std::uint32_t n = bmm_CreateBitmap(&map, 1024);
  bmm_ClearBit(map, n);
  EXPECT_FALSE(bmm_IsBitSet(map, n));
  bmm_SetBit(map, n);
  bmm_SetBit(map, 3);
  bmm_ClearBit(map, 3);
  bmm_ClearBit(map, 3);
  const std::vector<dbt::Report>& r = dbt::reports();
  ASSERT_EQ(r.size(), 5u);
  for (const dbt::Report& report : r) {
    EXPECT_EQ(report.type, 0x10004u);
    EXPECT_EQ(report.cls, 1u);
    EXPECT_EQ(report.user, "bmm");
  }
  EXPECT_EQ(r[0].info, std::to_string(n));
  EXPECT_EQ(r[3].info, "3");
  EXPECT_EQ(bmm_GetBitAndClear(map), 0u);
}

// Drives the "bitm" console commands after bmm_Init. TearDown deletes the scratch bitmap through
// the same command set before the base teardown runs.
class BitmCommands : public Bitmap {
 protected:
  void SetUp() override {
    Bitmap::SetUp();
    bmm_Init();
    dbt::clearConsole();
  }
  void TearDown() override {
    input("bitm delete_bitmap");
    Bitmap::TearDown();
  }
  // dbg_input takes a writable buffer, so the line is copied; the console is cleared first so the
  // result holds only this command's output.
  std::string input(const std::string& line) {
    dbt::clearConsole();
    std::string copy = line;
    dbg_input(&copy[0], nullptr);
    return dbt::console();
  }
};

// get_and_clear takes bit 0, so bit 0 reads as not set and bit 1 as set.
TEST_F(BitmCommands, ScratchBitmap) {
  const std::string created = input("bitm create_bitmap 1024");
  EXPECT_EQ(created.find("allocated on address and initialized 0x"), 0u) << created;
  EXPECT_NE(created.find(" with size of 1024 bytes\r\n"), std::string::npos) << created;
  EXPECT_EQ(input("bitm get_and_clear"), "Retrieved 0\r\n");
  EXPECT_EQ(input("bitm is_bit_set 0"), "Bit not set \r\n");
  EXPECT_EQ(input("bitm is_bit_set 1"), "Bit set \r\n");
  EXPECT_EQ(input("bitm set_all_bits_to_one"), "set all bits OK \r\n");
  // Offset 37 is the length of "allocated on address and initialized ", so the address is taken
  // with its "0x" up to the next space.
  const std::string address = created.substr(37, created.find(' ', 37) - 37);
  const std::string list = input("bitm list_bitmap " + address);
  EXPECT_EQ(list.find("bitmap list contains 1024 elements\r\nSbitmap 00000 : 0xffffffff\r\n bitmap 00000 : "),
            0u)
      << list;
  // An address that is not the scratch bitmap's is refused, and so is a bit number that is not
  // numeric.
  EXPECT_EQ(input("bitm list_bitmap 0x1234"), "Wrong argument given for list_bitmap\r\n");
  EXPECT_EQ(input("bitm clear_bit x"), "Wrong argument given for clear_bit\r\n");
}

// With no scratch bitmap, each bit command, and list_bitmap of 0, answers "Wrong argument given
// for" followed by its own word.
TEST_F(BitmCommands, WithoutAScratchBitmapCommandsRefuse) {
  for (const char* word : {"get_and_clear", "is_bit_set", "set_bit", "clear_bit", "set_all_bits_to_one"}) {
    EXPECT_EQ(input(std::string("bitm ") + word + " 1"), std::string("Wrong argument given for ") + word + "\r\n");
  }
  EXPECT_EQ(input("bitm list_bitmap 0"), "Wrong argument given for list_bitmap\r\n");
}

}  // namespace
