// Load on the network-game relay beside a plain relay, in the same run: 100 clients on loopback
// send a fixed number of 8-byte messages, each to the next client, with a fixed number in flight
// per client. The same clients and the same traffic go once through the runtime's relay (a game
// hosted with NetGame) and once through a relay written plainly on POSIX sockets, as a user would
// write one: a single thread around poll(), TCP_NODELAY, every socket non-blocking, what arrives
// read in large pieces and forwarded at once. Reports messages relayed per second (the time
// ratio) and the median and 99th percentile delivery latency of each, with their ratios.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "net/net_game.h"
#include "net/net_packets.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int CLIENTS = 100;
constexpr int HEADER = 7;
constexpr uint8_t JOIN = 1, ID_ASSIGNED = 2, MESSAGE = 3;
constexpr uint16_t EVERYONE = 0xFFFF;
constexpr int LARGEST_PAYLOAD = 1024;
constexpr int JOIN_PAYLOAD = 136;
constexpr uint16_t FIRST_ID = 101, LAST_ID = 65279;
// A relay that delivers nothing for this long has failed; the run stops with an error.
constexpr int STALL_LIMIT_MS = 10000;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void putWord(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

uint16_t wordAt(const char* bytes) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8);
}

// Type, payload length, to, from (16 bits each, little-endian), payload.
void appendFrame(std::string& out, uint8_t type, uint16_t to, uint16_t from, const char* payload, int length) {
  out.push_back(static_cast<char>(type));
  putWord(out, static_cast<uint16_t>(length));
  putWord(out, to);
  putWord(out, from);
  out.append(payload, static_cast<std::size_t>(length));
}

void makeFast(int socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
}

// Writes what the non-blocking socket takes now; the rest stays in out. False on failure.
bool sendWaiting(int socket, std::string& out, std::size_t& sent) {
  while (sent < out.size()) {
    ssize_t count = send(socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    sent += static_cast<std::size_t>(count);
  }
  out.clear();
  sent = 0;
  return true;
}

// Reads everything the non-blocking socket holds now onto in. False once the peer closed or
// the socket failed.
bool receiveWaiting(int socket, std::string& in) {
  char buffer[65536];
  for (;;) {
    ssize_t count = recv(socket, buffer, sizeof buffer, 0);
    if (count > 0) {
      in.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// The plain relay: joins get the next id, messages from a player of the connection go to the
// connection of the player they name (or of every other player).
class PlainRelay {
 public:
  PlainRelay() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listen_, 256) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || pipe(stop_) != 0) {
      return;
    }
    fcntl(listen_, F_SETFL, fcntl(listen_, F_GETFL) | O_NONBLOCK);
    port_ = ntohs(address.sin_port);
    owner_.assign(65536, -1);
    thread_ = std::thread([this] { run(); });
  }
  ~PlainRelay() {
    if (thread_.joinable()) {
      char byte = 0;
      if (write(stop_[1], &byte, 1) == 1) thread_.join();
    }
    for (Peer& peer : peers_) {
      if (peer.socket >= 0) close(peer.socket);
    }
    close(listen_);
    close(stop_[0]);
    close(stop_[1]);
  }
  int port() const { return port_; }

 private:
  struct Peer {
    int socket;
    std::string in, out;
    std::size_t sent = 0;
  };

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{stop_[0], POLLIN, 0}, {listen_, POLLIN, 0}});
      // Closed peers keep their place (polled as -1, which poll skips), so ids keep naming
      // the right index.
      for (const Peer& peer : peers_) {
        fds.push_back({peer.socket, static_cast<short>(POLLIN | (peer.out.empty() ? 0 : POLLOUT)), 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) accept();
      for (std::size_t i = 2; i < fds.size(); ++i) {
        Peer& peer = peers_[i - 2];
        if (peer.socket < 0 || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        if (!receiveWaiting(peer.socket, peer.in) || !handle(static_cast<int>(i - 2))) drop(static_cast<int>(i - 2));
      }
      for (std::size_t i = 0; i < peers_.size(); ++i) {
        Peer& peer = peers_[i];
        if (peer.socket >= 0 && !peer.out.empty() && !sendWaiting(peer.socket, peer.out, peer.sent)) {
          drop(static_cast<int>(i));
        }
      }
    }
  }

  void accept() {
    for (;;) {
      int socket = ::accept(listen_, nullptr, nullptr);
      if (socket < 0) return;
      makeFast(socket);
      peers_.push_back({socket, {}, {}});
    }
  }

  // The whole packets that arrived from peer index; false when the peer breaks the format.
  bool handle(int index) {
    std::string& in = peers_[static_cast<std::size_t>(index)].in;
    std::size_t at = 0;
    while (in.size() - at >= HEADER) {
      const char* header = in.data() + at;
      const int length = wordAt(header + 1);
      if (length > LARGEST_PAYLOAD) return false;
      if (in.size() - at < static_cast<std::size_t>(HEADER + length)) break;
      const uint8_t type = static_cast<uint8_t>(header[0]);
      const uint16_t to = wordAt(header + 3), from = wordAt(header + 5);
      if (type == JOIN && length == JOIN_PAYLOAD && to == 0 && nextId_ <= LAST_ID) {
        owner_[nextId_] = index;
        appendFrame(peers_[static_cast<std::size_t>(index)].out, ID_ASSIGNED, nextId_++, 0, nullptr, 0);
      } else if (type == MESSAGE && owner_[from] == index) {
        forward(header, length, to, from);
      }
      at += static_cast<std::size_t>(HEADER + length);
    }
    in.erase(0, at);
    return true;
  }

  void forward(const char* header, int length, uint16_t to, uint16_t from) {
    const int first = to == EVERYONE ? FIRST_ID : to, last = to == EVERYONE ? nextId_ - 1 : to;
    for (int id = first; id <= last; ++id) {
      if (owner_[id] < 0 || id == from) continue;
      appendFrame(peers_[static_cast<std::size_t>(owner_[id])].out, MESSAGE, static_cast<uint16_t>(id), from,
                  header + HEADER, length);
    }
  }

  void drop(int index) {
    for (int& owner : owner_) {
      if (owner == index) owner = -1;
    }
    close(peers_[static_cast<std::size_t>(index)].socket);
    peers_[static_cast<std::size_t>(index)].socket = -1;
  }

  int listen_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  uint16_t nextId_ = FIRST_ID;
  std::vector<int> owner_;  // by player id: the index of the peer it joined on, or -1
  std::vector<Peer> peers_;
  std::thread thread_;
};

struct Client {
  int socket = -1;
  uint16_t id = 0;
  std::string in, out;
  std::size_t sent = 0;
  int outstanding = 0;  // sent by this client, not yet delivered
  int remaining = 0;    // still to send
};

// The clients, joined to the relay on port.
class Clients {
 public:
  explicit Clients(int port) {
    const std::string join = vantrel::joinPayload(false, false, "bench");
    for (int i = 0; i < CLIENTS; ++i) {
      Client& client = clients_.emplace_back();
      client.socket = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port));
      if (connect(client.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
      makeFast(client.socket);
      // Each client joins as soon as it is connected and waits for its id, as programs do (a
      // relay may drop a connection that does not join soon).
      appendFrame(client.out, JOIN, 0, 0, join.data(), static_cast<int>(join.size()));
      if (!sendWaiting(client.socket, client.out, client.sent)) return;
      while (client.in.size() < HEADER) {
        pollfd fd{client.socket, POLLIN, 0};
        if (poll(&fd, 1, STALL_LIMIT_MS) <= 0 || !receiveWaiting(client.socket, client.in)) return;
      }
      if (client.in[0] != static_cast<char>(ID_ASSIGNED)) return;
      client.id = wordAt(client.in.data() + 3);
      client.in.erase(0, HEADER);
    }
    ready_ = true;
  }
  ~Clients() {
    for (Client& client : clients_) close(client.socket);
  }
  bool ready() const { return ready_; }

  // Every client sends perClient messages to the next client with at most window in flight;
  // window 0: one message in flight in the whole game, the clients taking turns. Returns the
  // seconds until the last was delivered (negative on a stall) and adds every delivery's
  // latency in milliseconds to latencies.
  double exchange(int window, int perClient, std::vector<double>& latencies) {
    std::vector<int> indexOfId(65536, -1);
    for (int i = 0; i < CLIENTS; ++i) {
      indexOfId[clients_[i].id] = i;
      clients_[i].remaining = perClient;
    }
    const int64_t total = static_cast<int64_t>(perClient) * CLIENTS;
    int64_t delivered = 0;
    int turn = 0;
    bool oneInFlight = false;
    std::vector<pollfd> fds(CLIENTS);
    const auto start = Clock::now();
    while (delivered < total) {
      for (int i = 0; i < CLIENTS; ++i) {
        Client& client = clients_[i];
        for (;;) {
          bool may = client.remaining > 0 && (window > 0 ? client.outstanding < window : !oneInFlight && i == turn);
          if (!may) break;
          int64_t stamp = nowNs();
          appendFrame(client.out, MESSAGE, clients_[(i + 1) % CLIENTS].id, client.id,
                      reinterpret_cast<const char*>(&stamp), sizeof stamp);
          ++client.outstanding;
          --client.remaining;
          if (window == 0) {
            oneInFlight = true;
            turn = (turn + 1) % CLIENTS;
          }
        }
        if (!client.out.empty() && !sendWaiting(client.socket, client.out, client.sent)) return -1;
      }
      for (int i = 0; i < CLIENTS; ++i) {
        fds[i] = {clients_[i].socket, static_cast<short>(POLLIN | (clients_[i].out.empty() ? 0 : POLLOUT)), 0};
      }
      if (poll(fds.data(), fds.size(), STALL_LIMIT_MS) <= 0) return -1;
      for (int i = 0; i < CLIENTS; ++i) {
        Client& client = clients_[i];
        if (!(fds[i].revents & POLLIN)) continue;
        if (!receiveWaiting(client.socket, client.in)) return -1;
        std::size_t at = 0;
        while (client.in.size() - at >= HEADER) {
          const char* header = client.in.data() + at;
          const int length = wordAt(header + 1);
          if (client.in.size() - at < static_cast<std::size_t>(HEADER + length)) break;
          if (header[0] == static_cast<char>(MESSAGE) && length == 8) {
            int64_t stamp;
            std::memcpy(&stamp, header + HEADER, sizeof stamp);
            latencies.push_back(static_cast<double>(nowNs() - stamp) / 1e6);
            ++delivered;
            int sender = indexOfId[wordAt(header + 5)];
            if (sender >= 0) --clients_[sender].outstanding;
            oneInFlight = false;
          }
          at += static_cast<std::size_t>(HEADER + length);
        }
        client.in.erase(0, at);
      }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  std::vector<Client> clients_;
  bool ready_ = false;
};

double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

void runExchange(benchmark::State& state, int port, int window, int perClient) {
  Clients clients(port);
  if (!clients.ready()) {
    state.SkipWithError("the clients could not join");
    return;
  }
  std::vector<double> latencies;
  double seconds = 0;
  for (auto _ : state) {
    double took = clients.exchange(window, perClient, latencies);
    if (took < 0) {
      state.SkipWithError("the relay stalled or failed");
      return;
    }
    seconds += took;
    state.SetIterationTime(took);
  }
  state.counters["relayed_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["clients"] = CLIENTS;
}

// Messages each client sends per run: enough for the runtime's relay to take a few tenths of
// a second at each window.
int perClientFor(int window) { return window == 0 ? 1 : window == 1 ? 40 : window == 4 ? 80 : 200; }

void relayVantrel(benchmark::State& state, int window) {
  vantrel::NetGame host;
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // A free port: the OS picks one for a socket that is closed again before the game hosts.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  const int port = ntohs(address.sin_port);
  if (!host.host(port)) {
    state.SkipWithError("the game could not be hosted");
  } else {
    runExchange(state, port, window, perClientFor(window));
  }
  host.end();
}

void relayPlain(benchmark::State& state, int window) {
  PlainRelay relay;
  if (relay.port() == 0) {
    state.SkipWithError("the plain relay could not listen");
    return;
  }
  runExchange(state, relay.port(), window, perClientFor(window));
}

void registerPair(const char* name, int window) {
  std::string base = name;
  benchmark::RegisterBenchmark((base + "/vantrel").c_str(), relayVantrel, window)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((base + "/plain").c_str(), relayPlain, window)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerPair("relay_window_1", 1);
  registerPair("relay_window_4", 4);
  registerPair("relay_window_16", 16);
  registerPair("relay_one_at_a_time", 0);
  return vantrel::bench::runWithRatios(argc, argv);
}
