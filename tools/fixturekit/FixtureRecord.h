// A record class driven by a layout, and its extent: the fixture writes a
// table through the same object interface a real record class uses, so the
// table file is what that class would write.
//
// The object keeps its field values inline, in an aligned value area at the
// layout's offsets, inside the object as the extent's offset check demands.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTURERECORD_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTURERECORD_H

#include <cstdint>
#include <vector>

#include "datamngt/api/Extent.h"
#include "datamngt/core/Object.h"
#include "tools/fixturekit/FixtureLayout.h"

class FixtureRecord : public d_Object {
 public:
  // Every field at its default; the layout must outlive the object.
  explicit FixtureRecord(const FixtureLayout& layout);

  // The layout's table, level and maximum, one reg per field in order.
  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override;
  void d_activate() override {}

  // A field's value: length bytes (a text's terminator stays 0).
  void set(const FixtureField& field, const std::vector<unsigned char>& bytes);
  std::vector<unsigned char> get(const FixtureField& field) const;
  const FixtureLayout& layout() const { return *layout_m; }

 private:
  const FixtureLayout* layout_m;
  alignas(8) unsigned char area_m[fixtureAreaSize];
};

class FixtureExtent : public d_ExtentBase {
 public:
  // The layout must outlive the extent.
  FixtureExtent(const d_Database* base, const FixtureLayout& layout);

  const char* getRecordBuffer() const override { return reinterpret_cast<const char*>(rec_m); }

  // Writes the object as a record in the next free slot; false with the
  // cause in getError().
  bool add(FixtureRecord& record);

 private:
  // Aligned and zeroed, as d_Extent's, so bytes no field covers are the same
  // in every record.
  std::uint32_t rec_m[DM_MAX_MAX_RECORD_LEN / 4 + 1];
};

#endif
