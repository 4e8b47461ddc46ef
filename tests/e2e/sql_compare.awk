# Compares the tables of a keldo_dump listing with their rows in an SQLite
# database as the export wrote them. Input: the dump (first file), then the
# rows, one line per row: "ROW table v1 v2 ..." with each value as SQLite's
# quote() writes it. A dump value is turned into the form the export gives:
# unsigned fields as unsigned, TIME as signed, a CHAR as its character or its
# byte in hexadecimal, a string as its text or all its bytes in hexadecimal.
# Prints one line per difference; exit status 1 when there is one.
function hexval(h,   i, v, c) {
  v = 0
  for (i = 1; i <= length(h); i++) { c = index("0123456789abcdef", tolower(substr(h, i, 1))) - 1; v = v * 16 + c }
  return v
}
function printable(b) { return b == 32 || b == 95 || b == 45 || b == 43 || b == 46 || (b >= 42 && b <= 63) || (b >= 65 && b <= 90) || (b >= 97 && b <= 122) }
function byteOf(ch) { return index(chars, ch) + 31 }
function expect(type, v,   b, n, i, s, len, out, plain, bytes, nb) {
  if (type == "T") return v > 2147483647 ? v - 4294967296 : v
  if (type == "CH") {
    b = v < 0 ? v + 256 : v + 0
    if (b != 0 && printable(b)) return "'" sprintf("%c", b) "'"
    return sprintf("X'%02X'", b)
  }
  if (type ~ /^S[0-9]+$/) {
    len = substr(type, 2) + 0
    s = substr(v, 2, length(v) - 2)
    nb = 0; plain = 1
    for (i = 1; i <= length(s); i++) {
      if (substr(s, i, 2) == "\\x") { b = hexval(substr(s, i + 2, 2)); i += 3 }
      else if (substr(s, i, 1) == "\\") { i++; b = byteOf(substr(s, i, 1)) }
      else b = byteOf(substr(s, i, 1))
      bytes[++nb] = b
      if (!printable(b)) plain = 0
    }
    if (plain) { out = ""; for (i = 1; i <= nb; i++) out = out sprintf("%c", bytes[i]); return "'" out "'" }
    out = "X'"
    for (i = 1; i <= len; i++) out = out sprintf("%02X", i <= nb ? bytes[i] : 0)
    return out "'"
  }
  return v
}
BEGIN { for (i = 32; i < 127; i++) chars = chars sprintf("%c", i); skip = (folder != "dm") }
FNR == NR {
  if ($1 == "folder") { skip = ($2 != folder); next }
  if (skip) next
  if ($1 == "table") { table = $2; rows[table] = 0; next }
  if ($1 == "fields") { n = NF - 1; for (i = 2; i <= NF; i++) { split($i, p, ":"); type[table, i - 1] = p[2] } ; width[table] = n; next }
  if ($1 == "rec") {
    line = ""
    for (i = 3; i <= NF; i++) { eq = index($i, "="); line = line " " expect(type[table, i - 2], substr($i, eq + 1)) }
    want[table, ++rows[table]] = line
  }
  next
}
$1 == "ROW" {
  t = $2; line = ""
  for (i = 3; i <= NF; i++) line = line " " $i
  got[t, ++seen[t]] = line
}
END {
  bad = 0
  for (t in rows) {
    if (t !~ want_tables) continue
    if (seen[t] != rows[t]) { print "table " t ": " seen[t] " rows, expected " rows[t]; bad = 1 }
    for (r = 1; r <= rows[t]; r++) if (got[t, r] != want[t, r]) { print t " row " r ":" got[t, r] " expected" want[t, r]; bad = 1 }
  }
  exit bad
}
