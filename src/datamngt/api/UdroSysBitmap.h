// The record of the system status bitmap ("udroSysBitmap", one object in
// the dmprot location): which persistent-data losses and configuration
// losses the node has seen. The host's persistency-loss service keeps no
// bitmap, so nothing in this tool stores one.
#ifndef KELDO_DATAMNGT_API_UDROSYSBITMAP_H
#define KELDO_DATAMNGT_API_UDROSYSBITMAP_H

#include <cstddef>
#include <cstdint>

#include "datamngt/core/Object.h"

class Ostream;

class UdroSysBitmap : public d_Object {
 public:
  enum BitId {
    peloNoPersistentLoss = 0,
    peloFullPersistentLoss = 1,
    peloPartialPersistentLoss = 2,
    tovrConfLoss = 6,
    murbConfLoss = 7,
    ivalidMurbPairRedunData = 8
  };
  enum BitStatus { peloUnset = 0, peloSet = 1 };

  UdroSysBitmap() : bitMap_m(0) {}

  [[nodiscard]] d_ClassDescription getClassDescription(const void* object) const override;
  void d_activate() override {}

  void setBit(BitId bit, BitStatus status);
  BitStatus getBit(BitId bit) const;
  // A full loss clears "no loss" and a partial loss; a partial loss clears
  // "no loss" and a full loss.
  void setFullPersLoss(BitStatus status);
  void setPartialPersLoss(BitStatus status);
  void setTovrConfLossBit() { setBit(tovrConfLoss, peloSet); }
  void setMurbConfLossBit() { setBit(murbConfLoss, peloSet); }
  void setIvalidMurbPairRedunData() { setBit(ivalidMurbPairRedunData, peloSet); }
  // The loss bits 0 to 2 of mask added, kept consistent.
  void setBitmap(std::uint32_t mask);
  // The mask's bits cleared; no loss left sets "no loss".
  void clearBitmap(std::uint32_t mask);
  d_ULong getBitmap() const { return bitMap_m; }

  // XAPI memory "PELO_DATA"; null when there is none.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  friend Ostream& operator<<(Ostream& stream, const UdroSysBitmap& bitmap);

 private:
  d_ULong bitMap_m;
};

#endif
