// The node's file-system diagnostics and benchmarks, run through the file
// API: the stress test, the random-operation test, the scripted system checks
// of the flat and class interfaces, IOStone and IOzone, and the "fs_0" debug
// command set that offers them. Nothing in keldo registers or runs them.
#ifndef KELDO_NODEFS_FSDIAG_H
#define KELDO_NODEFS_FSDIAG_H

#include <cstddef>
#include <cstdint>
#include <string>

// A step of a diagnostic whose result the test leaves unexamined, as the
// node's tests do (a preparatory removal, the close of a file it only read or
// already judged, a sync, a collection): each diagnostic judges the file
// system by its own checks and by the consistency check instead.
template <typename Result>
inline void fsDiagUnexamined(Result) {}

// The diagnostics' buffers (XAPI memory of the given name and type); 0 and
// the block, or an XAPI error. Tests without XAPI put the heap behind them.
extern std::uint32_t (*fsdiag_alloc)(const char* name, std::uint32_t mem_type, std::size_t size, void** block);
extern std::uint32_t (*fsdiag_free)(void* block);

// "fs_0": registers the hook; dbg_link's result.
std::uint32_t fs_test_init();
// 1 when word named a diagnostic (which then ran to its end), else 0 after
// "unknown command\r\n".
std::uint32_t disktests_trb(char* line, int* index, char* word);
// Runs the diagnostic word names and answers its own result, which the
// command set drops: 0 when it passed, another value when it printed a
// failure; -1 (after "unknown command\r\n") when word names none.
int disktests_run(char* line, int* index, const char* word);
void disktests_trb_help();
// Whether word names a diagnostic of "fs_0".
bool disktests_trb_knows(const char* word);

// File-system stress test: 0 or the first failure's code.
int main_fs_stress(char* line, int* index);
// Random-operation test: cycles for ever.
[[noreturn]] void main_fs_random(char* line, int* index);
void fs_random_func();
// System checks; a failed expectation ends the process.
void main_fs_sst(char* line, int* index);
void main_fs_sstpp(char* line, int* index);
void FSwrite_test2(char* line, int* index);
void FSwrite_test3(char* line, int* index);
int FScache_test();
// Benchmarks: 0, or 1 after a failure they printed.
int main_iostone(char* line, int* index);
int main_iozone(char* line, int* index, int argc, char** argv);

namespace fsstress {

constexpr int NR_SIZE_TYPES = 50;

int create_file(const char* name, std::uint32_t size, unsigned char fill);
int create_and_fill_test_file(const char* name, std::uint32_t size);
int check_test_file(const char* name, std::uint32_t size);
// min + a draw of the module's own generator (seed 1 at start, never reset).
int randrange(int min, int max);
std::uint32_t fs_crc_32(unsigned char byte, std::uint32_t polynomial, std::uint32_t crc);
std::uint32_t fs_crc_calculate(std::uint32_t crc, const unsigned char* data, std::size_t length);
// The index blocks a file of size needs beyond its data blocks.
int overhead_blocks(std::uint32_t size, std::uint16_t blockSize);
void PromDrvGC();

}  // namespace fsstress

namespace fssst {

constexpr int BufSize = 2000;
constexpr int MAX_OPEN = 19;
constexpr int LISTED = 20;

// The directory the running sequence names its files below ("/" at its
// start) and the transfer buffer, shared by the two scripts.
extern char testDir[128];
extern unsigned char buffer[BufSize];
// testDir followed by text; numbered adds part and n in decimal ("/o", 3).
std::string name(const char* text);
std::string numbered(const char* dir, const char* part, int n);
// Whether FScheck(3) answers 1; otherwise the host file "pid" is removed and
// the failure printed, and the caller fails its check.
bool consistent();

// Whether the names of f0 to f19 come in creation order (a node) or in
// ascending byte order (the host back-end).
bool listedInOrder(const std::string (&names)[LISTED]);

}  // namespace fssst

namespace fsrandom {

constexpr int NR_PATHS = 600;
constexpr int NR_DIRS = 100;
constexpr int PATH_ROOM = 15;
constexpr int NR_SLOTS = 10;
constexpr int NR_LENGTHS = 615;

extern char paths[NR_PATHS][PATH_ROOM];
extern std::int32_t parents[NR_PATHS];
extern unsigned char path_flags[NR_PATHS];
extern std::uint32_t seed[NR_PATHS];
extern std::int32_t file_len[NR_LENGTHS];
extern std::int32_t root_paths[NR_PATHS];
extern int root_path_count;
extern int count;
extern unsigned char diff_val;
extern unsigned char* buffer;  // the shared transfer buffer

void init_random();
void init();
// Stores the contents of file at offset into the buffer from offset mod 4 on.
void fill_buffer(int len, int file, int offset);
// Offset of the first difference from the expected contents, or -1.
int cmp_buffer(int len, int file, int offset);

}  // namespace fsrandom

#endif
