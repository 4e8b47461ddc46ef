/*
 * Gathers the data records of an extended header and turns them into a name, link name or size for
 * the entry that follows. begin fixes the type and byte count, and each addRecord takes up to one
 * record's worth until the count runs out. finish then keeps the text before the first NUL or
 * parses the pax records. applyTo hands the values to the next entry and clears them, so each
 * header reaches one entry only.
 */
#include "migrator/tarExtHdr.h"

#include <cstring>

namespace {

// A decimal number of at least one digit and nothing else, without overflow.
bool parseDecimal(const std::string& text, unsigned long long& value) {
  // Nineteen digits stay below 2^64 (at most 9999999999999999999), so value * 10 + digit cannot
  // overflow.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return true;
}

std::string upToNul(const std::string& payload) { return payload.substr(0, payload.find('\0')); }

}  // namespace

// '\0' is excluded because strchr also finds the string's own terminator.
bool C_tarExtHdr::isExtType(char typeflag) { return typeflag != '\0' && std::strchr("LKxg", typeflag) != nullptr; }

bool C_tarExtHdr::begin(char typeflag, unsigned long long size, const std::string& hdrName) {
  if (size > MAX_PAYLOAD) return false;
  type_m = typeflag;
  hdrName_m = hdrName;
  left_m = size;
  payload_m.clear();
  collecting_m = true;
  waiting_m = true;
  if (left_m == 0) finish();
  return true;
}

int C_tarExtHdr::addRecord(const char* record) {
  // The last record gives only the bytes still due: a 600-byte payload takes 512, then 88, and the
  // padding is dropped.
  unsigned long long n = left_m < RECORDSIZE ? left_m : RECORDSIZE;
  if (type_m != 'g') payload_m.append(record, static_cast<std::size_t>(n));
  left_m -= n;
  return left_m == 0 ? finish() : 0;
}

int C_tarExtHdr::finish() {
  // waiting_m stays set, so pending() holds until applyTo or clear.
  collecting_m = false;
  switch (type_m) {
    case 'L':
      name_m = upToNul(payload_m);
      hasName_m = true;
      break;
    case 'K':
      link_m = upToNul(payload_m);
      hasLink_m = true;
      break;
    case 'x':
      return parsePax();
    default:
      break;
  }
  return 0;
}

int C_tarExtHdr::parsePax() {
  const std::string& p = payload_m;
  std::size_t pos = 0;
  while (pos < p.size()) {
    std::size_t blank = p.find(' ', pos);
    unsigned long long length;
    if (blank == std::string::npos || !parseDecimal(p.substr(pos, blank - pos), length)) return -1;
    // For "12 path=a/b\n": the blank is at 2, the end at 12, the newline at 11 and '=' at 7,
    // giving the key "path" and the value "a/b".
    if (length > p.size() - pos || pos + length <= blank + 1) return -1;
    std::size_t end = pos + static_cast<std::size_t>(length);
    if (p[end - 1] != '\n') return -1;
    std::size_t equals = p.find('=', blank + 1);
    if (equals == std::string::npos || equals >= end - 1 || equals == blank + 1) return -1;
    if (takeRecord(p.substr(blank + 1, equals - blank - 1), p.substr(equals + 1, end - 1 - equals - 1)) != 0) return -1;
    pos = end;
  }
  return 0;
}

// An empty value withdraws the key, as pax defines it.
int C_tarExtHdr::takeRecord(const std::string& key, const std::string& value) {
  if (key == "path") {
    name_m = value;
    hasName_m = !value.empty();
  } else if (key == "linkpath") {
    link_m = value;
    hasLink_m = !value.empty();
  } else if (key == "size") {
    hasSize_m = !value.empty();
    if (hasSize_m && !parseDecimal(value, size_m)) return -1;
  }
  return 0;
}

void C_tarExtHdr::applyTo(T_tarEntry& entry, bool& sizeGiven) {
  if (hasName_m) entry.name = name_m;
  if (hasLink_m) entry.linkName = link_m;
  sizeGiven = hasSize_m;
  if (hasSize_m) entry.size = size_m;
  clear();
}

void C_tarExtHdr::clear() {
  collecting_m = waiting_m = false;
  hasName_m = hasLink_m = hasSize_m = false;
  left_m = 0;
  payload_m.clear();
  name_m.clear();
  link_m.clear();
}
