// Network games on loopback: a host and clients in one process (each NetGame has its own
// thread and connection), players, messages, requests, departures, and peers that break the
// protocol on purpose.
#include "net/net_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/sockets.h"
#include "tests/net/net_test_support.h"

namespace vantrel {
namespace {

using test::RawPeer;
using test::freeTcpPort;
using test::waitFor;

// How long a command may take once the server is lost, and how long a command may wait for
// the game's lock while hostile peers run; without the bounds both were seconds.
constexpr auto COMMAND_AFTER_LOSS_LIMIT = std::chrono::milliseconds(250);
constexpr auto LOCK_WAIT_LIMIT = std::chrono::milliseconds(250);

std::string text(const StringValue& value) { return std::string(value.text(), value.length); }

// The next message for a local player within a bounded wait.
std::string awaitMessage(NetGame& game, int id) {
  std::string message;
  waitFor([&] { return !(message = text(game.getMessage(id))).empty(); });
  return message;
}

// Every departure the host reports, until it reports none.
std::vector<int> drainLeft(NetGame& host) {
  std::vector<int> ids;
  while (int id = host.nextLeftPlayer()) ids.push_back(id);
  return ids;
}

bool departed(NetGame& host, int id, std::vector<int>& seen) {
  for (int next : drainLeft(host)) seen.push_back(next);
  return std::count(seen.begin(), seen.end(), id) > 0;
}

class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initNetwork();
    port = freeTcpPort();
    ASSERT_EQ(host.host(port), 1) << socketErrorText().text();
  }
  void TearDown() override {
    clients.clear();
    host.end();
    shutdownNetwork();
  }
  NetGame& addClient() {
    clients.push_back(std::make_unique<NetGame>());
    EXPECT_EQ(clients.back()->join("127.0.0.1", port), 1);
    return *clients.back();
  }

  int port = 0;
  NetGame host;
  std::vector<std::unique_ptr<NetGame>> clients;
};

TEST_F(NetGameTest, TheHostsFirstPlayerIs101UntilAQueryTookAnId) {
  EXPECT_EQ(host.createPlayer("first"), 101);
  EXPECT_EQ(host.playerCount(), 1) << "the query player is not counted";

  NetGame other;
  int otherPort = freeTcpPort();
  ASSERT_EQ(other.host(otherPort), 1);
  EXPECT_EQ(other.playerCount(), 0);
  EXPECT_EQ(other.createPlayer("first"), 102) << "the query player took 101";
}

TEST_F(NetGameTest, RequestsListVisiblePlayersInJoinOrder) {
  int ann = host.createPlayer("Ann");
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  int nameless = client.createPlayer("");
  ASSERT_TRUE(ann && bob && nameless);
  EXPECT_GT(bob, ann);

  for (NetGame* asker : {&host, &client}) {
    EXPECT_EQ(asker->playerCount(), 3) << "query players are hidden";
    EXPECT_EQ(asker->playerIdByIndex(0), ann);
    EXPECT_EQ(asker->playerIdByIndex(1), bob);
    EXPECT_EQ(asker->playerIdByIndex(2), nameless);
    EXPECT_EQ(asker->playerIdByIndex(3), 0);
    EXPECT_EQ(asker->playerIdByIndex(-1), 0);
    EXPECT_EQ(text(asker->playerName(bob)), "Bob");
    EXPECT_EQ(text(asker->playerName(nameless)), "NO_DATA") << "an empty name";
    EXPECT_EQ(text(asker->playerName(4321)), "NO_DATA") << "no such player";
  }
}

TEST_F(NetGameTest, MessagesReachTheirPlayersAndBroadcastsEveryoneButTheSender) {
  int ann = host.createPlayer("Ann");
  NetGame& first = addClient();
  NetGame& second = addClient();
  int bob = first.createPlayer("Bob");
  int cid = second.createPlayer("Cid");
  int dan = second.createPlayer("Dan");

  ASSERT_EQ(first.sendMessage(bob, 0, "to all"), 1);
  EXPECT_EQ(awaitMessage(host, ann), "to all");
  EXPECT_EQ(host.lastMessageSender(), bob);
  EXPECT_EQ(awaitMessage(second, cid), "to all");
  EXPECT_EQ(awaitMessage(second, dan), "to all") << "each player gets its own copy";
  EXPECT_EQ(second.lastMessageSender(), bob);
  // Anything sent later arrives later: if the sender had got a copy, it would come first.
  ASSERT_EQ(host.sendMessage(ann, bob, "direct"), 1);
  EXPECT_EQ(awaitMessage(first, bob), "direct") << "the sender gets no copy of its broadcast";
  EXPECT_EQ(first.lastMessageSender(), ann);

  ASSERT_EQ(second.sendMessage(cid, ann, std::string(2000, 'x').c_str()), 1);
  EXPECT_EQ(awaitMessage(host, ann), std::string(1024, 'x')) << "texts are cut to 1024 bytes";
  ASSERT_EQ(host.sendMessage(ann, dan, "one\0two"), 1);
  ASSERT_EQ(host.sendMessage(ann, cid, "last"), 1);
  EXPECT_EQ(awaitMessage(second, cid), "last");
  EXPECT_EQ(awaitMessage(second, dan), "one");
  EXPECT_EQ(text(second.getMessage(dan)), "") << "nothing else was queued";
  EXPECT_EQ(text(second.getMessage(bob)), "") << "not a player of this program";
}

TEST_F(NetGameTest, ClosedJoinsMakeNewPlayersTimeOut) {
  NetGame& client = addClient();
  ASSERT_NE(client.createPlayer("early"), 0);
  host.setAcceptPlayers(0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.createPlayer("late"), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GT(waited, std::chrono::milliseconds(4000)) << "the answer was awaited about 5 seconds";
  EXPECT_LT(waited, std::chrono::milliseconds(9000));

  NetGame newcomer;
  EXPECT_EQ(newcomer.join("127.0.0.1", port), 0) << "a new connection is not accepted";

  host.setAcceptPlayers(1);
  EXPECT_NE(client.createPlayer("again"), 0);
  EXPECT_EQ(client.playerCount(), 2);
}

TEST_F(NetGameTest, DeparturesAreReportedOnce) {
  int ann = host.createPlayer("Ann");
  NetGame& leaver = addClient();
  int bob = leaver.createPlayer("Bob");
  int cid = leaver.createPlayer("Cid");
  ASSERT_TRUE(bob && cid);
  EXPECT_EQ(host.nextLeftPlayer(), 0);

  leaver.removePlayer(bob);
  leaver.removePlayer(0);
  std::vector<int> seen;
  ASSERT_TRUE(waitFor([&] { return departed(host, bob, seen); }));
  EXPECT_EQ(host.playerCount(), 2);

  leaver.end();  // the connection closes: every player left on it departs
  ASSERT_TRUE(waitFor([&] { return departed(host, cid, seen); }));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), bob), 1) << "a leave is reported once";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), cid), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), ann), 0);
  EXPECT_EQ(host.nextLeftPlayer(), 0);
  EXPECT_EQ(host.playerCount(), 1);
}

// Each command a program can give after its server is gone fails at once, with the result of
// a request that got no answer.
void expectCommandsFailAtOnce(NetGame& client, int player) {
  struct Command {
    const char* name;
    std::function<bool()> failed;
  };
  const Command commands[] = {
      {"sendNetMessage", [&] { return client.sendMessage(player, 0, "after the loss") == 0; }},
      {"createNetPlayer", [&] { return client.createPlayer("after the loss") == 0; }},
      {"netPlayerCount", [&] { return client.playerCount() == 0; }},
      {"netPlayerIdByIndex", [&] { return client.playerIdByIndex(0) == 0; }},
      {"netPlayerName", [&] { return text(client.playerName(player)).empty(); }},
      {"removeNetPlayer", [&] {
         client.removePlayer(player);
         return true;
       }},
  };
  for (const Command& command : commands) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(command.failed()) << command.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, COMMAND_AFTER_LOSS_LIMIT) << command.name;
  }
}

TEST_F(NetGameTest, AClientSeesTheHostGoAwayAndItsCommandsFailAtOnce) {
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  ASSERT_NE(bob, 0);
  host.end();
  // The request waits only until the network thread has seen the connection close.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.playerCount(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  expectCommandsFailAtOnce(client, bob);
}

// Reads and writes whole packets on an accepted connection.
struct RawConnection {
  explicit RawConnection(int socket) : socket(socket) {}
  bool read(NetPacket& packet) {
    bool got = false;
    waitFor([&] {
      int count = receiveSome(socket, reader.space(), reader.wanted());
      if (count == SOCKET_NOTHING_YET) return false;
      got = count > 0 && reader.received(count, packet) == PacketReader::Result::Packet;
      return got || count <= 0;
    });
    return got;
  }
  void send(const NetPacket& packet) {
    std::string bytes = encodePacket(packet);
    sendAll(socket, bytes.data(), static_cast<int>(bytes.size()));
  }
  int socket;
  PacketReader reader;
};

// A server that answers the joining handshake, then stops reading until it is told to drain
// the connection; it keeps every byte it got after the handshake.
class StalledServer {
 public:
  StalledServer() : listener_(tcpListen(0)), thread_([this] { run(); }) {}
  ~StalledServer() {
    drain_ = true;
    thread_.join();
    closeSocket(listener_);
  }
  int port() const { return remotePort(listener_); }
  // Reads everything up to the close of the connection.
  const std::string& drainUntilClosed() {
    drain_ = true;
    thread_.join();
    thread_ = std::thread([] {});
    return received_;
  }

 private:
  void run() {
    int ip;
    int connection = -1;
    if (!waitFor([&] { return (connection = tcpAccept(listener_, ip)) >= 0; })) return;
    RawConnection peer(connection);
    NetPacket packet;
    // The query player's join, then the check request.
    if (peer.read(packet) && packet.type == PACKET_JOIN) peer.send(NetPacket{PACKET_ID_ASSIGNED, 101, 0, ""});
    if (peer.read(packet) && packet.type == PACKET_CHECK) peer.send(NetPacket{PACKET_CHECK, 101, 0, wordPayload(1)});
    waitFor([&] { return drain_.load(); }, 60000);
    char bytes[4096];
    waitFor([&] {
      int count = receiveSome(connection, bytes, sizeof bytes);
      if (count > 0) received_.append(bytes, static_cast<std::size_t>(count));
      return count == SOCKET_CLOSED || count == SOCKET_FAILED;
    });
    closeSocket(connection);
  }

  int listener_;
  std::atomic<bool> drain_{false};
  std::string received_;
  std::thread thread_;
};

// A send that gives up loses the server: nothing more goes on the stream, whose last packet may
// be cut, and every later command fails at once instead of waiting for its own time limit.
TEST(NetGameClient, ASendThatGivesUpLosesTheServerForGood) {
  initNetwork();
  {
    StalledServer server;
    NetGame client;
    ASSERT_EQ(client.join("127.0.0.1", server.port()), 1);
    const std::string kilobyte(1024, 'k');
    int sent = 0;
    auto start = std::chrono::steady_clock::now();
    // The server reads nothing: once the socket buffers are full a send waits for its limit.
    while (sent < 100000 && client.sendMessage(101, 0, kilobyte.c_str()) == 1) ++sent;
    auto filled = std::chrono::steady_clock::now() - start;
    ASSERT_LT(sent, 100000) << "the sends never gave up";
    EXPECT_GT(sent, 0);
    EXPECT_LT(filled, std::chrono::seconds(30));
    expectCommandsFailAtOnce(client, 101);

    client.end();
    const std::string& received = server.drainUntilClosed();
    const std::size_t packetSize = NET_HEADER_SIZE + kilobyte.size();
    EXPECT_GE(received.size(), static_cast<std::size_t>(sent) * packetSize);
    EXPECT_LT(received.size(), static_cast<std::size_t>(sent + 1) * packetSize)
        << "at most the cut packet follows the ones that went out";
    EXPECT_EQ(received.find("after the loss"), std::string::npos);
  }
  shutdownNetwork();
}

// A server that accepted the connection but takes no more players answers no join, yet still
// answers requests: the program joins once its query player has timed out, and asks from id 0.
TEST(NetGameClient, JoinsAServerThatAnswersRequestsButNoJoins) {
  initNetwork();
  {
    int listener = tcpListen(0);
    std::vector<NetPacket> seen;
    std::thread server([&] {
      int ip;
      int connection = -1;
      if (!waitFor([&] { return (connection = tcpAccept(listener, ip)) >= 0; })) return;
      RawConnection peer(connection);
      NetPacket packet;
      while (peer.read(packet)) {
        seen.push_back(packet);
        if (packet.type == PACKET_CHECK) peer.send(NetPacket{PACKET_CHECK, packet.from, NET_SERVER, wordPayload(1)});
      }
      closeSocket(connection);
    });
    NetGame client;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.join("127.0.0.1", remotePort(listener)), 1);
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000))
        << "the query player's join was awaited first";
    client.end();
    server.join();
    closeSocket(listener);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, PACKET_JOIN);
    EXPECT_EQ(seen[1].type, PACKET_CHECK);
    EXPECT_EQ(seen[1].from, NET_SERVER) << "no query player: the request comes from id 0";
  }
  shutdownNetwork();
}

// Peers that break the protocol: each is dropped, its player reported as departed, and the
// game goes on for everyone else.
TEST_F(NetGameTest, HostilePeersAreDroppedAndTheGameGoesOn) {
  int ann = host.createPlayer("Ann");
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  ASSERT_TRUE(ann && bob);

  struct Attack {
    const char* name;
    std::string bytes;
    bool closeAfterwards;
  };
  const std::string header = std::string("\x03\xFF\x0F\x00\x00", 5);  // a message of 4095 bytes
  const Attack attacks[] = {
      {"a length above 1024", header + "\x00\x00" + std::string(64, 'x'), false},
      {"a join too short for its fields", encodePacket(NetPacket{PACKET_JOIN, 0, 0, std::string(135, 'j')}), false},
      {"a request too short for its word", encodePacket(NetPacket{PACKET_NAME_BY_ID, 0, 0, "a"}), false},
      {"a close in the middle of a packet", std::string("\x03\x10\x00", 3), true},
  };
  std::vector<int> seen;
  for (const Attack& attack : attacks) {
    RawPeer peer(port);
    ASSERT_TRUE(peer.connected()) << attack.name;
    int id = peer.join("raw");
    ASSERT_NE(id, 0) << attack.name;
    ASSERT_TRUE(peer.sendBytes(attack.bytes)) << attack.name;
    if (attack.closeAfterwards) {
      peer.close();
    } else {
      EXPECT_TRUE(peer.closedByRelay()) << attack.name << ": the relay drops the connection";
    }
    EXPECT_TRUE(waitFor([&] { return departed(host, id, seen); })) << attack.name << ": reported as departed";
    ASSERT_EQ(host.sendMessage(ann, bob, attack.name), 1);
    EXPECT_EQ(awaitMessage(client, bob), attack.name) << "the game goes on";
  }
  EXPECT_EQ(host.playerCount(), 2);
  EXPECT_EQ(client.playerCount(), 2);
}

// A peer that sends a type the relay does not serve, or a name that fills its 128 bytes, stays
// in the game.
TEST_F(NetGameTest, UnservedTypesAndFullNamesKeepTheConnection) {
  RawPeer peer(port);
  ASSERT_TRUE(peer.sendPacket(77, NET_SERVER, 0, "?"));
  ASSERT_TRUE(peer.sendPacket(PACKET_ID_ASSIGNED, NET_SERVER, 0, ""));
  int id = peer.join(std::string(128, 'n').c_str());
  ASSERT_NE(id, 0);
  ASSERT_TRUE(peer.sendBytes(encodePacket(NetPacket{PACKET_JOIN, NET_SERVER, 0,
                                                    joinPayload(false, false, "").substr(0, 8) + std::string(128, 'f')})));
  NetPacket answer;
  ASSERT_TRUE(peer.readPacket(answer));
  ASSERT_EQ(answer.type, PACKET_ID_ASSIGNED);
  EXPECT_EQ(text(host.playerName(answer.to)), std::string(128, 'f'));
  EXPECT_EQ(text(host.playerName(id)), std::string(127, 'n')) << "a name written by this side is cut to 127";
  EXPECT_EQ(host.playerCount(), 2);
}

TEST_F(NetGameTest, ForgedSendersChangeNothing) {
  int ann = host.createPlayer("Ann");
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  RawPeer mallory(port);
  int eve = mallory.join("Eve");
  ASSERT_TRUE(ann && bob && eve);
  ASSERT_TRUE(mallory.sendPacket(PACKET_LEAVE, 0, static_cast<uint16_t>(ann), ""));
  ASSERT_TRUE(mallory.sendPacket(PACKET_MESSAGE, static_cast<uint16_t>(bob), static_cast<uint16_t>(ann), "forged"));
  ASSERT_TRUE(mallory.sendPacket(PACKET_MESSAGE, static_cast<uint16_t>(bob), static_cast<uint16_t>(eve), "honest"));
  EXPECT_EQ(awaitMessage(client, bob), "honest") << "the forged message was not forwarded";
  EXPECT_EQ(client.lastMessageSender(), eve);
  EXPECT_EQ(host.playerCount(), 3) << "nobody was removed by the forged leave";
  EXPECT_EQ(host.nextLeftPlayer(), 0);
}

// A peer that stops in the middle of a packet, and connections that never join, are dropped
// after a few seconds; meanwhile everyone else is served. The host's own connection may stay
// without players as long as it likes.
TEST_F(NetGameTest, StalledAndSilentPeersAreDroppedAfterAWhile) {
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  RawPeer staller(port);
  int id = staller.join("slow");
  ASSERT_TRUE(bob && id);
  // Silent connections fill the table: the host's own, the client's and the staller's hold
  // three of its 128 entries.
  std::vector<std::unique_ptr<RawPeer>> silent;
  for (int i = 0; i < 125; ++i) {
    silent.push_back(std::make_unique<RawPeer>(port));
    ASSERT_TRUE(silent.back()->connected()) << i;
    // The relay accepts the waiting connections before it answers a request, so the listen
    // backlog never overflows (an overflow costs a second of SYN retries).
    if (i % 10 == 9) client.playerCount();
  }
  RawPeer latecomer(port);
  EXPECT_TRUE(latecomer.closedByRelay()) << "the table is full";
  ASSERT_TRUE(staller.sendBytes(std::string("\x03\x05", 2)));

  ASSERT_EQ(client.sendMessage(bob, bob, "meanwhile"), 1);
  EXPECT_EQ(awaitMessage(client, bob), "meanwhile");
  EXPECT_TRUE(staller.closedByRelay(15000)) << "the stalled peer is dropped after a while";
  for (auto& peer : silent) EXPECT_TRUE(peer->closedByRelay(15000)) << "a peer that never joined";
  std::vector<int> seen;
  EXPECT_TRUE(waitFor([&] { return departed(host, id, seen); }));

  NetGame& newcomer = addClient();
  EXPECT_NE(newcomer.createPlayer("room again"), 0);
  EXPECT_NE(host.createPlayer("Ann"), 0) << "the host's own connection was kept";
  EXPECT_EQ(client.playerCount(), 3);
}

// A player that broadcasts makes the relay send a copy to every other player. A peer that
// holds many players and reads slowly or not at all is dropped once its copies pass the bound
// of an outbox, before the host holds more than that for it.
TEST_F(NetGameTest, RelayedCopiesStayWithinTheOutboxBound) {
  int ann = host.createPlayer("Ann");
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  ASSERT_TRUE(ann && bob);
  const std::string kilobyte(1024, 'b');
  const int hogPlayers = NET_PLAYERS_PER_CONNECTION;
  // The reading peer first: the peak then shows each case's own figure in turn.
  for (bool reads : {true, false}) {
    SCOPED_TRACE(reads ? "a peer that reads" : "a peer that does not read");
    RawPeer hog(port);
    std::vector<int> ids = hog.joinMany(hogPlayers);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(hogPlayers));
    // One player past the limit: its join goes unanswered, so the answer to the request sent
    // after it comes first.
    ASSERT_TRUE(hog.sendPacket(PACKET_JOIN, NET_SERVER, 0, joinPayload(false, false, "one too many")));
    ASSERT_TRUE(hog.sendPacket(PACKET_CHECK, NET_SERVER, static_cast<uint16_t>(ids[0]), ""));
    NetPacket answer;
    ASSERT_TRUE(hog.readPacket(answer));
    EXPECT_EQ(answer.type, PACKET_CHECK) << "the join past the limit was answered";
    std::vector<int> seen;
    if (reads) {
      // 50 broadcasts of 1 KB come back 63 times each; the peer reads all it can.
      int copies = 0;
      for (int i = 0; i < 50 && copies >= 0; ++i) {
        if (!hog.sendPacket(PACKET_MESSAGE, NET_EVERYONE, static_cast<uint16_t>(ids[0]), kilobyte)) break;
        int got = hog.drain();
        copies = got < 0 ? -1 : copies + got;
      }
      EXPECT_TRUE(waitFor([&] {
        int got = copies < 0 ? -1 : hog.drain();
        copies = got < 0 ? -1 : copies + got;
        return copies < 0 || copies >= 50 * (hogPlayers - 1);
      })) << "every copy arrived, or the peer was dropped";
    } else {
      // Broadcasts until the relay has dropped the peer (65 MB of copies if it never did).
      for (int i = 0; i < 1000; ++i) {
        if (!hog.sendPacket(PACKET_MESSAGE, NET_EVERYONE, static_cast<uint16_t>(ids[0]), kilobyte)) break;
      }
      EXPECT_TRUE(hog.closedByRelay());
      // The reading peer's players depart too, once it has closed.
      EXPECT_TRUE(waitFor([&] {
        for (int left : drainLeft(host)) seen.push_back(left);
        std::sort(seen.begin(), seen.end());
        return std::includes(seen.begin(), seen.end(), ids.begin(), ids.end());
      })) << "each of its players is reported as departed";
    }
    // The host's and the client's connections read their copies at once.
    EXPECT_LE(host.peakQueuedBytes(), NET_LARGEST_OUTBOX + NET_OUTBOX_COMPACTION + 2 * 1000 * (NET_HEADER_SIZE + 1024));
    ASSERT_EQ(host.sendMessage(ann, bob, "still here"), 1);
    std::string last;
    EXPECT_TRUE(waitFor([&] { return (last = text(client.getMessage(bob))) == "still here"; })) << "the game goes on";
  }
}

// Measures on its own thread, while it runs, how long a command of the game waits for the
// game's lock (a message for a player the program does not have takes it and nothing else).
class LockProbe {
 public:
  explicit LockProbe(NetGame& game)
      : thread_([this, &game] {
          while (!stop_) {
            auto start = std::chrono::steady_clock::now();
            game.getMessage(NET_HIGHEST_ID);
            longest_ = std::max(longest_, std::chrono::steady_clock::now() - start);
            threadSleep(1);
          }
        }) {}
  ~LockProbe() { stop(); }
  std::chrono::steady_clock::duration stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::duration longest_{};
  std::thread thread_;
};

// Many connections, each with as many players as it may hold, broadcast without reading and
// then close at once. The commands of the game never wait long for its lock, what the host
// holds for the peers stays within their outbox bounds, and every player departs.
TEST_F(NetGameTest, ManyHostilePlayersNeverHoldTheGameLockLong) {
  int ann = host.createPlayer("Ann");
  ASSERT_NE(ann, 0);
  const int hogCount = 32;
  std::vector<std::unique_ptr<RawPeer>> hogs;
  std::vector<int> ids;
  for (int i = 0; i < hogCount; ++i) {
    hogs.push_back(std::make_unique<RawPeer>(port));
    std::vector<int> joined = hogs.back()->joinMany(NET_PLAYERS_PER_CONNECTION);
    ASSERT_EQ(joined.size(), static_cast<std::size_t>(NET_PLAYERS_PER_CONNECTION)) << i;
    ids.insert(ids.end(), joined.begin(), joined.end());
  }
  EXPECT_EQ(host.playerCount(), 1 + static_cast<int>(ids.size()));

  LockProbe probe(host);
  const std::string kilobyte(1024, 'h');
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < hogCount; ++i) {
      // Each broadcast is copied for every other of the 2049 players; a hog that was dropped
      // already cannot send any more.
      hogs[static_cast<std::size_t>(i)]->sendPacket(
          PACKET_MESSAGE, NET_EVERYONE, static_cast<uint16_t>(ids[static_cast<std::size_t>(i * NET_PLAYERS_PER_CONNECTION)]),
          kilobyte);
    }
  }
  hogs.clear();
  std::vector<int> seen;
  EXPECT_TRUE(waitFor([&] {
    for (int id : drainLeft(host)) seen.push_back(id);
    return seen.size() >= ids.size();
  })) << "every player departs";
  auto longest = probe.stop();
  EXPECT_LT(longest, LOCK_WAIT_LIMIT) << std::chrono::duration<double, std::milli>(longest).count() << " ms";
  EXPECT_LE(host.peakQueuedBytes(), (hogCount + 1) * (NET_LARGEST_OUTBOX + NET_OUTBOX_COMPACTION));
  EXPECT_EQ(host.playerCount(), 1);
  NetGame& client = addClient();
  int bob = client.createPlayer("Bob");
  ASSERT_EQ(client.sendMessage(bob, ann, "after the storm"), 1);
  // Ann's inbox holds the broadcasts that reached her before it.
  EXPECT_TRUE(waitFor([&] { return text(host.getMessage(ann)) == "after the storm"; }));
}

TEST_F(NetGameTest, AFloodOfConnectionsPastTheTableIsTurnedAway) {
  int ann = host.createPlayer("Ann");
  ASSERT_NE(ann, 0);
  // Each peer registers a player before the next connects. The host's own connection holds
  // one of the 128 entries; every connection past the table is closed at once.
  const int floodSize = 160;
  std::vector<std::unique_ptr<RawPeer>> flood;
  std::vector<int> ids;
  int turnedAway = 0;
  for (int i = 0; i < floodSize; ++i) {
    flood.push_back(std::make_unique<RawPeer>(port));
    ASSERT_TRUE(flood.back()->connected()) << i << ": " << socketErrorText().text();
    if (int id = flood.back()->join("flood")) {
      ids.push_back(id);
    } else {
      EXPECT_TRUE(flood.back()->closedByRelay()) << i;
      ++turnedAway;
    }
  }
  EXPECT_EQ(ids.size(), 127u);
  EXPECT_EQ(turnedAway, floodSize - 127);
  EXPECT_EQ(host.playerCount(), 128);
  flood.clear();
  std::vector<int> seen;
  EXPECT_TRUE(waitFor([&] {
    for (int id : drainLeft(host)) seen.push_back(id);
    return seen.size() >= ids.size();
  })) << "every flood player departs";
  NetGame& client = addClient();
  EXPECT_NE(client.createPlayer("after the flood"), 0) << "room again once the flood left";
  EXPECT_EQ(client.playerCount(), 2);
}

TEST(NetGameClient, AServerThatBreaksTheProtocolEndsTheGameWithoutHarm) {
  initNetwork();
  int listener = tcpListen(0);
  // A fake server that answers the first join with a header claiming 60000 bytes.
  std::thread server([listener] {
    int ip;
    int connection = -1;
    if (!waitFor([&] { return (connection = tcpAccept(listener, ip)) >= 0; })) return;
    StringValue request;
    waitFor([&] { return socketReceive(connection, request, 2000) > 0; });
    std::string bad("\x02\x60\xEA\x65\x00\x00\x00", 7);
    sendAll(connection, bad.data(), 7);
    StringValue rest;
    waitFor([&] { return socketReceive(connection, rest, 2000) == SOCKET_CLOSED; });
    closeSocket(connection);
  });
  NetGame client;
  EXPECT_EQ(client.join("127.0.0.1", remotePort(listener)), 0) << "no valid answer came";
  client.end();
  server.join();
  closeSocket(listener);
  EXPECT_EQ(client.join("127.0.0.1", freeTcpPort()), 0) << "nothing listens there";
  shutdownNetwork();
}

TEST(NetGameObject, CommandsWorkOnTheRuntimeObjectAndClosingSendsLeaves) {
  initNetwork();
  EXPECT_EQ(netGame(), nullptr);
  EXPECT_EQ(hostNetGame(1), 0) << "no object yet";
  NetGame host;
  int port = freeTcpPort();
  ASSERT_EQ(host.host(port), 1);
  int ann = host.createPlayer("Ann");

  createNetGame();
  ASSERT_NE(netGame(), nullptr);
  ASSERT_EQ(joinNetGame("127.0.0.1", port), 1);
  int bob = createNetPlayer("Bob");
  ASSERT_NE(bob, 0);
  EXPECT_EQ(netPlayerCount(), 2);
  EXPECT_EQ(netPlayerIdByIndex(1), bob);
  EXPECT_EQ(text(netPlayerName(ann)), "Ann");
  ASSERT_EQ(sendNetMessage(bob, ann, "hi host"), 1);
  EXPECT_EQ(awaitMessage(host, ann), "hi host");
  ASSERT_EQ(host.sendMessage(ann, bob, "hi Bob"), 1);
  std::string got;
  waitFor([&] { return !(got = text(getNetMessage(bob))).empty(); });
  EXPECT_EQ(got, "hi Bob");
  EXPECT_EQ(lastMessageSender(), ann);

  closeNetGame();
  EXPECT_EQ(netGame(), nullptr);
  std::vector<int> seen;
  EXPECT_TRUE(waitFor([&] { return departed(host, bob, seen); }));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), bob), 1);
  host.end();
  shutdownNetwork();
}

}  // namespace
}  // namespace vantrel
