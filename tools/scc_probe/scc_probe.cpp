// Drives one emulated serial line through the real node start-up: the device
// is opened in buffered mode (rings of 2048 bytes, wait and ready callbacks
// on executive semaphores) and then
//   scc_probe echo DEV        echoes every byte until it reads "q", prints
//                             the serial statistics and exits 0
//   scc_probe write DEV TEXT  writes TEXT, waits until it is out, closes
// A device that cannot be opened ends the probe with status 1 and
// "scc_open failed 0x<code>" on standard error.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "migrator/MigrStart.h"
#include "platform/board/scc.h"
#include "platform/common/dbg_output.h"
#include "platform/psos/psos.h"
#include "probe_node.h"

namespace {

constexpr std::uint32_t ringSize = 2048;
constexpr int batch = 256;

bool echoMode = false;
int device = 0;
const char* text = "";
std::string prozoneName;

unsigned char rxRing[ringSize], txRing[ringSize];
std::uint32_t sems[2];  // receive, transmit

bool waitFor(int, scc_direction direction, std::uint32_t timeout) { return sm_p(sems[direction], 0, timeout) == 0; }
void ready(int, scc_direction direction) { sm_v(sems[direction]); }

void fail(const char* what, std::uint32_t rc) {
  std::fprintf(stderr, "%s failed 0x%X\n", what, static_cast<unsigned>(rc));
  std::exit(1);
}

void openDevice() {
  scc_init_data_type init{};
  init.intr = true;
  init.intr_num = SIGIO;
  if (std::uint32_t rc = scc_init(device, &init)) fail("scc_init", rc);
  if (sm_create("SCRX", 0, 0, &sems[SCC_DIR_RX]) != 0 || sm_create("SCTX", 0, 0, &sems[SCC_DIR_TX]) != 0) {
    fail("sm_create", 1);
  }
  scc_open_data_type open{};
  open.mode = SCC_MODE_BUF;
  open.p_rx_buf = rxRing;
  open.rx_buf_size = ringSize;
  open.p_tx_buf = txRing;
  open.tx_buf_size = ringSize;
  open.p_wait_callback = waitFor;
  open.p_ready_callback = ready;
  if (std::uint32_t rc = scc_open(device, &open)) fail("scc_open", rc);
}

void send(unsigned char* bytes, int n) {
  scc_write_data_type wd{};
  wd.p_buf = bytes;
  wd.n_byte = n;
  wd.wait = true;
  if (std::uint32_t rc = scc_write(device, &wd)) fail("scc_write", rc);
}

void echo() {
  unsigned char bytes[batch];
  for (;;) {
    scc_read_data_type rd{};
    rd.p_buf = bytes;
    rd.n_byte = 1;
    rd.wait = true;
    if (std::uint32_t rc = scc_read(device, &rd)) fail("scc_read", rc);
    rd.p_buf = bytes + 1;
    rd.n_byte = batch - 1;
    rd.wait = false;
    scc_read(device, &rd);
    const int got = 1 + rd.n_byte;
    const void* q = std::memchr(bytes, 'q', static_cast<std::size_t>(got));
    const int upTo = q != nullptr ? static_cast<int>(static_cast<const unsigned char*>(q) - bytes) : got;
    if (upTo > 0) send(bytes, upTo);
    if (q != nullptr) return;
  }
}

void removeProzone() { unlink(prozoneName.c_str()); }

}  // namespace

void root() {
  openDevice();
  if (echoMode) {
    echo();
    print_scc_stats();
  } else {
    std::string bytes = text;
    send(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<int>(bytes.size()));
    scc_ctrl_data_type flush{};
    flush.ctrl = SCC_CTRL_TX_FLUSH;
    scc_ctrl(device, &flush);
  }
  scc_close(device, nullptr);
  std::fflush(stdout);
  std::exit(0);
}

int main(int argc, char** argv) {
  const bool echoCase = argc == 3 && std::strcmp(argv[1], "echo") == 0;
  const bool writeCase = argc == 4 && std::strcmp(argv[1], "write") == 0;
  char* end = nullptr;
  const long dev = argc >= 3 ? std::strtol(argv[2], &end, 10) : -1;
  if ((!echoCase && !writeCase) || end == argv[2] || *end != '\0' || dev < 0 || dev >= SCC_DEVICES) {
    std::fprintf(stderr, "usage: scc_probe echo DEV | scc_probe write DEV TEXT\n");
    return 2;
  }
  // Statistics go to standard output, with no console behind dbg_printf.
  dbg_set_vprintf(nullptr);
  echoMode = echoCase;
  device = static_cast<int>(dev);
  if (writeCase) text = argv[3];
  // The zone file goes to the temporary directory, so the working directory
  // holds only what the serial line makes.
  const char* tmp = std::getenv("TMPDIR");
  prozoneName = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/prozone_scc_probe_" +
                std::to_string(getpid());
  std::atexit(removeProzone);
  probe_start_node(prozoneName.c_str(), root, "scc_probe");
}
