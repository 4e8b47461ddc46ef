/*
 * Keeps untyped pointers in one array allocated with nothrow new[], marked by three pointers: the
 * start, the end of the elements and the end of the storage. Inserts grow a full array through
 * grow and reserve, which copy the elements into a new array and free the old one. insert and
 * erase shift the tail with moveElements. A failed allocation trips a precondition.
 */
#include "platform/log/MigrPtrVector.h"

#include <new>

#include "platform/nodecls/udro_assert.h"

int MigrPtrVector::defaultCapacity_m = 16;

MigrPtrVector::MigrPtrVector(int size, void* defaultValue) {
  // A size of 3 gives 16 slots with 3 filled; a size of 20 gives exactly 20.
  int slots = max(size, defaultCapacity_m);
  start_m = allocate(slots);
  UDRO_PRECONDITION(start_m != 0);
  finish_m = start_m;
  for (int i = 0; i < size; ++i) *finish_m++ = defaultValue;
  capacity_m = start_m + slots;
}

MigrPtrVector::MigrPtrVector(const MigrPtrVector& other) : start_m(nullptr), finish_m(nullptr), capacity_m(nullptr) {
  // An empty source leaves all three pointers null, so the first push_back finds the array full
  // and grow allocates 16 slots.
  if (other.size() == 0) return;
  start_m = allocate(other.capacity());
  UDRO_PRECONDITION(start_m != 0);
  copyElements(other.start_m, other.finish_m, start_m);
  finish_m = start_m + other.size();
  capacity_m = start_m + other.capacity();
}

MigrPtrVector::~MigrPtrVector() { deallocate(start_m); }

void MigrPtrVector::reserve(int newSize) {
  UDRO_PRECONDITION(newSize >= 0);
  if (newSize <= size()) return;
  void** buffer = allocate(newSize);
  UDRO_PRECONDITION(buffer != 0);
  int n = size();
  copyElements(start_m, finish_m, buffer);
  deallocate(start_m);
  start_m = buffer;
  finish_m = buffer + n;
  capacity_m = buffer + newSize;
}

void MigrPtrVector::grow(int minSize) {
  // With 5 elements in 16 slots this reserves 32; an empty vector gets 16, or minSize when that is
  // larger.
  reserve(max(size() > 0 ? 2 * capacity() : defaultCapacity_m, minSize));
}

void MigrPtrVector::push_back(void* p) {
  if (finish_m == capacity_m) grow(0);
  *finish_m++ = p;
}

void** MigrPtrVector::insert(int i, void* p) {
  UDRO_PRECONDITION(i <= size() && i >= 0);
  if (finish_m == capacity_m) grow(0);
  void** slot = start_m + i;
  // Shifts the tail up one slot; the check above guarantees room for it.
  moveElements(slot, finish_m, slot + 1);
  *slot = p;
  ++finish_m;
  return slot;
}

// Turns the address into an index, so the int overload checks the range.
void** MigrPtrVector::insert(void** position, void* p) { return insert(distance(begin(), position), p); }

void** MigrPtrVector::insert(void** position, void** first, void** last) {
  UDRO_PRECONDITION(begin() <= position && position <= end());
  UDRO_PRECONDITION(first <= last);
  int at = distance(begin(), position);
  int n = distance(first, last);
  // With 15 of 16 slots used and n = 4, this reserves max(32, 20) = 32 slots.
  if (capacity() < size() + n) grow(n + capacity());
  void** slot = start_m + at;
  moveElements(slot, finish_m, slot + n);
  copyElements(first, last, slot);
  finish_m += n;
  return slot;
}

void MigrPtrVector::erase(void** first, void** last) {
  UDRO_PRECONDITION(first <= last && begin() <= first && last <= end());
  // The tail moves down over the erased range; a forward copy reads each slot before it is
  // overwritten.
  moveElements(last, finish_m, first);
  finish_m -= distance(first, last);
}

void MigrPtrVector::erase(int i) { erase(begin() + i, begin() + i + 1); }

void MigrPtrVector::erase(void** position) { erase(position, position + 1); }

void MigrPtrVector::clear() { erase(begin(), end()); }

// Copies from the top down when the destination lies above the start, so an
// overlapping range survives the move.
void MigrPtrVector::moveElements(void** start, void** last, void** destination) {
  if (destination > start) {
    for (void** from = last; from != start;) {
      --from;
      destination[from - start] = *from;
    }
  } else {
    copyElements(start, last, destination);
  }
}

void MigrPtrVector::copyElements(void** start, void** last, void** destination) {
  while (start != last) *destination++ = *start++;
}

// Gives null instead of throwing when memory runs out; each caller checks it.
void** MigrPtrVector::allocate(int count) { return new (std::nothrow) void*[static_cast<unsigned>(count)]; }

void MigrPtrVector::deallocate(void** array) { delete[] array; }
