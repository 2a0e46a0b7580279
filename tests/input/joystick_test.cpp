// Joysticks through SDL's virtual joysticks: axes with the orientation turn, hats, buttons,
// names, the ten slots, devices plugged in and out while running, rumble, and the idle wait.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_state.h"
#include "window/engine.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

// Tests the joystick reads through SDL's virtual joysticks. The fixture starts input without a
// window. Each test attaches pads with plug, sets their axes, hats and buttons through its own SDL
// handle, and checks what joyX, joyPovX, joyButton, joystickName and the rest return. Tests call
// pollInput after plugging or unplugging before they count or name pads. TearDown unplugs every
// pad before shutdownInput, so no virtual device outlives its test. RumbleSeen and recordRumble
// capture the strengths a rumble request reaches the device with, and the fake clock lets
// hibernate's sleeps be counted without waiting.
struct RumbleSeen {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

// Callback for rumble on the virtual joystick. It counts the calls and keeps the last two motor
// strengths. Returning 0 reports success to SDL.
int SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* seen = static_cast<RumbleSeen*>(userdata);
  ++seen->calls;
  seen->low = low;
  seen->high = high;
  return 0;
}

// A virtual pad with six axes, 32 buttons and one hat; the test keeps its own handle to set
// the pad's state.
struct VirtualPad {
  // Stays -1 until plug fills it in. unplug matches pads by this instance id, because device
  // indices shift as pads detach.
  SDL_JoystickID id = -1;
  // Set to null on unplug, so a second unplug, such as the one in TearDown, does nothing.
  SDL_Joystick* handle = nullptr;
};

class Joysticks : public ::testing::Test {
 protected:
  void SetUp() override {
    setEngine(&engine);
    installInputHooks();
    createInput();
    // No window and no exclusive mouse, because only the joystick side is needed here.
    initInput(nullptr, false);
    // Without SDL's joystick subsystem every test is skipped, not failed.
    if (!inputState()->joystickSystem) GTEST_SKIP() << "no joystick system here";
  }
  void TearDown() override {
    for (VirtualPad& pad : pads) unplug(pad);
    shutdownInput();
    setEngine(nullptr);
  }

  // product tells pad models apart: the renumbering tests treat pads with the same vendor and
  // product as the same model.
  VirtualPad& plug(const char* name, Uint16 product = 1, RumbleSeen* rumble = nullptr) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = 6;
    desc.nbuttons = 32;
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = product;
    desc.name = name;
    if (rumble) {
      desc.userdata = rumble;
      desc.Rumble = recordRumble;
    }
    // Gives a device index, or a negative value on failure.
    int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    VirtualPad pad;
    pad.handle = SDL_JoystickOpen(device);
    pad.id = SDL_JoystickInstanceID(pad.handle);
    // pads keeps its own copy. unplug(pads[i]) clears the stored handle, while a copy a test took
    // earlier still holds the old one.
    pads.push_back(pad);
    return pads.back();
  }
  void unplug(VirtualPad& pad) {
    if (!pad.handle) return;
    SDL_JoystickClose(pad.handle);
    pad.handle = nullptr;
    // Searches the current device list for the instance, because detaching needs the index the pad
    // has now.
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
      if (SDL_JoystickGetDeviceInstanceID(device) == pad.id) SDL_JoystickDetachVirtual(device);
    }
  }

  OpenGLVerivure engine;
  std::vector<VirtualPad> pads;
};

TEST_F(Joysticks, AxesHatButtonsNameAndState) {
  VirtualPad pad = plug("Pad A");
  // 32767 reads as 1.0, 16384 as about 0.5 and 8192 as about 0.25. Axis 4 is left at 0.
  SDL_JoystickSetVirtualAxis(pad.handle, 0, 32767);
  SDL_JoystickSetVirtualAxis(pad.handle, 1, -32768);
  SDL_JoystickSetVirtualAxis(pad.handle, 2, 16384);
  SDL_JoystickSetVirtualAxis(pad.handle, 3, -16384);
  SDL_JoystickSetVirtualAxis(pad.handle, 5, 8192);
  SDL_JoystickSetVirtualButton(pad.handle, 0, 1);
  SDL_JoystickSetVirtualButton(pad.handle, 31, 1);
  pollInput();

  EXPECT_EQ(joystickCount(), 1);
  EXPECT_STREQ(joystickName(0).text(), "Pad A");
  EXPECT_DOUBLE_EQ(joyX(0), 1.0);
  EXPECT_DOUBLE_EQ(joyY(0), -1.0) << "-32768 is clamped";
  EXPECT_NEAR(joyZ(0), 0.5, 1e-4);
  EXPECT_NEAR(joyRX(0), -0.5, 1e-4);
  EXPECT_DOUBLE_EQ(joyRY(0), 0.0);
  EXPECT_NEAR(joyRZ(0), 0.25, 1e-4);
  // A pressed button reads 0x80 and a released one 0. Button numbers outside 0 to 31 read 0.
  EXPECT_EQ(joyButton(0, 0), 0x80);
  EXPECT_EQ(joyButton(0, 1), 0);
  EXPECT_EQ(joyButton(0, 31), 0x80);
  EXPECT_EQ(joyButton(0, 32), 0);
  EXPECT_EQ(joyButton(0, -1), 0);

  int x, y, button1, button2;
  // The int overload truncates the axes, so 1.0 and -1.0 come back as 1 and -1.
  joystickState(x, y, button1, button2);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(button1, 0x80);
  EXPECT_EQ(button2, 0);
  SDL_JoystickSetVirtualAxis(pad.handle, 0, 29999);
  pollInput();
  double dx, dy, d1, d2;
  joystickState(dx, dy, d1, d2);
  EXPECT_EQ(dx, 0.0) << "29999 / 30000 truncates to 0";
  // The double overload still gives a pressed button as 128.
  EXPECT_EQ(d1, 128.0);

  struct HatCase {
    Uint8 hat;
    int povX, povY;
  };
  // Hat directions map onto povX and povY, with up as -1 and down as +1.
  const HatCase hats[] = {
      {SDL_HAT_CENTERED, 0, 0}, {SDL_HAT_UP, 0, -1},       {SDL_HAT_RIGHTUP, 1, -1},
      {SDL_HAT_RIGHT, 1, 0},    {SDL_HAT_RIGHTDOWN, 1, 1}, {SDL_HAT_DOWN, 0, 1},
      {SDL_HAT_LEFTDOWN, -1, 1}, {SDL_HAT_LEFT, -1, 0},    {SDL_HAT_LEFTUP, -1, -1},
  };
  for (const HatCase& c : hats) {
    SDL_JoystickSetVirtualHat(pad.handle, 0, c.hat);
    pollInput();
    EXPECT_EQ(joyPovX(0), c.povX) << "hat " << int(c.hat);
    EXPECT_EQ(joyPovY(0), c.povY) << "hat " << int(c.hat);
  }
}

TEST_F(Joysticks, EveryReadAsksTheDeviceWithoutAFrame) {
  VirtualPad pad = plug("Pad A");
  pollInput();
  SDL_JoystickSetVirtualAxis(pad.handle, 0, 32767);
  SDL_JoystickSetVirtualHat(pad.handle, 0, SDL_HAT_RIGHT);
  SDL_JoystickSetVirtualButton(pad.handle, 3, 1);
  // No pollInput has run since the changes, so each read must reach the device itself.
  EXPECT_DOUBLE_EQ(joyX(0), 1.0);
  EXPECT_EQ(joyPovX(0), 1);
  EXPECT_EQ(joyButton(0, 3), 0x80);
  SDL_JoystickSetVirtualButton(pad.handle, 3, 0);
  EXPECT_EQ(joyButton(0, 3), 0) << "a loop waiting for the release ends";
}

TEST_F(Joysticks, StickPairsTurnWithTheScreen) {
  VirtualPad pad = plug("Pad A");
  // (a, b) = (0.5, -1) on both sticks.
  for (int axis : {0, 3}) SDL_JoystickSetVirtualAxis(pad.handle, axis, 16384);
  for (int axis : {1, 4}) SDL_JoystickSetVirtualAxis(pad.handle, axis, -32767);
  pollInput();
  struct TurnCase {
    int orientation;
    double x, y;
  };
  // Each orientation step turns (a, b) a quarter turn: (0.5, -1) becomes (1, 0.5), then (-0.5, 1),
  // then (-1, -0.5). Both stick pairs turn the same way.
  const TurnCase turns[] = {{0, 0.5, -1}, {1, 1, 0.5}, {2, -0.5, 1}, {3, -1, -0.5}};
  for (const TurnCase& c : turns) {
    // Orientation is taken at each query, so no poll is needed after changing it.
    engine.orientation = c.orientation;
    EXPECT_NEAR(joyX(0), c.x, 1e-4) << "orientation " << c.orientation;
    EXPECT_NEAR(joyY(0), c.y, 1e-4) << "orientation " << c.orientation;
    EXPECT_NEAR(joyRX(0), c.x, 1e-4) << "orientation " << c.orientation;
    EXPECT_NEAR(joyRY(0), c.y, 1e-4) << "orientation " << c.orientation;
  }
}

TEST_F(Joysticks, MissingJoysticksReadCentredAndReleased) {
  // Negative indices, empty slots and indices at or past the ten slots all read as centred and
  // released. Rumbling any of them must do nothing.
  for (int index : {-1, 0, 3, 9, 10, 1000}) {
    EXPECT_EQ(joyX(index), 0.0) << index;
    EXPECT_EQ(joyRZ(index), 0.0) << index;
    EXPECT_EQ(joyPovX(index), 0) << index;
    EXPECT_EQ(joyPovY(index), 0) << "a missing hat is centred, not north; index " << index;
    EXPECT_EQ(joyButton(index, 0), 0) << index;
    EXPECT_STREQ(joystickName(index).text(), "") << index;
    joyRumble(index, 100, 1, 1);
  }
  EXPECT_EQ(joystickCount(), 0);
}

TEST_F(Joysticks, PluggingInAndOutKeepsTheNumbers) {
  VirtualPad first = plug("Pad A", 1);
  VirtualPad second = plug("Pad B", 2);
  SDL_JoystickSetVirtualAxis(first.handle, 0, 32767);
  SDL_JoystickSetVirtualButton(first.handle, 3, 1);
  SDL_JoystickSetVirtualHat(first.handle, 0, SDL_HAT_UP);
  SDL_JoystickSetVirtualAxis(second.handle, 1, 32767);
  pollInput();
  ASSERT_EQ(joystickCount(), 2);
  EXPECT_EQ(joyX(0), 1.0);
  EXPECT_EQ(joyPovY(0), -1);

  // After the first pad is unplugged, its slot stays counted and keeps number 0, but reads
  // centred.
  unplug(pads[0]);
  pollInput();
  EXPECT_EQ(joystickCount(), 2) << "numbers stay";
  EXPECT_EQ(joyX(0), 0.0) << "an unplugged pad reads centred";
  EXPECT_EQ(joyButton(0, 3), 0);
  EXPECT_EQ(joyPovY(0), 0);
  EXPECT_STREQ(joystickName(1).text(), "Pad B");
  EXPECT_EQ(joyY(1), 1.0);

  // A new model takes the next number, 2, not the slot left at 0.
  plug("Pad C", 3);
  pollInput();
  EXPECT_EQ(joystickCount(), 3) << "another model takes a new number";
  EXPECT_STREQ(joystickName(2).text(), "Pad C");
  // Same vendor and product as the first pad, so it returns to slot 0 and the count stays at 3.
  VirtualPad again = plug("Pad A", 1);
  SDL_JoystickSetVirtualAxis(again.handle, 0, -32767);
  pollInput();
  EXPECT_EQ(joystickCount(), 3);
  EXPECT_STREQ(joystickName(0).text(), "Pad A") << "the same model takes its old number again";
  EXPECT_EQ(joyX(0), -1.0);
  EXPECT_EQ(joyY(1), 1.0);
}

TEST_F(Joysticks, AtMostTenAreNumbered) {
  // Eleven distinct models are plugged, and only the first ten get numbers.
  for (int i = 0; i < 11; ++i) plug(("Pad " + std::to_string(i)).c_str(), static_cast<Uint16>(i + 1));
  pollInput();
  EXPECT_EQ(joystickCount(), 10);
  EXPECT_STREQ(joystickName(9).text(), "Pad 9");
  EXPECT_STREQ(joystickName(10).text(), "");
  // Freeing slot 4 lets the eleventh pad, left unnumbered until now, take it.
  unplug(pads[4]);
  pollInput();
  EXPECT_STREQ(joystickName(4).text(), "Pad 10") << "the pad left over takes the number that came free";
  EXPECT_EQ(joystickCount(), 10);
  // No pad is left waiting, so slot 6 stays numbered and named but reads centred.
  unplug(pads[6]);
  pollInput();
  EXPECT_STREQ(joystickName(6).text(), "Pad 6") << "an unplugged slot keeps its name";
  EXPECT_EQ(joyPovY(6), 0);
}

TEST_F(Joysticks, RumbleStrengthFollowsThePush) {
  RumbleSeen rumble;
  plug("Rumble pad", 7, &rumble);
  plug("Still pad", 8);
  pollInput();
  struct RumbleCase {
    double x, y;
    Uint16 strength;
  };
  // magnitude (x² + y²) × 5000 of 10000, clamped pushes, on both motors.
  const RumbleCase cases[] = {{1, 1, 65535}, {0.5, 0, 8191}, {2, 0, 32767}, {-1, -3, 65535}, {0, 0, 0}};
  for (const RumbleCase& c : cases) {
    // Reset before each push so that only the callback for that push is counted.
    rumble = RumbleSeen{};
    joyRumble(0, 200, c.x, c.y);
    EXPECT_EQ(rumble.calls, 1) << c.x << "," << c.y;
    EXPECT_EQ(rumble.low, c.strength) << c.x << "," << c.y;
    EXPECT_EQ(rumble.high, c.strength) << c.x << "," << c.y;
  }
  joyRumble(1, 200, 1, 1);  // no rumble motor: nothing happens
  for (int duration : {0, -5}) {
    // A rumble is started first, so the zero strengths seen below must come from stopping it.
    joyRumble(0, 200, 1, 1);
    rumble = RumbleSeen{};
    joyRumble(0, duration, 1, 1);
    EXPECT_EQ(rumble.calls, 1) << duration;
    EXPECT_EQ(rumble.low, 0) << "a push of " << duration << " ms stops the motors, not runs them for good";
    EXPECT_EQ(rumble.high, 0) << duration;
  }
}

// Fake clock: countSleep advances fakeNow by each sleep, so hibernate's time passes at once and
// its sleeps can be counted.
int sleeps = 0;
double fakeNow = 0;
double fakeClock() { return fakeNow; }
void countSleep(int milliseconds) {
  ++sleeps;
  fakeNow += milliseconds;
}

TEST_F(Joysticks, HibernateWakesForAPressedPadOnly) {
  setClockFunctions(fakeClock, countSleep);
  VirtualPad pad = plug("Pad A");
  // This pad is plugged and unplugged before the poll, so hibernate has an unplugged slot to pass
  // over.
  unplug(plug("Pad gone", 2));
  pollInput();
  sleeps = 0;
  hibernate();
  EXPECT_EQ(sleeps, 15) << "a centred pad and an unplugged one keep it waiting";
  struct Wake {
    int button, axis;
    Sint16 value;
    Uint8 hat;
  };
  // Each case is a button, an axis past the limit in either direction, or a hat off centre, and
  // must end hibernate before any sleep. 4000 / 32767 is about 0.12, above the 0.1 limit, while
  // the later 3000 is about 0.09, below it.
  const Wake wakes[] = {{5, -1, 0, SDL_HAT_CENTERED}, {-1, 1, -4000, SDL_HAT_CENTERED},
                        {-1, 2, 4000, SDL_HAT_CENTERED}, {-1, -1, 0, SDL_HAT_LEFT}};
  for (const Wake& wake : wakes) {
    if (wake.button >= 0) SDL_JoystickSetVirtualButton(pad.handle, wake.button, 1);
    if (wake.axis >= 0) SDL_JoystickSetVirtualAxis(pad.handle, wake.axis, wake.value);
    // Set in every round, so the hat is centred except in the hat case.
    SDL_JoystickSetVirtualHat(pad.handle, 0, wake.hat);
    sleeps = 0;
    hibernate();
    EXPECT_EQ(sleeps, 0) << "button " << wake.button << " axis " << wake.axis;
    // Released again, so the next case wakes on its own input alone.
    if (wake.button >= 0) SDL_JoystickSetVirtualButton(pad.handle, wake.button, 0);
    if (wake.axis >= 0) SDL_JoystickSetVirtualAxis(pad.handle, wake.axis, 0);
  }
  SDL_JoystickSetVirtualHat(pad.handle, 0, SDL_HAT_CENTERED);
  SDL_JoystickSetVirtualAxis(pad.handle, 0, 3000);  // below 0.1
  sleeps = 0;
  hibernate();
  EXPECT_EQ(sleeps, 15);
  // Reached even when the expectations above fail, since they are EXPECTs and not ASSERTs.
  setClockFunctions(nullptr, nullptr);
}

}  // namespace
}  // namespace vantrel
