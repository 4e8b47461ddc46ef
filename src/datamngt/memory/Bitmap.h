// The free-slot bitmap of a table: one bit per record slot, a set bit a free
// slot, with a summary level ("superbitmap") so the lowest free slot of a
// million slots is found in a few words.
//
// One block of XAPI memory in 32-bit host words, for N bits (a multiple of
// 1024):
//   word 0               S = N / 1024
//   words 1 .. S         superbitmap: bit j of word s is set when bitmap
//                        word 32 x s + j has a set bit
//   the next 32 x S      bitmap: bit b is bit b mod 32 of word b / 32
#ifndef KELDO_DATAMNGT_MEMORY_BITMAP_H
#define KELDO_DATAMNGT_MEMORY_BITMAP_H

#include <cstddef>
#include <cstdint>

// Bytes a bitmap of nbrBits (raised to a multiple of 1024) asks for.
std::size_t bmm_RequestSize(std::uint32_t nbrBits);
// A bitmap with every bit set, as large as the block obtained allows; its N.
std::uint32_t bmm_CreateBitmap(void** startAddr, std::uint32_t nbrBits);
// Enlarges keeping the bits (new bits set); the old N when nbrBits is not larger.
std::uint32_t bmm_ExpandBitmap(void** startAddr, std::uint32_t nbrBits, std::uint32_t oldNbrBits);
void bmm_DeleteBitmap(void* startAddr);
// The lowest set bit, cleared; 0xFFFFFFFF when none is set.
std::uint32_t bmm_GetBitAndClear(void* startAddr);
std::uint32_t bmm_ClearBit(void* startAddr, std::uint32_t where);
std::uint32_t bmm_SetBit(void* startAddr, std::uint32_t where);
// False for a bit out of range, after its report.
bool bmm_IsBitSet(void* startAddr, std::uint32_t where);
void bmm_SetAllBitsToOne(void* startAddr);
// N of a bitmap.
std::uint32_t bmm_NbrBits(const void* startAddr);
// Registers the "bitm" debug commands.
void bmm_Init();

std::uint32_t bitmap_trb_cmd(char* line, int* index, char* cmdWord);

#endif
