# Shared by the benchmarks that run keldo on large containers, sourced.
# describe TABLES FIELDS RECORDS [VERSION]: the fixture description of a
# container of TABLES tables, the first the empty MGI table of release 3.3
# that the MgchMgsl steps migrate, the others of FIELDS UL fields, RECORDS
# records in all (default version A3.300).
describe() {
  local tables=$1 fields=$2 records=$3 version=${4:-A3.300}
  awk -v tables="$((tables - 1))" -v fields="$fields" -v records="$records" -v version="$version" 'BEGIN {
    print "container version=" version " name=bench"
    print "table MigrMGIMGSL33V"
    per = int(records / tables)
    for (t = 0; t < tables; ++t) {
      n = per + (t < records - per * tables ? 1 : 0)
      list = "f0:UL"
      for (f = 1; f < fields; ++f) list = list ",f" f ":UL"
      printf "table B%d max=%d fields=%s\nrecs %d\n", t, n, list, n
    }
  }'
}

# make_case NAME TABLES FIELDS RECORDS: NAME.tar, such a container written by
# the keldo_fixture that $keldo_fixture names and packed with GNU tar.
make_case() {
  local name=$1
  shift
  describe "$@" >"$name.fixture"
  mkdir "$name.tree"
  "$keldo_fixture" "$name.fixture" "$name.tree/db" >/dev/null
  tar -cf "$name.tar" -C "$name.tree/db" .
  rm -rf "$name.tree"
}
