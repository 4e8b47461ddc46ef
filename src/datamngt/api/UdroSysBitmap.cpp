/*
 * Implements the status bitmap record. getClassDescription registers its single bitmap field so
 * that an extent can store it, and the loss setters keep the no-loss, full-loss and partial-loss
 * bits from contradicting each other. Instances come from XAPI memory through the class's own new
 * and delete. The stream operator prints the three loss bits, one per line.
 */
#include "datamngt/api/UdroSysBitmap.h"

#include "platform/trace/Ostream.h"
#include "platform/xapi/xapi_memory.h"

namespace {

// Mask for a bit number; peloPartialPersistentLoss (2) gives 4.
constexpr std::uint32_t bitOf(UdroSysBitmap::BitId bit) { return 1u << bit; }
// Bits 0, 1 and 2, the no-loss, full-loss and partial-loss bits; the configuration bits 6 to 8 lie
// outside this mask.
constexpr std::uint32_t lossBits = 0x7;

}  // namespace

d_ClassDescription UdroSysBitmap::getClassDescription(const void* object) const {
  d_ClassDescription cd(object, "udroSysBitmap", E_DM_DISK_PROT, 1);
  // Registers bitMap_m of the object passed in, not of this.
  auto* self = static_cast<UdroSysBitmap*>(const_cast<void*>(object));
  cd.reg(self->bitMap_m, "BitMap", false);
  return cd;
}

void UdroSysBitmap::setBit(BitId bit, BitStatus status) {
  if (status == peloSet) {
    bitMap_m |= bitOf(bit);
  } else {
    bitMap_m &= ~bitOf(bit);
  }
}

UdroSysBitmap::BitStatus UdroSysBitmap::getBit(BitId bit) const {
  return (bitMap_m & bitOf(bit)) != 0 ? peloSet : peloUnset;
}

void UdroSysBitmap::setFullPersLoss(BitStatus status) {
  setBit(peloFullPersistentLoss, status);
  // Clearing a full loss leaves the other bits alone; only setting it clears them.
  if (status == peloSet) bitMap_m &= ~(bitOf(peloNoPersistentLoss) | bitOf(peloPartialPersistentLoss));
}

void UdroSysBitmap::setPartialPersLoss(BitStatus status) {
  setBit(peloPartialPersistentLoss, status);
  if (status == peloSet) bitMap_m &= ~(bitOf(peloNoPersistentLoss) | bitOf(peloFullPersistentLoss));
}

void UdroSysBitmap::setBitmap(std::uint32_t mask) {
  // Only the loss bits of mask are added; then a full loss wins over a partial one, and any loss
  // clears no-loss. Mask 0x6 on 0x1 leaves 0x2.
  bitMap_m |= mask & lossBits;
  if (getBit(peloFullPersistentLoss) == peloSet) bitMap_m &= ~bitOf(peloPartialPersistentLoss);
  if ((bitMap_m & (bitOf(peloFullPersistentLoss) | bitOf(peloPartialPersistentLoss))) != 0)
    bitMap_m &= ~bitOf(peloNoPersistentLoss);
}

void UdroSysBitmap::clearBitmap(std::uint32_t mask) {
  bitMap_m &= ~mask;
  // Clears configuration bits as well; clearing 0x2 from 0x2 leaves 0, so no-loss is set, giving
  // 0x1.
  if ((bitMap_m & lossBits) == 0) bitMap_m |= bitOf(peloNoPersistentLoss);
}

void* UdroSysBitmap::operator new(std::size_t size) noexcept {
  void* block = nullptr;
  // A nonzero xm_alloc result gives null instead of an exception, as the noexcept declaration
  // requires.
  if (xm_alloc("PELO_DATA", XM_TYPE_APPL, size, &block) != 0) return nullptr;
  return block;
}

void UdroSysBitmap::operator delete(void* block) noexcept {
  if (block != nullptr) xm_dealloc(block);
}

Ostream& operator<<(Ostream& stream, const UdroSysBitmap& bitmap) {
  static const struct {
    const char* label;
    UdroSysBitmap::BitId bit;
  } rows[] = {{"NO_PERSISTENT_LOSS:      ", UdroSysBitmap::peloNoPersistentLoss},
              {"FULL_PERSISTENT_LOSS:    ", UdroSysBitmap::peloFullPersistentLoss},
              {"PARTIAL_PERSISTENT_LOSS: ", UdroSysBitmap::peloPartialPersistentLoss}};
  // Each status prints as its BitStatus value, 0 or 1.
  for (const auto& row : rows) stream << row.label << static_cast<int>(bitmap.getBit(row.bit)) << endl;
  return stream;
}
