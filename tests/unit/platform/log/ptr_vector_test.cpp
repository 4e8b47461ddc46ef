/*
 * Checks the growth, copy, insert, erase and reserve rules of MigrPtrVector, a vector of void
 * pointers, by storing small integers cast to pointers and reading them back. Each test builds its
 * own vectors. The death tests match the assertion text the class prints when an index, a size or
 * a range is out of bounds.
 */
#include <gtest/gtest.h>

#include "platform/log/MigrPtrVector.h"

namespace {

// Turns a small integer into a distinct pointer value so stored elements can be told apart; the
// result is only compared, never dereferenced.
void* ptr(long v) { return reinterpret_cast<void*>(v); }

// Copies the elements from begin to end into longs, so a whole vector can be compared against an
// expected list in one expectation.
std::vector<long> contents(const MigrPtrVector& v) {
  std::vector<long> out;
  for (void** p = v.begin(); p != v.end(); ++p) out.push_back(reinterpret_cast<long>(*p));
  return out;
}

TEST(MigrPtrVector, GrowsByDoubling) {
  MigrPtrVector v;
  // A default-constructed vector already has 16 slots; the 17th push is the first to grow, and it
  // doubles the capacity to 32.
  EXPECT_EQ(v.capacity(), 16);
  for (long i = 1; i <= 16; ++i) v.push_back(ptr(i));
  EXPECT_EQ(v.capacity(), 16);
  v.push_back(ptr(17));
  EXPECT_EQ(v.capacity(), 32);
  EXPECT_EQ(v.size(), 17);
  EXPECT_EQ(v[16], ptr(17));

  // The count-and-value constructor allocates exactly the count (20 here), and the next push
  // doubles that to 40.
  MigrPtrVector filled(20, ptr(5));
  EXPECT_EQ(filled.size(), 20);
  EXPECT_EQ(filled.capacity(), 20);
  filled.push_back(ptr(6));
  EXPECT_EQ(filled.capacity(), 40);
}

// Copying an empty vector allocates nothing (capacity 0, null begin), yet the first push still
// gets the default 16 slots; a copy of a reserved vector keeps its capacity of 40 but gets storage
// of its own.
TEST(MigrPtrVector, CopyOfEmptyHasNoStorage) {
  MigrPtrVector empty;
  MigrPtrVector copy(empty);
  EXPECT_EQ(copy.capacity(), 0);
  EXPECT_EQ(copy.begin(), nullptr);
  copy.push_back(ptr(1));
  EXPECT_EQ(copy.capacity(), 16);

  MigrPtrVector three(3, ptr(9));
  three.reserve(40);
  MigrPtrVector copy3(three);
  EXPECT_EQ(copy3.capacity(), 40);
  EXPECT_EQ(contents(copy3), (std::vector<long>{9, 9, 9}));
  EXPECT_NE(copy3.begin(), three.begin());
}

TEST(MigrPtrVector, InsertAndErase) {
  MigrPtrVector v;
  v.push_back(ptr(1));
  v.push_back(ptr(3));
  EXPECT_EQ(*v.insert(1, ptr(2)), ptr(2));
  EXPECT_EQ(*v.insert(v.size(), ptr(4)), ptr(4));  // at the size: appends
  EXPECT_EQ(contents(v), (std::vector<long>{1, 2, 3, 4}));
  void* range[] = {ptr(7), ptr(8)};
  // The range insert returns the slot of the first inserted element, and the elements from that
  // position on move up by two.
  void** slot = v.insert(v.begin() + 2, range, range + 2);
  EXPECT_EQ(slot, v.begin() + 2);
  EXPECT_EQ(contents(v), (std::vector<long>{1, 2, 7, 8, 3, 4}));
  v.erase(v.begin() + 1, v.begin() + 1);  // empty range
  EXPECT_EQ(v.size(), 6);
  // erase(2) removes the 7 at index 2 and erase(begin) removes the 1, which leaves 2, 8, 3, 4.
  v.erase(2);
  v.erase(v.begin());
  EXPECT_EQ(contents(v), (std::vector<long>{2, 8, 3, 4}));
  v.clear();
  EXPECT_EQ(v.size(), 0);
  // clear drops the elements but keeps the 16 slots.
  EXPECT_EQ(v.capacity(), 16);
}

TEST(MigrPtrVector, RangeInsertThatDoesNotFitGrows) {
  MigrPtrVector v;
  for (long i = 0; i < 10; ++i) v.push_back(ptr(i));
  void* range[30] = {};
  // Only 6 of the 16 slots are free, so the 30-element range forces a single growth; the elements
  // already stored keep their places, as v[9] shows.
  v.insert(v.end(), range, range + 30);
  EXPECT_EQ(v.size(), 40);
  EXPECT_EQ(v.capacity(), 46);  // max(2 * 16, 30 + 16)
  EXPECT_EQ(v[9], ptr(9));
}

TEST(MigrPtrVector, ReserveSetsExactCapacityAboveTheSize) {
  MigrPtrVector v;
  for (long i = 0; i < 5; ++i) v.push_back(ptr(i));
  v.reserve(5);
  // A request that is not above the size (5 with 5 stored) leaves the capacity alone; above the
  // size, the capacity becomes exactly the request, even when that is smaller (16 down to 8).
  EXPECT_EQ(v.capacity(), 16);
  v.reserve(8);
  EXPECT_EQ(v.capacity(), 8);
  EXPECT_EQ(contents(v), (std::vector<long>{0, 1, 2, 3, 4}));
  v.reserve(100);
  EXPECT_EQ(v.capacity(), 100);
}

TEST(MigrPtrVectorDeathTest, InsertOutsideTheVectorAborts) {
  MigrPtrVector v;
  v.push_back(ptr(1));
  // EXPECT_DEATH takes a regular expression, so the parentheses of the assertion text are escaped.
  EXPECT_DEATH(v.insert(2, ptr(2)), "i <= size\\(\\) && i >= 0");
  EXPECT_DEATH(v.insert(-1, ptr(2)), "i <= size\\(\\) && i >= 0");
  EXPECT_DEATH(v.reserve(-1), "newSize >= 0");
  EXPECT_DEATH(v.erase(v.begin() + 1, v.begin()), "first <= last");
}

}  // namespace
