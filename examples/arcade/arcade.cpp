// A small arcade scene: catch the falling coins with the ship.
//
//   arcade              plays until Escape; arrows or the first joystick steer, Space turns night
//   arcade shot <file>  plays a fixed run without input and saves its last screen to <file>
//
// The pictures and the sound are packed into the program (vantrel-pack), so it runs from any
// folder. The ship is drawn from an array of pixels, the coins are animation cells of one
// picture, and the score is text; catching coins plays a sound, and after ten the day
// cross-fades into night.
#include "vantrel.h"

namespace vantrel::application {

void applyProjectSettings() {
  ProjectSettings& settings = projectSettings();
  settings.screenWidth = 320;
  settings.screenHeight = 240;
  settings.framesPerSecond = 60;
  windowTitle() = "Arcade";
}

namespace {

const int SHIP = 1, COINS = 2, BLIP = 1;
const int COIN_COUNT = 5;
const int SHIP_Y = 184;
const int KEY_SPACE = 57, KEY_LEFT = 203, KEY_RIGHT = 205;

// The ship, one character a pixel: '#' hull, 'o' window, '^' flame, '.' nothing.
const char* const shipRows[] = {
    ".......##.......",
    "......####......",
    "......#oo#......",
    ".....##oo##.....",
    "....########....",
    "...##########...",
    "..############..",
    ".##############.",
    "################",
    "##..########..##",
    "#....^^..^^....#",
    "......^....^....",
};
const int SHIP_WIDTH = 16, SHIP_HEIGHT = 12;

// One pixel: red in the lowest byte, then green, blue and alpha.
int shipPixel(char c) {
  switch (c) {
    case '#': return static_cast<int>(0xFFC0C0C0u);  // grey
    case 'o': return static_cast<int>(0xFFFF9030u);  // blue
    case '^': return static_cast<int>(0xFF2080FFu);  // orange
    default: return 0;
  }
}

void makeShip() {
  IntArray pixels;
  dimension(pixels, SHIP_WIDTH * SHIP_HEIGHT);
  for (int y = 0; y < SHIP_HEIGHT; ++y)
    for (int x = 0; x < SHIP_WIDTH; ++x) element(pixels, y * SHIP_WIDTH + x) = shipPixel(shipRows[y][x]);
  spriteFromArray(pixels, SHIP, SHIP_WIDTH, SHIP_HEIGHT);
}

struct Coin {
  int x, y, speed;
};
Coin coins[COIN_COUNT];

// Coins come back at the top at places that follow from a counter, so every run is the same.
int dropCount = 0;
void dropCoin(Coin& coin) {
  ++dropCount;
  coin.x = 8 + (dropCount * 97) % 288;
  coin.y = -16 - (dropCount * 53) % 120;
  coin.speed = 1 + dropCount % 3;
}

int steering() {
  int direction = keyState(KEY_RIGHT) - keyState(KEY_LEFT);
  if (joystickCount() > 0) {
    if (joyX(0) < -0.5) direction = -1;
    if (joyX(0) > 0.5) direction = 1;
  }
  return direction;
}

}  // namespace

int applicationMain() {
  TextArray words;
  int count = splitString(getCommandLine(), words, " ", 1);
  bool shot = count > 2 && lowerText(element(words, 1)) == "shot";
  StringValue shotFile = shot ? element(words, 2) : StringValue("");

  makeShip();
  loadAnimatedSprite("coins.png", COINS, 16, 16);
  loadSound("blip.wav", BLIP, 2);
  loadBackground("day.png");
  for (Coin& coin : coins) dropCoin(coin);

  int shipX = 152, score = 0, frame = 0;
  bool night = false;
  for (;;) {
    ++frame;
    // In the fixed run the ship sweeps to and fro on its own.
    int direction = shot ? ((frame / 60) % 2 ? -1 : 1) : steering();
    shipX += 3 * direction;
    if (shipX < 0) shipX = 0;
    if (shipX > 320 - SHIP_WIDTH) shipX = 320 - SHIP_WIDTH;

    for (Coin& coin : coins) {
      coin.y += coin.speed;
      bool caught = coin.y + 16 > SHIP_Y && coin.y < SHIP_Y + SHIP_HEIGHT && coin.x + 16 > shipX &&
                    coin.x < shipX + SHIP_WIDTH;
      if (caught) {
        ++score;
        // Left of the screen sounds on the left.
        playSound(BLIP, (coin.x - 152) / 160.0, 0.8);
      }
      if (caught || coin.y > 240) dropCoin(coin);
      drawAnim(COINS, (frame / 6 + coin.x) % 4, coin.x, coin.y);
    }
    drawSprite(SHIP, shipX, SHIP_Y);
    drawRect(0, 0, 320, 14, 0x000000);
    printText(StringValue("Coins ") + score, 4, 1, 1);

    bool turnNight = shot ? frame == 90 : (score >= 10 || keyState(KEY_SPACE));
    if (turnNight && !night) {
      night = true;
      crossFadeTo("night.png", 400);
    }
    if (shot && frame == 150) {
      // The coins and the ship of this frame are on the screen until the next present.
      if (!saveScreen(shotFile)) printOutput("the screen could not be saved\n");
      return 0;
    }
    presentFrame();
  }
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("arcade"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
