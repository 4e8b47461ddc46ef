// The node's serial communication controllers, emulated on host descriptors:
// up to 26 devices, each connected on its first buffered open to an existing
// file or terminal ("scca".."sccl", "scc0".."scc13"), to standard input
// (device 0 without "VUVEVE_PSEUDO_0"), or to a new pseudo-terminal with the
// symbolic link "tty<dev>_ext" to its slave. The host's I/O signal (SIGIO)
// only marks its vector pending; scc_isr then moves bytes between the
// descriptors and the caller's rings at the next dispatch point. The board
// start-up opens none, so the tool never touches a terminal.
#ifndef KELDO_PLATFORM_BOARD_SCC_H
#define KELDO_PLATFORM_BOARD_SCC_H

#include <cstdint>

constexpr int SCC_DEVICES = 26;

// Result codes.
constexpr std::uint32_t SCC_ERR_DEVICE = 0x13001;
constexpr std::uint32_t SCC_ERR_NOT_INIT = 0x13003;
constexpr std::uint32_t SCC_ERR_OPEN = 0x13004;        // already open, or no host endpoint
constexpr std::uint32_t SCC_ERR_NOT_OPEN = 0x13005;
constexpr std::uint32_t SCC_ERR_NO_INTR = 0x13006;     // buffered mode without interrupts
constexpr std::uint32_t SCC_ERR_UNSUPPORTED = 0x13028;
constexpr std::uint32_t SCC_ERR_CALLBACK = 0x13030;
constexpr std::uint32_t SCC_ERR_BUFFER = 0x13031;
constexpr std::uint32_t SCC_ERR_ODD_SIZE = 0x13032;
constexpr std::uint32_t SCC_ERR_SIZE = 0x13033;        // request above the buffer, or an empty write
constexpr std::uint32_t SCC_ERR_RX_TIMEOUT = 0x13034;
constexpr std::uint32_t SCC_ERR_TX_TIMEOUT = 0x13035;
constexpr std::uint32_t SCC_ERR_RX_EMPTY = 0x13036;
constexpr std::uint32_t SCC_ERR_TX_FULL = 0x13037;

enum scc_mode_type {
  SCC_MODE_NONE = 0,
  SCC_MODE_INTR = 1,
  SCC_MODE_POLL = 2,
  SCC_MODE_BUF = 3,
  SCC_MODE_POLL_BREAKI = 4,
  SCC_MODE_DELEGATE = 5
};

enum e_filetype { FT_MASTER = 1, FT_SLAVE = 2, FT_STDIO = 3 };
enum scc_parity { SCC_PARITY_NONE = 0, SCC_PARITY_ODD = 1, SCC_PARITY_EVEN = 2 };
enum ioev_kind { ioev_read_e = 0, ioev_write_e = 1, ioev_except_e = 2 };
// Directions of the wait and ready callbacks.
enum scc_direction { SCC_DIR_RX = 0, SCC_DIR_TX = 1 };

enum scc_ctrl_type {
  SCC_CTRL_CONFIG = 0,
  SCC_CTRL_MODE = 1,
  SCC_CTRL_STATUS = 2,
  SCC_CTRL_RX_INTR_OFF = 3,
  SCC_CTRL_RX_INTR_ON = 4,
  SCC_CTRL_TX_INTR_OFF = 5,
  SCC_CTRL_TX_INTR_ON = 6,
  SCC_CTRL_TX_FLUSH = 7,
  SCC_CTRL_GET_CONFIG = 8,
  SCC_CTRL_SET_SIG = 9,
  SCC_CTRL_GET_SIG = 10,
  SCC_CTRL_LOOPBACK = 11,
  SCC_CTRL_NO_LOOPBACK = 12,
  SCC_CTRL_GET_MODE = 13
};

enum scc_signal_type {
  SCC_SIGNAL_SYNC = 0,
  SCC_SIGNAL_DTR = 1,
  SCC_SIGNAL_RTS = 2,
  SCC_SIGNAL_CTS = 3,
  SCC_SIGNAL_DCD = 4,
  SCC_SIGNAL_DSR = 5,
  SCC_SIGNAL_RI = 6
};

typedef void (*scc_isr_callback)(int dev_num);
// Waits for the direction's ready callback; true when it came within the
// time-out (0: no limit).
typedef bool (*scc_wait_callback)(int dev_num, scc_direction direction, std::uint32_t timeout);
typedef void (*scc_ready_callback)(int dev_num, scc_direction direction);
typedef void (*scc_delegate_fct)(int dev_num);
// A registered descriptor's event callback.
typedef void (*ioev_callback_type)(int fd, ioev_kind kind, void* usrparam);

struct scc_config_type {
  std::uint32_t baud_rate;
  std::uint32_t data_bits;
  std::uint32_t stop_bits;
  scc_parity parity;
  std::uint32_t flow_ctrl;
};

struct scc_init_data_type {
  void* addr;
  std::uint32_t bound;
  std::uint32_t clk_freq_hz;
  bool intr;
  std::uint32_t clock;
  std::uint32_t clkSource;
  int intr_num;
  int intr_num_ext;
  int tim_dev_number;
};

struct scc_open_data_type {
  scc_config_type config;
  scc_mode_type mode;
  scc_isr_callback p_rx_isr_callback;
  scc_isr_callback p_tx_isr_callback;
  unsigned char* p_rx_buf;
  std::uint32_t rx_buf_size;
  std::uint32_t rx_nr_bd;
  unsigned char* p_tx_buf;
  std::uint32_t tx_buf_size;
  std::uint32_t tx_nr_bd;
  unsigned char* p_rx_ring_buf;
  std::uint32_t rx_ring_buf_size;
  scc_wait_callback p_wait_callback;
  scc_ready_callback p_ready_callback;
  std::uint32_t access_mode;
  scc_delegate_fct p_delegateFct;
  int delegateIntNum;
};

struct scc_ctrl_data_type {
  scc_ctrl_type ctrl;
  scc_config_type config;
  scc_mode_type mode;
  std::uint32_t status;
  scc_signal_type signal;
  std::uint32_t signal_status;
};

struct scc_read_data_type {
  int ch;
  unsigned char* p_buf;
  int n_byte;     // asked; on return the bytes delivered
  bool wait;
  std::uint32_t timeout;
};
typedef scc_read_data_type scc_write_data_type;

struct scc_data_type {
  bool init;
  bool open;
  bool intr;
  int intr_num;   // -1 without interrupts
  scc_mode_type initial_mode;
  scc_mode_type mode;
  scc_isr_callback p_rx_isr_callback;
  scc_isr_callback p_tx_isr_callback;
  unsigned char* p_rx_buf;
  std::uint32_t rx_buf_size;
  unsigned char* p_tx_buf;
  std::uint32_t tx_buf_size;
  scc_wait_callback p_wait_callback;
  scc_ready_callback p_ready_callback;
  std::uint32_t rx_top;     // where the next byte goes
  std::uint32_t rx_tail;    // the next byte to deliver
  std::uint32_t rx_count;
  std::uint32_t rx_req_n_byte;
  bool rx_callback;         // a reader waits
  std::uint32_t tx_top;
  std::uint32_t tx_tail;
  std::uint32_t tx_count;
  bool tx_ready;
  bool tx_callback;         // a writer waits
  scc_config_type config;
  int master_fd;
  int aux_fd;
  e_filetype filetype;
};

extern scc_data_type scc_data[SCC_DEVICES];

std::uint32_t scc_init(int dev_num, const scc_init_data_type* p_init_data);
std::uint32_t scc_term(int dev_num, void* p_term_data);
std::uint32_t scc_open(int dev_num, const scc_open_data_type* p_open_data);
std::uint32_t scc_close(int dev_num, void* p_close_data);
std::uint32_t scc_ctrl(int dev_num, scc_ctrl_data_type* p_ctrl_data);
std::uint32_t scc_read(int dev_num, scc_read_data_type* p_read_data);
std::uint32_t scc_write(int dev_num, scc_write_data_type* p_write_data);

// The vector handler of the I/O signal; scc_read polls through it too.
int scc_isr(int vector);

// Descriptors 0 to 255: 1 with "Too many fds\r\n" above, or "fd already in
// use\r\n" for a registered one; else 0. x, r, w choose the event sets.
std::uint32_t sccunix_register_io_event(int fd, ioev_callback_type cb, void* usrparam, bool x, bool r, bool w);
// "fd out of range\r\n" (1) above 255; "fd not open\r\n" and 0x13005 for an unregistered one.
std::uint32_t sccunix_release_io_event(int fd);
void print_scc_stats();
// "src/sccunix/sccunix : ", the text and the host's error text, on standard error.
void unix_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True while a device is open in buffered mode: idle then waits for host
// signals in real time (board.cpp).
bool scc_buffered_open();

#endif
