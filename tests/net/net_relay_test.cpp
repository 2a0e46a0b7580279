// The packet reader and the relay without sockets: framing in any split, malformed input,
// players and their ids, what the relay answers and forwards.
#include "net/net_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vantrel {
namespace {

NetPacket packet(uint8_t type, uint16_t to, uint16_t from, std::string payload = std::string()) {
  NetPacket result;
  result.type = type;
  result.to = to;
  result.from = from;
  result.payload = std::move(payload);
  return result;
}

// A packet the relay sent to one connection.
struct RelayedPacket {
  int socket;
  NetPacket packet;
};

// Collects what the relay sends.
class CollectedOutput : public RelayOutput {
 public:
  void send(int socket, const NetPacket& packet) override { packets.push_back({socket, packet}); }
  // send records the packet unchanged, while forward records a copy with its to field replaced by
  // the recipient id, so a test can see how each copy of a broadcast is addressed.
  void forward(int socket, const NetPacket& packet, uint16_t to) override {
    packets.push_back({socket, packet});
    packets.back().packet.to = to;
  }
  std::size_t size() const { return packets.size(); }
  bool empty() const { return packets.empty(); }
  void clear() { packets.clear(); }
  const RelayedPacket& operator[](std::size_t i) const { return packets[i]; }
  std::vector<RelayedPacket>::const_iterator begin() const { return packets.begin(); }
  std::vector<RelayedPacket>::const_iterator end() const { return packets.end(); }

  // Entries are kept in the order the relay called send and forward, which lets tests check
  // delivery order by index, for example socket 11 before socket 12 in the broadcast test.
  std::vector<RelayedPacket> packets;
};

// Feeds bytes to a reader in pieces of step bytes (never more than it wants).
std::vector<NetPacket> readAll(const std::string& bytes, int step, bool& malformed) {
  PacketReader reader;
  std::vector<NetPacket> packets;
  malformed = false;
  std::size_t at = 0;
  while (at < bytes.size() && !malformed) {
    // count is the smallest of step, what the reader still wants and what is left, so one copy
    // never runs past the current packet even when step is 1000 or 5000.
    int count = std::min<int>({step, reader.wanted(), static_cast<int>(bytes.size() - at)});
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count),
              reader.space());
    at += static_cast<std::size_t>(count);
    NetPacket next;
    // A Malformed result sets the flag, and the while condition then stops feeding, so nothing
    // after the first bad header is read.
    switch (reader.received(count, next)) {
      case PacketReader::Result::Packet: packets.push_back(next); break;
      case PacketReader::Result::Malformed: malformed = true; break;
      case PacketReader::Result::NeedMore: break;
    }
  }
  return packets;
}

TEST(PacketReader, AssemblesPacketsFromPiecesOfAnySize) {
  // The first payload is built with an explicit length so its embedded zero byte survives; the
  // third payload sits exactly at the 1024-byte limit.
  std::string stream = encodePacket(packet(PACKET_MESSAGE, 0xFFFF, 101, std::string("hi\0there", 8))) +
                       encodePacket(packet(PACKET_CHECK, 0, 102)) +
                       encodePacket(packet(PACKET_MESSAGE, 300, 101, std::string(1024, 'm')));
  // The first seven bytes are the header: type, a 16-bit length of 8, to as 0xFFFF, then from 101
  // (0x65), with each 16-bit field low byte first.
  EXPECT_EQ(stream.substr(0, 7), std::string("\x03\x08\x00\xff\xff\x65\x00", 7)) << "little-endian header";
  // Steps 1, 2, 6, 7 and 8 land on or near the 7-byte header boundary; 1000 and 5000 are larger
  // than a packet, so wanted() is what limits them.
  for (int step : {1, 2, 6, 7, 8, 1000, 5000}) {
    bool malformed;
    std::vector<NetPacket> packets = readAll(stream, step, malformed);
    EXPECT_FALSE(malformed) << step;
    ASSERT_EQ(packets.size(), 3u) << step;
    EXPECT_EQ(packets[0].to, 0xFFFF);
    EXPECT_EQ(packets[0].from, 101);
    EXPECT_EQ(packets[0].payload, std::string("hi\0there", 8));
    EXPECT_EQ(packets[1].type, PACKET_CHECK);
    EXPECT_TRUE(packets[1].payload.empty());
    EXPECT_EQ(packets[2].to, 300);
    EXPECT_EQ(packets[2].payload.size(), 1024u);
  }
}

TEST(PacketReader, ALengthAbove1024IsMalformedAndEndsTheStream) {
  // The length bytes 0x01 0x04, read low byte first, give 0x0401 = 1025, which is one past the
  // 1024 limit.
  std::string header("\x03\x01\x04\x00\x00\x00\x00", 7);  // length 1025
  bool malformed;
  // Even though 1025 payload bytes follow, readAll stops at the header and returns no packet.
  EXPECT_TRUE(readAll(header + std::string(1025, 'x'), 3, malformed).empty());
  EXPECT_TRUE(malformed);
  PacketReader reader;
  NetPacket out;
  std::copy(header.begin(), header.end(), reader.space());
  EXPECT_EQ(reader.received(7, out), PacketReader::Result::Malformed);
  EXPECT_EQ(reader.wanted(), 0) << "a broken stream asks for nothing more";
  // The reader stays broken once it has failed, and any later received call still reports
  // Malformed.
  EXPECT_EQ(reader.received(1, out), PacketReader::Result::Malformed);
}

TEST(PacketReader, LongPayloadsAreCutWhenWritten) {
  // encodePacket cuts the payload to 1024 bytes, so 3000 bytes encode as the 7-byte header plus
  // 1024.
  EXPECT_EQ(encodePacket(packet(PACKET_MESSAGE, 1, 2, std::string(3000, 'a'))).size(), 7u + 1024u);
}

TEST(JoinPayload, HoldsTheFieldsAndAName) {
  std::string payload = joinPayload(true, false, "Alice");
  // 136 bytes are 8 bytes of fixed fields followed by the 128-byte name field.
  ASSERT_EQ(payload.size(), 136u);
  EXPECT_EQ(payload.substr(0, 8), std::string("\xff\xff\xff\xff\xfe\xff\x01\x00", 8));
  JoinRequest join;
  ASSERT_TRUE(parseJoinPayload(payload, join));
  EXPECT_TRUE(join.hidden);
  EXPECT_EQ(join.name, "Alice");
  // A 300-character name is cut to 127 characters plus a terminating zero so that it fits the
  // 128-byte field.
  EXPECT_EQ(joinPayload(false, true, std::string(300, 'n').c_str()).substr(8, 128), std::string(127, 'n') + '\0');

  // The name field is 128 bytes; a name that fills it has no room for a terminator.
  std::string unterminated = payload.substr(0, 8) + std::string(128, 'x');
  // The parse accepts a name with no terminator and takes all 128 bytes as the name.
  ASSERT_TRUE(parseJoinPayload(unterminated, join));
  EXPECT_EQ(join.name, std::string(128, 'x'));
  ASSERT_TRUE(parseJoinPayload(payload + "x", join)) << "bytes past the join's fields are not read";
  EXPECT_EQ(join.name, "Alice");
  // 135 bytes is one short of the 136 the join's fields need, so the parse fails.
  EXPECT_FALSE(parseJoinPayload(payload.substr(0, 135), join));
}

class RelayTest : public ::testing::Test {
 protected:
  // Joins a player on a connection and returns its id (0 when the relay gave none).
  int join(int socket, const char* name, bool hidden = false) {
    // Clearing first means index 0 can only be the reply to this join; the fourth handle argument
    // tells the relay that players are being accepted.
    out.clear();
    EXPECT_TRUE(relay.handle(socket, packet(PACKET_JOIN, 0, 0, joinPayload(hidden, false, name)), true, out, left));
    // The result is 0 unless exactly one ID_ASSIGNED reply came, and the new id travels in that
    // reply's to field.
    if (out.size() != 1 || out[0].packet.type != PACKET_ID_ASSIGNED) return 0;
    EXPECT_EQ(out[0].socket, socket);
    return out[0].packet.to;
  }
  // The one answer to a request from connection socket.
  NetPacket ask(int socket, uint8_t type, uint16_t from, std::string payload = std::string()) {
    out.clear();
    EXPECT_TRUE(relay.handle(socket, packet(type, 0, from, std::move(payload)), true, out, left));
    EXPECT_EQ(out.size(), 1u);
    if (out.empty()) return NetPacket();
    EXPECT_EQ(out[0].socket, socket);
    // A reply goes back to the asking connection, addressed to the asking player and sent from 0.
    EXPECT_EQ(out[0].packet.to, from);
    EXPECT_EQ(out[0].packet.from, 0);
    return out[0].packet;
  }
  uint16_t word(const NetPacket& reply) {
    // The value starts non-zero so that a readWord failure cannot pass for a genuine answer of 0.
    uint16_t value = 0xDEAD;
    EXPECT_TRUE(readWord(reply.payload, value));
    return value;
  }

  NetRelay relay;
  CollectedOutput out;
  // This collects the ids of players the relay removed, whether through a leave or a dropped
  // connection.
  std::vector<int> left;
};

TEST_F(RelayTest, PlayersGetRisingIdsAndRequestsSeeOnlyVisibleOnes) {
  int query = join(10, "query", true);
  // Ids start at 101 and rise with each join, whatever the connection; the hidden player takes an
  // id like any other.
  EXPECT_EQ(query, 101);
  EXPECT_EQ(join(10, "Ann"), 102);
  EXPECT_EQ(join(11, "Bob"), 103);
  EXPECT_EQ(join(11, ""), 104);
  // Four players joined and one of them is hidden, so the count is 3.
  EXPECT_EQ(word(ask(10, PACKET_PLAYER_COUNT, 101)), 3);
  // Indices run over visible players in join order: 0 gives 102, 2 gives 104, and 3 is past the
  // end, which gives 0.
  EXPECT_EQ(word(ask(10, PACKET_ID_BY_INDEX, 101, wordPayload(0))), 102);
  EXPECT_EQ(word(ask(10, PACKET_ID_BY_INDEX, 101, wordPayload(2))), 104);
  EXPECT_EQ(word(ask(10, PACKET_ID_BY_INDEX, 101, wordPayload(3))), 0);
  EXPECT_EQ(ask(10, PACKET_NAME_BY_ID, 101, wordPayload(103)).payload, "Bob");
  // An empty name is answered with the same NO_DATA text as an unknown id.
  EXPECT_EQ(ask(10, PACKET_NAME_BY_ID, 101, wordPayload(104)).payload, "NO_DATA") << "empty name";
  EXPECT_EQ(ask(10, PACKET_NAME_BY_ID, 101, wordPayload(999)).payload, "NO_DATA");
  EXPECT_EQ(word(ask(11, PACKET_CHECK, 103)), 1);
}

TEST_F(RelayTest, ClosedJoinsGoUnansweredAndIdsComeBackOnlyOnceTheRangeIsSpent) {
  EXPECT_EQ(join(10, "a"), 101);
  out.clear();
  // With joins closed, handle still returns true but sends nothing and spends no id, as the later
  // 102 shows.
  EXPECT_TRUE(relay.handle(10, packet(PACKET_JOIN, 0, 0, joinPayload(false, false, "b")), false, out, left));
  EXPECT_TRUE(out.empty()) << "no answer while players are not accepted";
  // A join addressed to 5 rather than to 0 is also left without an answer.
  EXPECT_TRUE(relay.handle(10, packet(PACKET_JOIN, 5, 0, joinPayload(false, false, "c")), true, out, left));
  EXPECT_TRUE(out.empty()) << "a join must go to the server";
  relay.dropConnections({10}, left);
  EXPECT_EQ(left, std::vector<int>{101});
  // 101 is free again, but the next id is still 102, because freed ids wait until the range is
  // used up.
  EXPECT_EQ(join(12, "d"), 102);
  // Spread over connections, as one connection holds at most NET_PLAYERS_PER_CONNECTION.
  for (int id = 103; id <= NET_HIGHEST_ID; ++id) ASSERT_EQ(join(100 + id / NET_PLAYERS_PER_CONNECTION, "x"), id);
  // Past the end of the range the ids of players that left come back, so joining and leaving
  // cannot lock new players out; with every id taken a join goes unanswered.
  EXPECT_EQ(join(5000, "past the range"), 101);
  EXPECT_EQ(join(5001, "every id taken"), 0);
  ASSERT_TRUE(relay.handle(100 + 2000 / NET_PLAYERS_PER_CONNECTION,
                           packet(PACKET_LEAVE, 0, static_cast<uint16_t>(2000)), true, out, left));
  // The leave is sent from the same connection the loop used for 2000, so the relay accepts it,
  // and 2000 is the id handed out next.
  EXPECT_EQ(join(5001, "after a leave"), 2000);
}

TEST_F(RelayTest, JoiningAndLeavingForeverNeverSpendsTheIds) {
  // Each round joins and leaves at once, so the next id keeps moving forward and wraps around the
  // whole range three times.
  for (int round = 0; round < 3 * (NET_HIGHEST_ID - NET_FIRST_ID + 1); ++round) {
    int id = join(10, "churn");
    ASSERT_NE(id, 0) << "round " << round;
    ASSERT_TRUE(relay.handle(10, packet(PACKET_LEAVE, 0, static_cast<uint16_t>(id)), true, out, left));
    out.clear();
  }
  EXPECT_EQ(join(11, "newcomer"), NET_FIRST_ID) << "three times round the range";
}

TEST_F(RelayTest, AConnectionHoldsALimitedNumberOfPlayers) {
  std::vector<int> ids;
  for (int i = 0; i < NET_PLAYERS_PER_CONNECTION; ++i) ids.push_back(join(10, "many"));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
  EXPECT_EQ(join(10, "one too many"), 0) << "the join goes unanswered";
  // A hidden player counts toward the connection's limit just like a visible one.
  EXPECT_EQ(join(10, "hidden ones count too", true), 0);
  int other = join(11, "another connection");
  EXPECT_NE(other, 0);
  // Removing one player from connection 10 frees one place for it.
  ASSERT_TRUE(relay.handle(10, packet(PACKET_LEAVE, 0, static_cast<uint16_t>(ids[5])), true, out, left));
  EXPECT_NE(join(10, "room again after a leave"), 0);

  // A broadcast is copied once for every other visible player: at most the limit for each
  // connection, however many players the sender registered.
  out.clear();
  ASSERT_TRUE(relay.handle(11, packet(PACKET_MESSAGE, 0xFFFF, static_cast<uint16_t>(other), "x"), true, out, left));
  // Connection 10 again holds the full limit of visible players, and the sender on 11 gets no copy
  // of its own message.
  EXPECT_EQ(out.size(), static_cast<std::size_t>(NET_PLAYERS_PER_CONNECTION));
}

// Closing a connection that holds every id the game can hand out takes one pass over the
// registry. One erase per player took seconds, while the game waited.
TEST(RelayDrop, AConnectionWithEveryIdIsRemovedInOnePass) {
  NetRelay relay(NET_HIGHEST_ID);
  CollectedOutput out;
  std::vector<int> left;
  NetPacket join = packet(PACKET_JOIN, 0, 0, joinPayload(false, false, "x"));
  // The lowest id goes to connection 2, every middle id to connection 1 and the highest to
  // connection 3; the loop's results are not checked.
  ASSERT_TRUE(relay.handle(2, join, true, out, left));
  for (int id = NET_FIRST_ID + 1; id < NET_HIGHEST_ID; ++id) relay.handle(1, join, true, out, left);
  ASSERT_TRUE(relay.handle(3, join, true, out, left));
  ASSERT_EQ(relay.registry().size(), static_cast<std::size_t>(NET_HIGHEST_ID - NET_FIRST_ID + 1));

  auto start = std::chrono::steady_clock::now();
  // Connection 7 holds no players, so it removes nothing.
  relay.dropConnections({1, 7}, left);
  auto took = std::chrono::steady_clock::now() - start;
  // One erase per player moves about two billion entries here (seconds even in an optimised
  // build); one pass takes milliseconds, and a few hundred under the sanitizers on a busy machine.
  EXPECT_LT(took, std::chrono::seconds(2));
  // Every id except the two ends belonged to connection 1, which is the range size minus 2.
  ASSERT_EQ(left.size(), static_cast<std::size_t>(NET_HIGHEST_ID - NET_FIRST_ID - 1));
  EXPECT_TRUE(std::is_sorted(left.begin(), left.end())) << "departures in registry order";
  ASSERT_EQ(relay.registry().size(), 2u);
  EXPECT_EQ(relay.registry()[0].id, NET_FIRST_ID);
  EXPECT_EQ(relay.registry()[1].id, NET_HIGHEST_ID);
}

TEST_F(RelayTest, BroadcastsReachEveryOtherVisiblePlayerAddressedToEach) {
  int ann = join(10, "Ann");
  int bob = join(11, "Bob");
  // The hidden player on connection 11 must not receive the broadcast.
  join(11, "query", true);
  int cid = join(12, "Cid");
  out.clear();
  // The copies go out in registry order, one per other visible player, each with to rewritten to
  // its recipient.
  ASSERT_TRUE(relay.handle(10, packet(PACKET_MESSAGE, 0xFFFF, static_cast<uint16_t>(ann), "hello"), true, out, left));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].socket, 11);
  EXPECT_EQ(out[0].packet.to, bob);
  EXPECT_EQ(out[1].socket, 12);
  EXPECT_EQ(out[1].packet.to, cid);
  for (const RelayedPacket& copy : out) {
    EXPECT_EQ(copy.packet.from, ann);
    EXPECT_EQ(copy.packet.payload, "hello");
  }
  out.clear();
  // A message addressed to one player produces a single copy on that player's connection.
  ASSERT_TRUE(relay.handle(11, packet(PACKET_MESSAGE, static_cast<uint16_t>(cid), static_cast<uint16_t>(bob), "psst"), true,
                           out, left));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].socket, 12);
}

TEST_F(RelayTest, AConnectionCannotSpeakForAnotherConnectionsPlayers) {
  int ann = join(10, "Ann");
  join(11, "Mallory");
  out.clear();
  // The packet is not treated as malformed (handle returns true), but the relay forwards nothing
  // because player ann is not on connection 11.
  EXPECT_TRUE(relay.handle(11, packet(PACKET_MESSAGE, 0xFFFF, static_cast<uint16_t>(ann), "forged"), true, out, left));
  EXPECT_TRUE(out.empty()) << "a message in someone else's name is not forwarded";
  EXPECT_TRUE(relay.handle(11, packet(PACKET_LEAVE, 0, static_cast<uint16_t>(ann)), true, out, left));
  EXPECT_TRUE(left.empty()) << "a leave in someone else's name removes nobody";
  EXPECT_EQ(relay.registry().size(), 2u);
  EXPECT_TRUE(relay.handle(10, packet(PACKET_LEAVE, 0, static_cast<uint16_t>(ann)), true, out, left));
  EXPECT_EQ(left, std::vector<int>{ann});
}

TEST_F(RelayTest, PacketsTooShortForTheirFieldsAreRefused) {
  join(10, "Ann");
  // Each payload is shorter than its type needs: 5 and 135 bytes against the join's 136, 1 byte
  // against a 2-byte word, and nothing for NAME_BY_ID.
  const NetPacket refused[] = {
      packet(PACKET_JOIN, 0, 0, "short"),
      packet(PACKET_JOIN, 0, 0, std::string(135, '\0')),
      packet(PACKET_ID_BY_INDEX, 0, 101, "x"),
      packet(PACKET_NAME_BY_ID, 0, 101),
  };
  for (const NetPacket& bad : refused) {
    out.clear();
    EXPECT_FALSE(relay.handle(10, bad, true, out, left)) << "type " << int(bad.type) << " length " << bad.payload.size();
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(relay.registry().size(), 1u) << "refused packets change nothing";
}

// Types the relay does not serve are passed over, and bytes past a packet's fields are not
// read: the connection stays.
TEST_F(RelayTest, OtherTypesAreIgnoredAndSurplusPayloadBytesUnread) {
  int ann = join(10, "Ann");
  // The list includes PACKET_ID_ASSIGNED and PACKET_FIRST_REPLY, which the relay sends itself but
  // does not serve.
  for (uint8_t type : {uint8_t{0}, PACKET_ID_ASSIGNED, uint8_t{5}, uint8_t{77}, PACKET_FIRST_REPLY, uint8_t{105}, uint8_t{255}}) {
    out.clear();
    EXPECT_TRUE(relay.handle(10, packet(type, 0, static_cast<uint16_t>(ann), "?"), true, out, left)) << int(type);
    EXPECT_TRUE(out.empty()) << int(type);
  }
  // In each of these requests the bytes after the fields the request needs are ignored.
  EXPECT_EQ(word(ask(10, PACKET_PLAYER_COUNT, static_cast<uint16_t>(ann), "x")), 1);
  EXPECT_EQ(word(ask(10, PACKET_CHECK, static_cast<uint16_t>(ann), "xy")), 1);
  EXPECT_EQ(word(ask(10, PACKET_ID_BY_INDEX, static_cast<uint16_t>(ann), wordPayload(0) + "zz")), ann);
  EXPECT_EQ(ask(10, PACKET_NAME_BY_ID, static_cast<uint16_t>(ann), wordPayload(static_cast<uint16_t>(ann)) + "z").payload, "Ann");

  out.clear();
  // The 8 field bytes of an ordinary join are followed by 128 name bytes with no terminator.
  ASSERT_TRUE(relay.handle(11, packet(PACKET_JOIN, 0, 0, joinPayload(false, false, "x").substr(0, 8) + std::string(128, 'n')),
                           true, out, left));
  ASSERT_EQ(out.size(), 1u) << "a name filling its 128 bytes";
  EXPECT_EQ(ask(11, PACKET_NAME_BY_ID, out[0].packet.to, wordPayload(out[0].packet.to)).payload, std::string(128, 'n'));

  // A leave carrying a payload still removes the player.
  ASSERT_TRUE(relay.handle(10, packet(PACKET_LEAVE, 0, static_cast<uint16_t>(ann), "bye"), true, out, left));
  EXPECT_EQ(left, std::vector<int>{ann});
}

}  // namespace
}  // namespace vantrel
