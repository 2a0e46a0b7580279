// The relay's packet handling. Packets come from any program that connects, so every field is
// checked before it is used, and a connection may only speak for the players it registered.
#include "net/net_relay.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

// Every answer the relay makes is marked as coming from NET_SERVER.
NetPacket reply(uint8_t type, uint16_t to, std::string payload) {
  NetPacket packet;
  packet.type = type;
  packet.to = to;
  packet.from = NET_SERVER;
  packet.payload = std::move(payload);
  return packet;
}

}  // namespace

void NetRelay::reset() {
  registry_.clear();
  playersOnSocket_.clear();
  nextPlayerId_ = NET_FIRST_ID;
  // idInUse_ keeps its size of NET_HIGHEST_ID + 1, so any player id can index it directly.
  std::fill(idInUse_.begin(), idInUse_.end(), false);
}

// Ids are handed out round-robin from nextPlayerId_ over NET_FIRST_ID..NET_HIGHEST_ID. Example:
// with the cursor at 65279, that id is tried and the cursor wraps to 101. The result is 0 when
// every id tried is in use, and handle then leaves the join unanswered.
int NetRelay::takeFreeId() {
  for (int tried = NET_FIRST_ID; tried <= NET_HIGHEST_ID; ++tried) {
    int id = nextPlayerId_;
    nextPlayerId_ = id == NET_HIGHEST_ID ? NET_FIRST_ID : id + 1;
    if (!idInUse_[id]) return id;
  }
  return 0;
}

template <typename Leaves>
void NetRelay::removePlayers(Leaves leaves, std::vector<int>& departed) {
  // Each kept player moves once: erasing one player at a time would move the rest of the
  // registry for every player removed.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < registry_.size(); ++i) {
    if (leaves(registry_[i])) {
      departed.push_back(registry_[i].id);
      idInUse_[registry_[i].id] = false;
      // Every registered player is counted in playersOnSocket_, so the entry exists. It is erased
      // when it reaches zero, so the per-connection limit check never finds an entry for a
      // connection with no players.
      auto count = playersOnSocket_.find(registry_[i].socket);
      if (--count->second == 0) playersOnSocket_.erase(count);
    } else {
      if (kept != i) registry_[kept] = registry_[i];
      ++kept;
    }
  }
  registry_.resize(kept);
}

bool NetRelay::ownsPlayer(int socket, int id) const {
  for (const RegisteredPlayer& player : registry_) {
    if (player.id == id && player.socket == socket) return true;
  }
  return false;
}

int NetRelay::visibleCount() const {
  int count = 0;
  for (const RegisteredPlayer& player : registry_) {
    if (!player.hidden && isPlayerId(player.id)) ++count;
  }
  return count;
}

bool NetRelay::handle(int socket, const NetPacket& packet, bool acceptPlayers,
                      RelayOutput& out, std::vector<int>& departed) {
  switch (packet.type) {
    case PACKET_JOIN: {
      JoinRequest join;
      if (!parseJoinPayload(packet.payload, join)) return false;
      // A join past a limit goes unanswered, as while players are not accepted.
      auto held = playersOnSocket_.find(socket);
      // A join addressed anywhere but the server, one sent while joining is switched off, or one
      // from a connection at its limit counts as well-formed. It returns true but registers
      // nothing and gets no answer.
      if (packet.to != NET_SERVER || !acceptPlayers ||
          (held != playersOnSocket_.end() && held->second >= playersPerConnection_)) {
        return true;
      }
      int id = takeFreeId();
      if (id == 0) return true;
      idInUse_[id] = true;
      RegisteredPlayer player;
      player.socket = socket;
      player.id = id;
      player.hidden = join.hidden ? 1 : 0;
      std::memset(player.name, 0, sizeof player.name);
      // join.name holds at most 128 bytes and the array has 129, zeroed just before, so the stored
      // name stays terminated.
      std::memcpy(player.name, join.name.data(), join.name.size());
      registry_.push_back(player);
      ++playersOnSocket_[socket];
      // The new id travels in the to field of an answer with an empty payload.
      out.send(socket, reply(PACKET_ID_ASSIGNED, static_cast<uint16_t>(player.id), std::string()));
      return true;
    }
    case PACKET_MESSAGE: {
      // A message in the name of someone else's player is not forwarded.
      if (!ownsPlayer(socket, packet.from)) return true;
      // A direct message goes to the first registered player with that id, whether hidden or not.
      // A message to an unknown id is dropped without an answer.
      if (packet.to != NET_EVERYONE) {
        for (const RegisteredPlayer& player : registry_) {
          if (player.id == packet.to) {
            out.forward(player.socket, packet, packet.to);
            break;
          }
        }
        return true;
      }
      for (const RegisteredPlayer& player : registry_) {
        if (player.hidden || player.id == packet.from) continue;
        // Each copy carries its receiver's id in the to field, so every receiver sees itself
        // addressed. Hidden players and the sender get no copy.
        out.forward(player.socket, packet, static_cast<uint16_t>(player.id));
      }
      return true;
    }
    case PACKET_LEAVE: {
      // Matching on the socket as well as the id keeps one connection from removing another
      // connection's player by sending a forged from field.
      removePlayers([&](const RegisteredPlayer& player) { return player.id == packet.from && player.socket == socket; },
                    departed);
      return true;
    }
    case PACKET_PLAYER_COUNT:
    case PACKET_CHECK: {
      // The answer keeps the request's type and is addressed to the player that asked.
      uint16_t value = packet.type == PACKET_CHECK ? 1 : static_cast<uint16_t>(visibleCount());
      out.send(socket, reply(packet.type, packet.from, wordPayload(value)));
      return true;
    }
    case PACKET_ID_BY_INDEX: {
      uint16_t index;
      if (!readWord(packet.payload, index)) return false;
      uint16_t id = 0;
      int position = 0;
      // The index counts visible players in registry order. With [101 visible, 102 hidden, 103
      // visible], index 1 gives 103; an index past the end is answered with 0.
      for (const RegisteredPlayer& player : registry_) {
        if (player.hidden || !isPlayerId(player.id)) continue;
        if (position++ == index) {
          id = static_cast<uint16_t>(player.id);
          break;
        }
      }
      out.send(socket, reply(packet.type, packet.from, wordPayload(id)));
      return true;
    }
    case PACKET_NAME_BY_ID: {
      uint16_t id;
      if (!readWord(packet.payload, id)) return false;
      // An unknown id, or a player whose name is empty, is answered with the text NO_DATA.
      std::string name = "NO_DATA";
      for (const RegisteredPlayer& player : registry_) {
        if (player.id == id && player.name[0]) {
          name = player.name;
          break;
        }
      }
      out.send(socket, reply(packet.type, packet.from, name));
      return true;
    }
    default:
      return true;
  }
}

void NetRelay::dropConnections(const std::vector<int>& sockets, std::vector<int>& departed) {
  if (sockets.empty()) return;
  // Sorting a copy of the socket list lets each registry entry be tested with a binary search, all
  // in a single pass.
  std::vector<int> sorted(sockets);
  std::sort(sorted.begin(), sorted.end());
  removePlayers([&](const RegisteredPlayer& player) { return std::binary_search(sorted.begin(), sorted.end(), player.socket); },
                departed);
}

}  // namespace vantrel
