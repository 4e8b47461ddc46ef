/*
 * rnd_init resets the byte-permutation rows and fills a 55-word register and a 256-word table from
 * one chain of congruential steps seeded by a table word. rnd_u then steps the register, uses the
 * new word's top byte to take and refresh one table entry, and sends that entry through the row
 * picked by other bits of the same word. All state lives in the namespace's globals, so one shared
 * sequence runs across all callers, and each rnd_init restarts it.
 */
#include "nodefs/FsRandom.h"

#include <cstring>

namespace {

constexpr int FIB_SIZE = 55;
constexpr int AUX_SIZE = 256;

constexpr std::uint32_t ptbInit[64] = {
    0xFFFFFFFF, 0,          0,          0,          0x0000FFFF, 0x00FF0000, 0,          0xFF000000,
    0xFF0000FF, 0x0000FF00, 0,          0x00FF0000, 0x00FF00FF, 0,          0xFF00FF00, 0,
    0xFFFF0000, 0x000000FF, 0,          0x0000FF00, 0,          0x00FF00FF, 0,          0xFF00FF00,
    0xFF000000, 0,          0x000000FF, 0x00FFFF00, 0,          0,          0,          0xFFFFFFFF,
    0xFF00FF00, 0,          0x00FF00FF, 0,          0x0000FF00, 0,          0x00FF0000, 0xFF0000FF,
    0,          0,          0xFFFFFFFF, 0,          0,          0x0000FF00, 0xFFFF0000, 0x000000FF,
    0,          0xFFFFFFFF, 0,          0,          0x00FFFF00, 0xFF000000, 0,          0x000000FF,
    0,          0xFF000000, 0x0000FFFF, 0x00FF0000, 0,          0xFF00FF00, 0,          0x00FF00FF,
};

constexpr std::uint32_t seed_tab[32] = {
    0xBDCC47E5, 0x54AEA45D, 0xEC0DF859, 0xDA84637B, 0xC8C6CB4F, 0x35574B01, 0x28260B7D, 0x0D07FDBF,
    0x9FAAEEB0, 0x613DD169, 0x5CE2D818, 0x85B9E706, 0xAB2469DB, 0xDA02B0DC, 0x45C60D6E, 0xFFE49D10,
    0x7224FEA3, 0xF9684FC9, 0xFC7EE074, 0x326CE92A, 0x366D13B5, 0x17AAA731, 0xEB83A675, 0x7781CB32,
    0x4EC7C92D, 0x7F187521, 0x2CF346B4, 0xAD13310F, 0xB89CFF2B, 0x12164DE1, 0xA865168D, 0x32B56CDF,
};

std::uint32_t Fib[FIB_SIZE];
std::int32_t Fib_ind = 0;
std::uint32_t auxtab[AUX_SIZE];
std::uint32_t Xrnd_var = 0;
std::uint32_t ptb[64];  // written by every rnd_init; set before any use by the start

// Before the first rnd_init the rows already hold their values.
struct PtbAtStart {
  PtbAtStart() { std::memcpy(ptb, ptbInit, sizeof ptb); }
} ptbAtStart;

// Unsigned arithmetic, so the product and difference wrap modulo 2^32.
inline std::uint32_t congruential(std::uint32_t x) { return x * 66049u - 387102719u; }
// Called only with 8, 16 and 24; n must stay within 1..31 for both shifts to be defined.
inline std::uint32_t ror(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

}  // namespace

void rnd_init(std::uint32_t seed) {
  std::memcpy(ptb, ptbInit, sizeof ptb);
  // Seeds 0..31 take their table word directly; any other seed is XORed with the word at seed %
  // 32, so seed 37 starts from 37 ^ seed_tab[5].
  std::uint32_t u = seed < 32 ? seed_tab[seed] : seed ^ seed_tab[seed % 32];
  // The chain runs from index 54 down to 0 and carries on into auxtab, so every word of both
  // arrays depends on the seed.
  for (int i = FIB_SIZE - 1; i >= 0; --i) Fib[i] = u = congruential(u);
  for (int i = AUX_SIZE - 1; i >= 0; --i) auxtab[i] = u = congruential(u);
  // The first register index comes from the last value of the chain, and that value also starts
  // the table's refresh chain.
  Fib_ind = static_cast<std::int32_t>(u % FIB_SIZE);
  Xrnd_var = u;
}

std::uint32_t rnd_u() {
  int i = Fib_ind;
  // Pairs each index with a partner inside 0..54, for example 30 with 6 and 3 with 24.
  int sub = i >= 24 ? i - 24 : i + 21;
  std::uint32_t j = Fib[i] - Fib[sub];
  Fib[i] = j;
  Fib_ind = i == FIB_SIZE - 1 ? 0 : i + 1;
  // The top byte of the new register word picks one of the 256 table entries.
  unsigned k = j >> 24;
  std::uint32_t v = auxtab[k];
  Xrnd_var = congruential(Xrnd_var);
  auxtab[k] = Xrnd_var;
  // Bits 2..5 of the register word choose one of 16 rows, and each row holds four masks.
  const std::uint32_t* row = &ptb[((j >> 2) & 15) * 4];
  // Each mask keeps some bytes of one rotation of v, and the four results are ORed together.
  return (v & row[0]) | (ror(v, 8) & row[1]) | (ror(v, 16) & row[2]) | (ror(v, 24) & row[3]);
}

std::int32_t rnd() { return static_cast<std::int32_t>(rnd_u()); }
