// Key latency under Xvfb at 60 frames per second: the time from a key press injected into the
// X server (XTest, from a second thread at a random moment of the frame) until the program
// first sees it, once through presentFrame and keyState, once through a plain SDL loop that
// polls its events at the top of each frame. Median and 99th percentile per side; the goal is
// no more than one frame (16.7 ms) above plain SDL.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/project_settings.h"
#include "input/input_state.h"
#include "platform/input_devices.h"
#include "platform/window.h"
#include "tests/support/test_support.h"
#include "window/engine.h"
#include "window/frame_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int SAMPLES = 60;
constexpr int KEY_A = 30;
constexpr double FRAME_MS = 1000.0 / 60;

// XTest through the system libraries, loaded at run time (no development headers needed).
struct FakeKeyboard {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using Sync = int (*)(void*, int);
  using FakeKeyEvent = int (*)(void*, unsigned, int, unsigned long);
  void* x11 = nullptr;
  void* xtst = nullptr;
  void* display = nullptr;
  CloseDisplay closeDisplay = nullptr;
  Sync sync = nullptr;
  FakeKeyEvent fakeKey = nullptr;
  unsigned keycodeA = 0;

  bool open(const char* displayName) {
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst) return false;
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto toKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    fakeKey = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!openDisplay || !toKeycode || !closeDisplay || !sync || !fakeKey) return false;
    display = openDisplay(displayName);
    if (!display) return false;
    keycodeA = toKeycode(display, 0x61);  // XK_a
    return keycodeA != 0;
  }
  void key(bool down) {
    fakeKey(display, keycodeA, down ? 1 : 0, 0);
    sync(display, 0);
  }
  ~FakeKeyboard() {
    if (display) closeDisplay(display);
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
};

struct Bench {
  std::unique_ptr<vantrel::test::TemporaryFolder> logs;
  std::unique_ptr<vantrel::test::VirtualDisplay> server;
  FakeKeyboard keyboard;
  std::string error;
};

Bench* benchInstance = nullptr;

Bench& bench() {
  if (!benchInstance) benchInstance = [] {
    auto* b = new Bench();
    using namespace vantrel;
    std::string xdotool = test::findProgram("xdotool");
    if (test::findProgram("Xvfb").empty() || xdotool.empty()) {
      b->error = "Xvfb or xdotool missing";
      return b;
    }
    b->logs = std::make_unique<test::TemporaryFolder>();
    b->server = std::make_unique<test::VirtualDisplay>("1024x768x24");
    std::string display = b->server->variable();
    if (display.empty()) {
      b->error = "Xvfb did not start";
      return b;
    }
    setenv("DISPLAY", display.substr(8).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("TMPDIR", b->logs->path().c_str(), 1);
    if (!b->keyboard.open(display.substr(8).c_str())) {
      b->error = "XTest not available";
      return b;
    }
    projectSettings().debugMode = 1;
    auto* e = new OpenGLVerivure();
    setEngine(e);
    if (!createGlWindow(e, nullptr, 320, 240, 0, 60, 0)) {
      b->error = "no OpenGL window";
      return b;
    }
    setMainWindow(e->window);
    platform::setWindowCaption(e->window, "Latency probe");
    platform::showWindow(e->window);
    setEscapeEndsProgram(0);
    installInputHooks();
    createInput();
    initInput(e->window, false);
    presentFrame();
    test::ProcessResult search =
        test::runProcess({xdotool, "search", "--sync", "--onlyvisible", "--name", "^Latency probe$"}, "", {display});
    std::string window = search.standardOutput.substr(0, search.standardOutput.find('\n'));
    test::runProcess({xdotool, "windowfocus", "--sync", window}, "", {display});
    for (int frame = 0; frame < 600 && !platform::hasKeyboardFocus(e->window); ++frame) presentFrame();
    if (!platform::hasKeyboardFocus(e->window)) b->error = "no keyboard focus";
    return b;
  }();
  return *benchInstance;
}

// Closes the devices and the window, then the X server goes with the Bench.
void releaseBench() {
  if (!benchInstance) return;
  vantrel::shutdownInput();
  if (vantrel::OpenGLVerivure* e = vantrel::engine()) {
    vantrel::releaseGlResources(e);
    delete e;
    vantrel::setEngine(nullptr);
    vantrel::setMainWindow(nullptr);
  }
  delete benchInstance;
  benchInstance = nullptr;
}

// Presses the key at a random moment within the next frame, once `ready` is set, and stores
// the moment of the press; the frame loop stores when it saw the key.
class Injector {
 public:
  explicit Injector(FakeKeyboard& keyboard) : keyboard_(keyboard), thread_([this] { run(); }) {}
  ~Injector() {
    stop_ = true;
    thread_.join();
  }
  void arm() { armed_ = true; }
  bool pressed() const { return pressed_; }
  Clock::time_point pressTime() const { return pressTime_; }
  void release() {
    keyboard_.key(false);
    pressed_ = false;
  }

 private:
  void run() {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(FRAME_MS * 1000));
    while (!stop_) {
      if (!armed_) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      // Spread the presses over the frame: the latency depends on where in it they land.
      std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
      pressTime_ = Clock::now();
      keyboard_.key(true);
      armed_ = false;
      pressed_ = true;
    }
  }
  FakeKeyboard& keyboard_;
  std::atomic<bool> stop_{false}, armed_{false}, pressed_{false};
  Clock::time_point pressTime_;
  std::thread thread_;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// One sample per iteration: arm the injector, run frames until the key is seen, release it,
// run frames until the release is seen.
template <typename Frame, typename Seen>
void measure(benchmark::State& state, Frame frame, Seen seen) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  std::vector<double> latencies;
  {
    Injector injector(b.keyboard);
    for (auto _ : state) {
      injector.arm();
      double latency = -1;
      for (int f = 0; f < 600 && latency < 0; ++f) {
        frame();
        if (seen()) {
          while (!injector.pressed()) std::this_thread::yield();
          latency = std::chrono::duration<double>(Clock::now() - injector.pressTime()).count();
        }
      }
      injector.release();
      for (int f = 0; f < 600 && seen(); ++f) frame();
      if (latency < 0) {
        state.SkipWithError("the key was never seen");
        break;
      }
      state.SetIterationTime(latency);
      latencies.push_back(latency * 1000);
    }
  }
  if (latencies.empty()) return;
  state.counters["median_ms"] = percentile(latencies, 0.5);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
}

void KeyLatency_vantrel(benchmark::State& state) {
  measure(state, [] { vantrel::presentFrame(); }, [] { return vantrel::keyState(KEY_A) == 1; });
}

// The strongest plain loop: events drained at the top of each frame, right after the wait.
void KeyLatency_plain(benchmark::State& state) {
  SDL_Window* window = static_cast<SDL_Window*>(vantrel::mainWindow());
  bool down = false;
  auto next = Clock::now();
  auto frame = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_A) down = true;
      if (event.type == SDL_KEYUP && event.key.keysym.scancode == SDL_SCANCODE_A) down = false;
    }
    if (window) SDL_GL_SwapWindow(window);
    next += std::chrono::microseconds(static_cast<int>(FRAME_MS * 1000));
    auto now = Clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_A) down = true;
      if (event.type == SDL_KEYUP && event.key.keysym.scancode == SDL_SCANCODE_A) down = false;
    }
  };
  measure(state, frame, [&] { return down; });
}

BENCHMARK(KeyLatency_vantrel)->Name("KeyLatency/vantrel")->UseManualTime()->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyLatency_plain)->Name("KeyLatency/plain")->UseManualTime()->Iterations(SAMPLES)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int result = vantrel::bench::runWithRatios(argc, argv);
  releaseBench();
  return result;
}
