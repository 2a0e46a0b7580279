// The server side of a network game without its sockets: the registry of players, the ids it
// hands out, and what it answers or forwards for each packet a connection sends.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/net_packets.h"

namespace vantrel {

// Players one connection may hold at once. A program of a real game registers a few; the
// limit keeps what one packet can make the relay send (a broadcast is copied once for each
// other player) and what one connection can make it store small.
constexpr int NET_PLAYERS_PER_CONNECTION = 64;

struct RegisteredPlayer {
  int socket;  // the connection the player joined on
  int id;
  uint8_t hidden;
  char name[NET_NAME_SIZE + 1];  // a name may fill all 128 bytes; always terminated
};

// Where the relay's answers and forwarded copies go, one packet for one connection at a time.
// A copy is named by the packet it copies and its receiver, so that a broadcast is never held
// as a list of copies.
class RelayOutput {
 public:
  // An answer of the relay for connection socket.
  virtual void send(int socket, const NetPacket& packet) = 0;
  // A copy of packet (the one being handled) addressed to player to, for connection socket.
  virtual void forward(int socket, const NetPacket& packet, uint16_t to) = 0;

 protected:
  ~RelayOutput() = default;
};

class NetRelay {
 public:
  explicit NetRelay(int playersPerConnection = NET_PLAYERS_PER_CONNECTION)
      : playersPerConnection_(playersPerConnection) {}

  // Empties the registry; the next player gets NET_FIRST_ID.
  void reset();

  // A packet that connection socket sent. Answers and forwarded copies go to out, ids of
  // players that left to departed. Types the relay does not serve are passed over, and bytes
  // past a packet's fields are not read. False when the payload is too short for the fields
  // its type has: the caller drops the connection.
  bool handle(int socket, const NetPacket& packet, bool acceptPlayers, RelayOutput& out,
              std::vector<int>& departed);
  // Removes every player that joined on one of the connections, in registry order, in one
  // pass over the registry however many players they held.
  void dropConnections(const std::vector<int>& sockets, std::vector<int>& departed);

  const std::vector<RegisteredPlayer>& registry() const { return registry_; }

 private:
  // Removes the players for which leaves holds, keeping the order of the rest.
  template <typename Leaves>
  void removePlayers(Leaves leaves, std::vector<int>& departed);
  bool ownsPlayer(int socket, int id) const;
  int visibleCount() const;

  std::vector<RegisteredPlayer> registry_;
  std::unordered_map<int, int> playersOnSocket_;  // registered players of each connection
  // The next id handed out, unless it is taken. Ids count up through the range and then wrap
  // to the ids of players that left, so that joining and leaving cannot spend the range.
  int takeFreeId();
  int nextPlayerId_ = NET_FIRST_ID;
  std::vector<bool> idInUse_ = std::vector<bool>(NET_HIGHEST_ID + 1, false);
  int playersPerConnection_;
};

}  // namespace vantrel
