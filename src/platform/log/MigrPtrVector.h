// A small growable array of untyped pointers. The vector owns its array, never
// the objects pointed to. Growth moves the elements to a new array and frees
// the old one at once, so slot addresses handed out earlier become invalid.
// Broken preconditions name the expression and abort the process.
#ifndef KELDO_PLATFORM_LOG_MIGRPTRVECTOR_H
#define KELDO_PLATFORM_LOG_MIGRPTRVECTOR_H

class MigrPtrVector {
 public:
  // max(size, 16) slots, the first size of them defaultValue.
  explicit MigrPtrVector(int size = 0, void* defaultValue = nullptr);
  // A copy of an empty vector has no storage at all (capacity 0).
  MigrPtrVector(const MigrPtrVector& other);
  MigrPtrVector& operator=(const MigrPtrVector&) = delete;
  ~MigrPtrVector();

  int size() const { return distance(start_m, finish_m); }
  int capacity() const { return distance(start_m, capacity_m); }
  void** begin() const { return start_m; }
  void** end() const { return finish_m; }
  // Element i, unchecked.
  void* operator[](int i) const { return start_m[i]; }

  // Sets the capacity to exactly newSize when that exceeds the size, even below
  // the current capacity; otherwise nothing.
  void reserve(int newSize);
  void push_back(void* p);
  // 0 <= i <= size. Each insert returns the address of the (first) new slot.
  void** insert(int i, void* p);
  void** insert(void** position, void* p);
  void** insert(void** position, void** first, void** last);
  void erase(void** first, void** last);
  void erase(int i);
  void erase(void** position);
  // Keeps the capacity.
  void clear();

  static int max(int a, int b) { return a > b ? a : b; }

 private:
  // Doubles a vector holding elements, gives 16 slots otherwise; at least minSize.
  void grow(int minSize);
  static void moveElements(void** start, void** last, void** destination);
  static void copyElements(void** start, void** last, void** destination);
  static void** allocate(int count);
  static void deallocate(void** array);
  static int distance(void** first, void** second) { return static_cast<int>(second - first); }

  void** start_m;
  void** finish_m;
  void** capacity_m;
  static int defaultCapacity_m;
};

#endif
