// The texts of the database's result codes, and the hexadecimal form in
// which the database's report and trace texts show ids.
#ifndef KELDO_DATAMNGT_CORE_RESULTTEXT_H
#define KELDO_DATAMNGT_CORE_RESULTTEXT_H

#include <cstdint>
#include <string>

#include "datamngt/error/dm_types.h"

// Result codes beside those every part of the database uses.
constexpr T_DMresult DM_ERR_TABLE_EXISTS = 0x35002;
constexpr T_DMresult DM_ERR_CONVERSION = 0x35005;
constexpr T_DMresult DM_ERR_PERSISTENCY_LEVEL = 0x3500B;
constexpr T_DMresult DM_ERR_LOCK_TIMEOUT = 0x3500E;
constexpr T_DMresult DM_ERR_FIELD_NOT_EXIST = 0x3500F;
constexpr T_DMresult DM_ERR_INVALID_TABLE_NAME = 0x35016;
constexpr T_DMresult DM_ERR_ALREADY_UNLOCKED = 0x3501C;
constexpr T_DMresult DM_ERR_OUT_OF_MEMORY = 0x35065;
constexpr T_DMresult DM_ERR_DIFFERENT_SCHEMA = 0x35067;

// "ok", the code's text, or "unknown error" for a code without one.
[[nodiscard]] const char* dm_error(T_DMresult result);

// Lower-case digits without leading zeros or prefix.
[[nodiscard]] std::string dm_hex(std::uint32_t value);

#endif
