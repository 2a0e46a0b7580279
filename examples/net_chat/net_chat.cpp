// A network chat over the game relay. One copy hosts, another joins, and the two talk in turns:
//
//   net_chat host [port]            hosts a game (port 27910 unless given) and waits for a guest
//   net_chat join [port] [address]  joins the game at address (127.0.0.1 unless given)
//
// Every line either side reads is printed with its sender's name and shown in the window.
// Each wait has a deadline, so a missing partner ends the chat with a message instead of a hang.
#include "vantrel.h"

namespace vantrel::application {

void applyProjectSettings() {
  ProjectSettings& settings = projectSettings();
  settings.screenWidth = 480;
  settings.screenHeight = 240;
  settings.framesPerSecond = 60;
  windowTitle() = "Net chat";
}

namespace {

// How long either side waits for the other, in milliseconds.
const double PATIENCE = 10000;

// The host speaks the even lines, the guest the odd ones.
const char* const conversation[] = {
    "Hello, who is there?",
    "Bob here. Is the relay carrying this?",
    "Every line you read went through it.",
    "Then I am off. Goodbye!",
};
const int CONVERSATION_LINES = 4;

TextArray shownLines;

void say(const StringValue& line) {
  printOutput((line + "\n").text());
  append(shownLines, line);
}

// Draws the chat so far and waits for the next frame; false once the deadline has passed.
bool nextFrame(double deadline) {
  int count = dimensionSize(shownLines, 0);
  for (int i = 0; i < count; ++i) printText(element(shownLines, i), 10, 10 + 20 * i, 1);
  presentFrame();
  return runtimeMs() < deadline;
}

// The next message for player me, or an empty text when none came in time.
StringValue awaitMessage(int me) {
  double deadline = runtimeMs() + PATIENCE;
  StringValue message = getNetMessage(me);
  while (message.isEmpty() && nextFrame(deadline)) message = getNetMessage(me);
  return message;
}

// Takes turns with player partner (whoever speaks first, when 0): sends our lines, prints
// theirs. False when the partner fell silent.
bool talk(int me, int partner, int firstLine) {
  for (int line = 0; line < CONVERSATION_LINES; ++line) {
    if (line % 2 == firstLine) {
      sendNetMessage(me, partner, conversation[line]);
      say(netPlayerName(me) + ": " + conversation[line]);
    } else {
      StringValue message = awaitMessage(me);
      if (message.isEmpty()) {
        say("no answer came");
        return false;
      }
      partner = lastMessageSender();
      say(netPlayerName(partner) + ": " + message);
    }
  }
  return true;
}

void hostChat(int port) {
  if (!hostNetGame(port)) {
    say(StringValue("cannot host on port ") + port);
    return;
  }
  int me = createNetPlayer("Ann");
  if (!me) {
    say("the game took no player");
    endNetGame();
    return;
  }
  say(StringValue("hosting on port ") + port);

  // The guest shows up as the second player of the game.
  double deadline = runtimeMs() + PATIENCE;
  while (netPlayerCount() < 2 && nextFrame(deadline)) {
  }
  int guest = netPlayerIdByIndex(1);
  if (!guest) {
    say("nobody joined");
    endNetGame();
    return;
  }
  say(netPlayerName(guest) + " joined");

  if (talk(me, guest, 0)) {
    // Departures come one id at a time; the guest program's hidden players leave with it.
    deadline = runtimeMs() + PATIENCE;
    int left = nextLeftPlayer();
    while (left != guest && nextFrame(deadline)) left = nextLeftPlayer();
    say(netPlayerName(me) + (left == guest ? " saw the guest leave" : " did not see the guest leave"));
  }
  endNetGame();
}

void joinChat(const StringValue& address, int port) {
  if (!joinNetGame(address, port)) {
    say(StringValue("no game at ") + address + ":" + port);
    return;
  }
  int me = createNetPlayer("Bob");
  if (!me) {
    say("the game took no player");
    endNetGame();
    return;
  }
  say(StringValue("joined ") + address + ":" + port + " as " + netPlayerName(me));
  talk(me, 0, 1);
  removeNetPlayer(me);
  endNetGame();
}

}  // namespace

int applicationMain() {
  TextArray words;
  int count = splitString(getCommandLine(), words, " ", 1);
  StringValue mode = count > 1 ? lowerText(element(words, 1)) : StringValue("");
  int port = count > 2 ? element(words, 2).toInt() : 0;
  if (port < 1) port = NET_DEFAULT_PORT;
  if (mode == "host") {
    hostChat(port);
  } else if (mode == "join") {
    joinChat(count > 3 ? element(words, 3) : StringValue("127.0.0.1"), port);
  } else {
    say("usage: net_chat host [port] | net_chat join [port] [address]");
  }
  return 0;
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("net_chat"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
