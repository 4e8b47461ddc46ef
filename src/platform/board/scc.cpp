/*
 * Emulates serial channels on host file descriptors. A device uses a file or terminal named after
 * it, or standard input for device 0, or a new pseudo-terminal whose slave is reached through a
 * tty<n>_ext link. Buffered mode keeps caller-owned receive and transmit rings. The device's
 * vector runs scc_isr, which selects over every registered descriptor without waiting and hands
 * ready ones to serialEvent; that fills the receive ring and drains the transmit ring. Callers
 * block through p_wait_callback and are woken through p_ready_callback, with ring state touched
 * under _CPU_ISR_Disable. An exit handler restores standard input and removes this process's
 * links.
 */
#include "platform/board/scc.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/board/board_pic.h"
#include "platform/common/dbg_output.h"
#include "platform/common/std_out.h"
#include "platform/cpu/cpu_port.h"

scc_data_type scc_data[SCC_DEVICES];

namespace {

// The registry's size: a descriptor at or above it cannot be registered, so a device that gets one
// fails to open.
constexpr int maxFds = 256;
constexpr unsigned writeChunk = 512;
constexpr unsigned healPauseSeconds = 3;
constexpr int letterDevices = 12;   // "scca" to "sccl"
const char kSource[] = "src/sccunix/sccunix";

// Registry entry for one descriptor; for serial devices, ioev_usrparam carries the device number
// that serialEvent unpacks.
struct fd_data_type {
  ioev_callback_type ioev_callback;
  void* ioev_usrparam;
  bool registered;
};
fd_data_type fd_data[maxFds];
fd_set except_set, read_set, write_set;
// Highest registered descriptor, or -1 when none is registered; select is given Maxfd+1.
int Maxfd = -1;
// Cleared by the first scc_init only, so later inits keep other devices' registrations.
bool registryCleared = false;

// Per device: used, buffer full, read error, no wake-up, no callback.
enum { statUsed, statFull, statReadError, statNoWakeup, statNoCallback, statCount };
// Counters per device; the statUsed column counts do_scc_read calls and decides which devices
// print_scc_stats shows.
unsigned long do_scc_read_errors[SCC_DEVICES][statCount];

// Links this process made, to remove at exit while they still point at their slave.
struct Made_link {
  std::string link;
  std::string target;
};
// Indexed by device; a new link for the same device replaces the entry.
Made_link madeLinks[SCC_DEVICES];
bool exitHandlerInstalled = false;

// Standard input as it was before a device took it.
bool stdinTaken = false;
// Saved by the first useStdin only and restored by heal_stdin.
termios stdinTermios;
bool stdinWasTerminal = false;
int stdinFlags = 0;

bool validDevice(int dev) { return dev >= 0 && dev < SCC_DEVICES; }

std::string deviceName(int dev) {
  char name[16];
  if (dev < letterDevices) {
    std::snprintf(name, sizeof name, "scc%c", 'a' + dev);
  } else {
    // After the twelve letter names, device 12 is named scc0 and device 13 scc1.
    std::snprintf(name, sizeof name, "scc%ld", static_cast<long>(dev - letterDevices));
  }
  return name;
}

void stderrText(const char* text) { std_err_printf("%s", text); }

// No input or output processing, 38400 baud, 8 data bits, receiver on,
// modem lines ignored, signals only on standard input, reads return after 1 byte.
void stty_raw(int fd, bool isStdin) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  // ISIG stays on for standard input, so the terminal's interrupt keys still raise signals.
  t.c_lflag = isStdin ? ISIG : 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// The I/O signal to this process, non-blocking.
void setAsync(int fd) {
  // F_SETOWN sends O_ASYNC's readiness signal to this process, and O_NONBLOCK lets do_scc_read
  // stop on EAGAIN instead of blocking.
  fcntl(fd, F_SETOWN, getpid());
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK | O_ASYNC);
}

void heal_stdin() {
  // The flag is cleared first, so the exit handler and closeDescriptors can both call this and
  // only the first call restores anything.
  if (!stdinTaken) return;
  stdinTaken = false;
  if (stdinWasTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &stdinTermios);
  // Restores the flags saved by useStdin, dropping the O_NONBLOCK and O_ASYNC that setAsync added.
  if (fcntl(STDIN_FILENO, F_SETFL, stdinFlags) != 0) {
    stderrText("heal_stdin() : F_SETFL(~O_NDELAY) failed.  Say goodbye to this shell ...\n");
    sleep(healPauseSeconds);
  }
}

void sccunix_exit_handler() {
  heal_stdin();
  for (Made_link& m : madeLinks) {
    if (m.link.empty()) continue;
    char target[4096];
    const ssize_t n = readlink(m.link.c_str(), target, sizeof target - 1);
    if (n >= 0) {
      target[n] = '\0';
      // A link is removed only if it still points at the slave recorded for it, so a link that
      // something else has since replaced stays.
      if (m.target == target) unlink(m.link.c_str());
    }
    m.link.clear();
  }
}

void installExitHandler() {
  if (exitHandlerInstalled) return;
  exitHandlerInstalled = true;
  // Registered once per process, however many devices connect.
  std::atexit(sccunix_exit_handler);
}

// The link is made under a temporary name and renamed over an existing
// symbolic link, never followed; a name held by anything else stays.
bool makeLink(int dev, const std::string& link, const std::string& target) {
  struct stat st;
  // lstat examines an existing link itself, not its target.
  const bool present = lstat(link.c_str(), &st) == 0;
  if (!present && errno != ENOENT) {
    unix_error("lstat %s", link.c_str());
    return false;
  }
  if (present && !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    unix_error("%s exists and is no symbolic link", link.c_str());
    return false;
  }
  // The temporary name is, for example, tty3_ext.1234.new; rename then replaces the old link in
  // one step.
  const std::string temporary = link + "." + std::to_string(getpid()) + ".new";
  // Clears a leftover temporary from an earlier run with the same process number.
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    unix_error("symlink %s", temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    unix_error("rename %s", link.c_str());
    unlink(temporary.c_str());
    return false;
  }
  madeLinks[dev] = Made_link{link, target};
  return true;
}

bool openPseudoTerminal(int dev, const std::string& name, scc_data_type& d, std::string& endpoint) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char slave[256];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave, sizeof slave) != 0) {
    unix_error("pseudo-terminal for %s", name.c_str());
    if (master >= 0) close(master);
    return false;
  }
  // The slave stays open in aux_fd until closeDescriptors.
  const int aux = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
  char link[32];
  // Device 3's link is tty3_ext, in the current directory.
  std::snprintf(link, sizeof link, "tty%ld_ext", static_cast<long>(dev));
  if (aux < 0 || !makeLink(dev, link, slave)) {
    if (aux < 0) unix_error("open %s", slave);
    if (aux >= 0) close(aux);
    close(master);
    return false;
  }
  stty_raw(master, false);
  stty_raw(aux, false);
  endpoint = slave;
  d.master_fd = master;
  d.aux_fd = aux;
  d.filetype = FT_MASTER;
  return true;
}

bool useStdin(scc_data_type& d) {
  // The original state is saved only on the first take, so reopening device 0 still restores what
  // the shell had.
  if (!stdinTaken) {
    stdinWasTerminal = tcgetattr(STDIN_FILENO, &stdinTermios) == 0;
    stdinFlags = fcntl(STDIN_FILENO, F_GETFL);
    stdinTaken = true;
  }
  stty_raw(STDIN_FILENO, true);
  d.master_fd = STDIN_FILENO;
  d.filetype = FT_STDIO;
  return true;
}

// Connects the device's host endpoint; false when none could be had. The
// line that names the endpoint comes once it is ready.
bool setup_pseudo_tty_link(int dev) {
  scc_data_type& d = scc_data[dev];
  const std::string name = deviceName(dev);
  installExitHandler();
  // An existing file or device in the current directory, named like the device, is used as it is,
  // and is made raw only if it is a terminal.
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  std::string endpoint;
  bool connected = true;
  if (fd >= 0) {
    if (isatty(fd)) stty_raw(fd, false);
    d.master_fd = fd;
    d.filetype = FT_SLAVE;
    endpoint = "Existing file/tty";
  } else if (dev == 0 && std::getenv("VUVEVE_PSEUDO_0") == nullptr) {
    connected = useStdin(d);
    endpoint = "STDIO";
  } else {
    connected = openPseudoTerminal(dev, name, d, endpoint);
  }
  if (!connected) return false;
  setAsync(d.master_fd);
  std_err_printf("%s -> %s\r\n", name.c_str(), endpoint.c_str());
  return true;
}

std::uint32_t checkDevice(int dev) {
  if (!validDevice(dev)) return SCC_ERR_DEVICE;
  return scc_data[dev].init ? 0 : SCC_ERR_NOT_INIT;
}

std::uint32_t checkBuffered(int dev) {
  if (std::uint32_t rc = checkDevice(dev)) return rc;
  if (!scc_data[dev].open) return SCC_ERR_NOT_OPEN;
  return scc_data[dev].mode == SCC_MODE_BUF ? 0 : SCC_ERR_UNSUPPORTED;
}

// Reads into the ring until the descriptor has nothing more or the ring is full.
void do_scc_read(int dev) {
  scc_data_type& d = scc_data[dev];
  unsigned long* stats = do_scc_read_errors[dev];
  ++stats[statUsed];
  // Kept so that wake-ups and counters are handled only when this call actually added bytes.
  const std::uint32_t before = d.rx_count;
  for (;;) {
    // When the ring is full, reading stops and the rest waits in the descriptor until the caller
    // drains the ring.
    if (d.rx_count == d.rx_buf_size) {
      ++stats[statFull];
      if (d.p_rx_isr_callback != nullptr) d.p_rx_isr_callback(dev);
      break;
    }
    const std::uint32_t toEnd = d.rx_buf_size - d.rx_top;
    const std::uint32_t room = d.rx_buf_size - d.rx_count;
    // Each read stops at the ring's end or at its free room. With size 8, top 6 and count 3, toEnd
    // is 2 and room is 5, so 2 bytes are read and the next pass starts at 0.
    const ssize_t n = read(d.master_fd, d.p_rx_buf + d.rx_top, toEnd < room ? toEnd : room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EAGAIN only means the descriptor is empty for now and is not counted as an error.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ++stats[statReadError];
      break;
    }
    d.rx_top = (d.rx_top + static_cast<std::uint32_t>(n)) % d.rx_buf_size;
    d.rx_count += static_cast<std::uint32_t>(n);
  }
  if (d.rx_count == before) return;
  // A waiting reader is woken only once the ring holds what it asked for. The flag is cleared
  // before the call, so each wait is woken once.
  if (!d.rx_callback) {
    ++stats[statNoCallback];
  } else if (d.rx_count < d.rx_req_n_byte) {
    ++stats[statNoWakeup];
  } else {
    d.rx_callback = false;
    d.p_ready_callback(dev, SCC_DIR_RX);
  }
}

// Writes what is queued, at most 512 bytes at a time.
void do_scc_write(int dev) {
  scc_data_type& d = scc_data[dev];
  while (d.tx_count > 0) {
    // Bounded by the ring's end, the queued count and the chunk size. With size 1024, tail 1000
    // and 100 queued, 24 bytes go first, then the write wraps to 0.
    std::uint32_t n = d.tx_buf_size - d.tx_tail;
    if (n > d.tx_count) n = d.tx_count;
    if (n > writeChunk) n = writeChunk;
    const ssize_t w = write(d.master_fd, d.p_tx_buf + d.tx_tail, n);
    if (w < 0 && errno == EINTR) continue;
    // A zero or failed write stops; the rest goes out on a later write event.
    if (w <= 0) break;
    d.tx_tail = (d.tx_tail + static_cast<std::uint32_t>(w)) % d.tx_buf_size;
    d.tx_count -= static_cast<std::uint32_t>(w);
  }
  // tx_ready means nothing is queued. Only then is a waiting writer woken, and serialEvent ignores
  // write events while it holds.
  d.tx_ready = d.tx_count == 0;
  if (d.tx_ready && d.tx_callback) {
    d.tx_callback = false;
    d.p_ready_callback(dev, SCC_DIR_TX);
  }
}

void serialEvent(int, ioev_kind kind, void* usrparam) {
  // Unpacks the device number that scc_open packed into usrparam.
  const int dev = static_cast<int>(reinterpret_cast<std::intptr_t>(usrparam));
  if (kind == ioev_read_e) do_scc_read(dev);
  if (kind == ioev_write_e && !scc_data[dev].tx_ready) do_scc_write(dev);
}

// One select without waiting over the registered descriptors, then their callbacks.
void pollDescriptors() {
  fd_set x = except_set, r = read_set, w = write_set;
  // The sets are copied again on every try because select overwrites them; EINTR retries.
  const std::uint32_t level = _CPU_ISR_Disable();
  timeval zero{0, 0};
  int ready;
  do {
    x = except_set;
    r = read_set;
    w = write_set;
    zero = timeval{0, 0};
    ready = select(Maxfd + 1, &r, &w, &x, &zero);
  } while (ready < 0 && errno == EINTR);
  _CPU_ISR_Enable(level);
  if (ready < 0) {
    stderrText("scc_isr() : select() failed\n");
    return;
  }
  // ready counts set bits, so the scan stops once every ready bit has been handled.
  for (int fd = 0; fd <= Maxfd && ready > 0; ++fd) {
    const bool inX = FD_ISSET(fd, &x), inR = FD_ISSET(fd, &r), inW = FD_ISSET(fd, &w);
    if (!inX && !inR && !inW) continue;
    ready -= (inX ? 1 : 0) + (inR ? 1 : 0) + (inW ? 1 : 0);
    const fd_data_type& f = fd_data[fd];
    if (!f.registered || f.ioev_callback == nullptr) {
      stderrText("scc_isr() : unknown fd ready\n");
      continue;
    }
    // An exception wins: the descriptor's read and write events are not delivered in this pass.
    if (inX) {
      f.ioev_callback(fd, ioev_except_e, f.ioev_usrparam);
      continue;
    }
    if (inR) f.ioev_callback(fd, ioev_read_e, f.ioev_usrparam);
    if (inW) f.ioev_callback(fd, ioev_write_e, f.ioev_usrparam);
  }
}

int emptyHandler(int) { return 0; }

void closeDescriptors(scc_data_type& d) {
  // The descriptor is released before it is closed, so the registry never holds a closed
  // descriptor.
  if (d.master_fd >= 0 && d.master_fd < maxFds && fd_data[d.master_fd].registered) sccunix_release_io_event(d.master_fd);
  // Standard input is never closed; it only gets its settings back.
  if (d.filetype == FT_STDIO && d.master_fd == STDIN_FILENO) {
    heal_stdin();
  } else if (d.master_fd >= 0) {
    close(d.master_fd);
  }
  if (d.aux_fd >= 0) close(d.aux_fd);
  d.master_fd = d.aux_fd = -1;
}

void clearDevice(scc_data_type& d, bool intr, int intr_num) {
  // Resets rings, callbacks and flags, and -1 marks no descriptor, so the next buffered open
  // connects the host endpoint again.
  d = scc_data_type{};
  d.init = true;
  d.intr = intr;
  d.intr_num = intr ? intr_num : -1;
  d.master_fd = d.aux_fd = -1;
  d.filetype = FT_STDIO;
}

// Copies n bytes into a ring at top (wrapping).
void ringPut(unsigned char* ring, std::uint32_t size, std::uint32_t& top, const unsigned char* from, std::uint32_t n) {
  // Caller keeps n within the free room. With size 8, top 6 and n 5, 2 bytes go to 6..7 and 3 to
  // 0..2, leaving top at 3.
  const std::uint32_t first = size - top < n ? size - top : n;
  std::memcpy(ring + top, from, first);
  std::memcpy(ring, from + first, n - first);
  top = (top + n) % size;
}

void ringGet(const unsigned char* ring, std::uint32_t size, std::uint32_t& tail, unsigned char* to, std::uint32_t n) {
  const std::uint32_t first = size - tail < n ? size - tail : n;
  std::memcpy(to, ring + tail, first);
  std::memcpy(to + first, ring, n - first);
  tail = (tail + n) % size;
}

}  // namespace

std::uint32_t scc_init(int dev_num, const scc_init_data_type* p_init_data) {
  if (!validDevice(dev_num)) return SCC_ERR_DEVICE;
  if (!registryCleared) {
    std::memset(fd_data, 0, sizeof fd_data);
    FD_ZERO(&except_set);
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    Maxfd = -1;
    registryCleared = true;
  }
  const bool intr = p_init_data != nullptr && p_init_data->intr;
  if (intr) {
    // Masked before scc_isr is hooked; scc_open unmasks the vector once the device is complete.
    if (std::uint32_t rc = pic_mask_intr(0, p_init_data->intr_num)) return rc;
    pix_isr_handler old = nullptr;
    if (std::uint32_t rc = pix_interrupt_catch(scc_isr, p_init_data->intr_num, &old)) return rc;
  }
  scc_data_type& d = scc_data[dev_num];
  // Re-initialising an open device gives its descriptors up first.
  if (d.open) closeDescriptors(d);
  clearDevice(d, intr, intr ? p_init_data->intr_num : -1);
  return 0;
}

std::uint32_t scc_term(int dev_num, void*) {
  if (std::uint32_t rc = checkDevice(dev_num)) return rc;
  scc_data_type& d = scc_data[dev_num];
  if (d.open) scc_close(dev_num, nullptr);
  if (d.intr) {
    pix_isr_handler old = nullptr;
    pix_install_ISR(d.intr_num, emptyHandler, &old);
  }
  d.init = false;
  return 0;
}

std::uint32_t scc_open(int dev_num, const scc_open_data_type* p) {
  if (std::uint32_t rc = checkDevice(dev_num)) return rc;
  scc_data_type& d = scc_data[dev_num];
  if (d.open) return SCC_ERR_OPEN;
  // Poll mode only marks the device open: no descriptor is connected, and the buffered calls
  // refuse it with SCC_ERR_UNSUPPORTED.
  if (p->mode == SCC_MODE_POLL) {
    d.mode = d.initial_mode = SCC_MODE_POLL;
    d.config = p->config;
    d.open = true;
    return 0;
  }
  if (p->mode != SCC_MODE_BUF) return SCC_ERR_UNSUPPORTED;
  if (!d.intr) return SCC_ERR_NO_INTR;
  if (p->p_wait_callback == nullptr || p->p_ready_callback == nullptr) return SCC_ERR_CALLBACK;
  if (p->p_rx_buf == nullptr || p->p_tx_buf == nullptr) return SCC_ERR_BUFFER;
  // Both rings must have a non-zero, even size.
  if (p->rx_buf_size == 0 || p->tx_buf_size == 0 || p->rx_buf_size % 2 != 0 || p->tx_buf_size % 2 != 0) {
    return SCC_ERR_ODD_SIZE;
  }
  if (d.master_fd < 0 && !setup_pseudo_tty_link(dev_num)) return SCC_ERR_OPEN;
  // Registered for exception, read and write events alike.
  if (d.master_fd >= maxFds ||
      sccunix_register_io_event(d.master_fd, serialEvent, reinterpret_cast<void*>(static_cast<std::intptr_t>(dev_num)),
                                true, true, true) != 0) {
    closeDescriptors(d);
    return SCC_ERR_OPEN;
  }
  d.mode = d.initial_mode = SCC_MODE_BUF;
  d.config = p->config;
  d.p_rx_isr_callback = p->p_rx_isr_callback;
  d.p_tx_isr_callback = p->p_tx_isr_callback;
  d.p_rx_buf = p->p_rx_buf;
  d.rx_buf_size = p->rx_buf_size;
  d.p_tx_buf = p->p_tx_buf;
  d.tx_buf_size = p->tx_buf_size;
  d.p_wait_callback = p->p_wait_callback;
  d.p_ready_callback = p->p_ready_callback;
  d.rx_top = d.rx_tail = d.rx_count = d.rx_req_n_byte = 0;
  d.tx_top = d.tx_tail = d.tx_count = 0;
  d.rx_callback = d.tx_callback = false;
  d.tx_ready = true;
  d.open = true;
  // Unmasked last, so the first scc_isr sees a complete device.
  pic_unmask_intr(0, d.intr_num);
  return 0;
}

std::uint32_t scc_close(int dev_num, void*) {
  if (std::uint32_t rc = checkDevice(dev_num)) return rc;
  scc_data_type& d = scc_data[dev_num];
  if (!d.open) return SCC_ERR_NOT_OPEN;
  // A buffered device must still hold its registration to be closed.
  if (d.mode == SCC_MODE_BUF && (d.master_fd < 0 || d.master_fd >= maxFds || !fd_data[d.master_fd].registered)) {
    return SCC_ERR_NOT_OPEN;
  }
  closeDescriptors(d);
  if (d.intr) pic_unmask_intr(0, d.intr_num);
  clearDevice(d, d.intr, d.intr_num);
  return 0;
}

std::uint32_t scc_ctrl(int dev_num, scc_ctrl_data_type* c) {
  if (std::uint32_t rc = checkDevice(dev_num)) return rc;
  if (c->ctrl == SCC_CTRL_GET_SIG && c->signal == SCC_SIGNAL_DCD) {
    // The carrier signal reads 1 for device 0 and 0 for the others, in any mode, even while
    // closed.
    c->signal_status = dev_num == 0 ? 1 : 0;
    return 0;
  }
  if (checkBuffered(dev_num) != 0) return SCC_ERR_UNSUPPORTED;
  scc_data_type& d = scc_data[dev_num];
  switch (c->ctrl) {
    case SCC_CTRL_CONFIG: d.config = c->config; return 0;
    case SCC_CTRL_GET_CONFIG: c->config = d.config; return 0;
    case SCC_CTRL_TX_FLUSH: {
      // The check and the flag both happen under the raised level, so do_scc_write cannot empty
      // the ring between them and miss the wake-up.
      const std::uint32_t level = _CPU_ISR_Disable();
      if (d.tx_ready) {
        _CPU_ISR_Enable(level);
        return 0;
      }
      d.tx_callback = true;
      _CPU_ISR_Enable(level);
      d.p_wait_callback(dev_num, SCC_DIR_TX, 0);
      return 0;
    }
    default: return SCC_ERR_UNSUPPORTED;
  }
}

std::uint32_t scc_read(int dev_num, scc_read_data_type* rd) {
  if (std::uint32_t rc = checkBuffered(dev_num)) return rc;
  scc_data_type& d = scc_data[dev_num];
  // Requests range from 0 to the ring size; 0 returns at once with nothing read.
  if (rd->n_byte < 0 || static_cast<std::uint32_t>(rd->n_byte) > d.rx_buf_size) return SCC_ERR_SIZE;
  const auto wanted = static_cast<std::uint32_t>(rd->n_byte);
  std::uint32_t level = _CPU_ISR_Disable();
  // Polls once before deciding to wait, to pick up bytes already waiting at the descriptor.
  if (d.rx_count < wanted) pollDescriptors();
  if (d.rx_count < wanted && rd->wait) {
    d.rx_req_n_byte = wanted;
    d.rx_callback = true;
    _CPU_ISR_Enable(level);
    d.p_wait_callback(dev_num, SCC_DIR_RX, rd->timeout);
    level = _CPU_ISR_Disable();
    d.rx_callback = false;
  }
  // After a wait, whatever arrived is taken, even if it is fewer bytes than were asked for.
  const std::uint32_t n = d.rx_count < wanted ? d.rx_count : wanted;
  ringGet(d.p_rx_buf, d.rx_buf_size, d.rx_tail, rd->p_buf, n);
  d.rx_count -= n;
  _CPU_ISR_Enable(level);
  rd->n_byte = static_cast<int>(n);
  if (n == wanted) return 0;
  if (rd->wait) return SCC_ERR_RX_TIMEOUT;
  // Asking for 10 with 4 available gives SCC_ERR_RX_TIMEOUT when waiting, success without waiting,
  // and SCC_ERR_RX_EMPTY when nothing was there.
  return n == 0 ? SCC_ERR_RX_EMPTY : 0;
}

std::uint32_t scc_write(int dev_num, scc_write_data_type* wd) {
  if (std::uint32_t rc = checkBuffered(dev_num)) return rc;
  scc_data_type& d = scc_data[dev_num];
  if (wd->n_byte <= 0) return SCC_ERR_SIZE;
  const auto total = static_cast<std::uint32_t>(wd->n_byte);
  std::uint32_t taken = 0;
  for (;;) {
    const std::uint32_t level = _CPU_ISR_Disable();
    // The free room, which is 0 while the ring is full.
    std::uint32_t n = d.tx_buf_size - d.tx_count;
    if (n > total - taken) n = total - taken;
    ringPut(d.p_tx_buf, d.tx_buf_size, d.tx_top, wd->p_buf + taken, n);
    d.tx_count += n;
    taken += n;
    // Transmission is started here only when idle; otherwise write events continue the drain.
    if (d.tx_ready && d.tx_count > 0) do_scc_write(dev_num);
    if (taken == total) {
      _CPU_ISR_Enable(level);
      return 0;
    }
    if (!wd->wait) {
      _CPU_ISR_Enable(level);
      wd->n_byte = static_cast<int>(taken);
      return SCC_ERR_TX_FULL;
    }
    // do_scc_write may already have freed room, so the loop goes on without waiting.
    if (d.tx_count < d.tx_buf_size) {  // the transmitter made room already
      _CPU_ISR_Enable(level);
      continue;
    }
    // do_scc_write wakes the writer only once the ring is empty, and then the loop queues the
    // rest.
    d.tx_callback = true;
    _CPU_ISR_Enable(level);
    // A false answer from the wait callback is a timeout, and n_byte then reports how many bytes
    // were queued.
    if (!d.p_wait_callback(dev_num, SCC_DIR_TX, wd->timeout)) {
      wd->n_byte = static_cast<int>(taken);
      return SCC_ERR_TX_TIMEOUT;
    }
  }
}

int scc_isr(int vector) {
  pollDescriptors();
  // Vectors of 0 or below are not cleared.
  if (vector > 0) pic_clear_intr_pending(0, vector);
  return 0;
}

std::uint32_t sccunix_register_io_event(int fd, ioev_callback_type cb, void* usrparam, bool x, bool r, bool w) {
  if (fd < 0 || fd >= maxFds) {
    stderrText("Too many fds\r\n");
    return 1;
  }
  // A descriptor can hold only one registration.
  if (fd_data[fd].registered) {
    stderrText("fd already in use\r\n");
    return 1;
  }
  if (x) FD_SET(fd, &except_set);
  if (r) FD_SET(fd, &read_set);
  if (w) FD_SET(fd, &write_set);
  if (fd > Maxfd) Maxfd = fd;
  fd_data[fd] = fd_data_type{cb, usrparam, true};
  return 0;
}

std::uint32_t sccunix_release_io_event(int fd) {
  if (fd < 0 || fd >= maxFds) {
    stderrText("fd out of range\r\n");
    return 1;
  }
  if (!fd_data[fd].registered) {
    stderrText("fd not open\r\n");
    return SCC_ERR_NOT_OPEN;
  }
  FD_CLR(fd, &except_set);
  FD_CLR(fd, &read_set);
  FD_CLR(fd, &write_set);
  fd_data[fd] = fd_data_type{};
  while (Maxfd >= 0 && !fd_data[Maxfd].registered) --Maxfd;
  return 0;
}

void print_scc_stats() {
  static const char* const rows[] = {"  Device number:            ", "  Buffer full             :",
                                     "  (Unix socket) read error:", "  No wakeup               :",
                                     "  No callback             :"};
  dbg_printf("SCC statistics for do_scc_read:\n\r");
  for (int row = 0; row < statCount; ++row) {
    dbg_printf("%s", rows[row]);
    for (int dev = 0; dev < SCC_DEVICES; ++dev) {
      // Devices never read are left out; row 0 prints the device numbers as column heads.
      if (do_scc_read_errors[dev][statUsed] == 0) continue;
      dbg_printf("\t%ld", row == 0 ? static_cast<long>(dev) : static_cast<long>(do_scc_read_errors[dev][row]));
    }
    dbg_printf("\n\r");
  }
  dbg_printf("  Total number of SCC devices: %d\n\r", SCC_DEVICES);
  print_pic_stats();
}

void unix_error(const char* format, ...) {
  // errno is saved first because formatting the text may change it.
  const int err = errno;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std_err_printf("%s : %s: %s\n", kSource, text, std::strerror(err));
}

bool scc_buffered_open() {
  for (const scc_data_type& d : scc_data) {
    if (d.open && d.mode == SCC_MODE_BUF) return true;
  }
  return false;
}
