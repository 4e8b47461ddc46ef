// Counts the host opens of the whole process (open and open64 are wrapped),
// for benchmarks that report how often the database touches the disk.
#ifndef KELDO_TESTS_SUPPORT_OPEN_COUNTER_H
#define KELDO_TESTS_SUPPORT_OPEN_COUNTER_H

extern long hostOpens;

#endif
