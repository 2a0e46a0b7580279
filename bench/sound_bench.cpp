// Sound effects beside plain SDL_mixer on the same driver (SDL's disk driver writing to
// /dev/null): the time from playSound to the first sound sample in the mix that goes out,
// and the audio thread's CPU time for mixing one second of audio with 32 voices playing at
// once (the disk driver then mixes as fast as it can).
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/errors.h"
#include "files/data_stream.h"
#include "platform/clock.h"
#include "sound/sound_effects.h"
#include "tests/sound/wave_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int VOICES = 32;
constexpr int MIX_FRAMES = 512;           // the runtime's block size, used by the plain mixer too
constexpr int BLOCKS_PER_SECOND = 43;     // 22050 / 512

// Filled by the post-mix callback on the audio thread: when sound first came out, how many
// blocks were mixed, and the thread's CPU time after each block.
constexpr int CPU_TIME_RING = 4096;
std::atomic<int64_t> firstSoundAt{0};
std::atomic<int64_t> blocksMixed{0};
std::atomic<int64_t> cpuTimeAfterBlock[CPU_TIME_RING];

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

int64_t threadCpuNs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void watchMix(void*, Uint8* stream, int length) {
  int64_t block = blocksMixed.load() + 1;
  cpuTimeAfterBlock[block % CPU_TIME_RING].store(threadCpuNs());
  blocksMixed.store(block);
  if (firstSoundAt.load() != 0) return;
  const int16_t* samples = reinterpret_cast<const int16_t*>(stream);
  for (int i = 0; i < length / 2; ++i) {
    if (samples[i] != 0) {
      firstSoundAt.store(nowNs());
      return;
    }
  }
}

bool waitFor(const std::atomic<int64_t>& value, int64_t atLeast) {
  double start = vantrel::platform::monotonicMs();
  while (value.load() < atLeast) {
    if (vantrel::platform::monotonicMs() - start > 5000) return false;
    vantrel::platform::sleepMs(0);
  }
  return true;
}

// A tone as a WAV file: 16-bit mono at the output rate.
const std::string& toneFile(int frames) {
  static std::string shortTone = vantrel::test::waveFile(1, 22050, 16, vantrel::test::squareWave(2205, 1, 16, 12000));
  static std::string longTone =
      vantrel::test::waveFile(1, 22050, 16, vantrel::test::squareWave(22050 * 30, 1, 16, 1000));
  return frames <= 2205 ? shortTone : longTone;
}

// One way of playing: the runtime's commands or plain SDL_mixer calls.
struct Player {
  virtual ~Player() = default;
  virtual bool open(const std::string& wave) = 0;
  virtual void play(int voice, double pan, double volume) = 0;
  virtual void stopAll() = 0;
  virtual void close() = 0;
};

struct RuntimePlayer : Player {
  bool open(const std::string& wave) override {
    vantrel::initSound();
    if (!vantrel::openSoundDevice()) return false;
    vantrel::StringValue name = vantrel::memoryName(wave.data(), static_cast<uint32_t>(wave.size()));
    for (int slot = 0; slot < VOICES / 4; ++slot) vantrel::loadSound(name, slot, 4);
    return vantrel::errorState().errorCode == 0;
  }
  void play(int voice, double pan, double volume) override { vantrel::playSound(voice / 4, pan, volume); }
  void stopAll() override { vantrel::stopAllSounds(); }
  void close() override { vantrel::shutdownSound(); }
};

// What a program would write with SDL_mixer alone: its WAV loader, one channel per voice,
// the channel volume and the panning effect.
struct PlainPlayer : Player {
  Mix_Chunk* chunk = nullptr;
  bool open(const std::string& wave) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudioDevice(22050, AUDIO_S16SYS, 2, MIX_FRAMES, nullptr, 0) != 0) return false;
    Mix_AllocateChannels(VOICES);
    chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())), 1);
    return chunk != nullptr;
  }
  void play(int voice, double pan, double volume) override {
    Mix_Volume(voice, static_cast<int>(volume * MIX_MAX_VOLUME));
    int attenuated = static_cast<int>(255 * (1 - std::abs(pan)));
    Mix_SetPanning(voice, static_cast<Uint8>(pan > 0 ? attenuated : 255), static_cast<Uint8>(pan < 0 ? attenuated : 255));
    Mix_PlayChannel(voice, chunk, 0);
  }
  void stopAll() override { Mix_HaltChannel(-1); }
  void close() override {
    Mix_HaltChannel(-1);
    Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

bool openOnDiskDriver(Player& player, const std::string& wave, const char* delay) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  if (delay) {
    setenv("SDL_DISKAUDIODELAY", delay, 1);
  } else {
    unsetenv("SDL_DISKAUDIODELAY");
  }
  if (!player.open(wave)) return false;
  Mix_SetPostMix(watchMix, nullptr);
  return true;
}

void closePlayer(Player& player) {
  Mix_SetPostMix(nullptr, nullptr);
  player.close();
}

void measureFirstSample(benchmark::State& state, Player& player) {
  if (!openOnDiskDriver(player, toneFile(2205), nullptr)) {
    state.SkipWithError("no audio output");
    return;
  }
  for (auto _ : state) {
    firstSoundAt.store(0);
    int64_t start = nowNs();
    player.play(0, 0, 1);
    if (!waitFor(firstSoundAt, 1)) {
      state.SkipWithError("the sound never reached the output");
      break;
    }
    state.SetIterationTime(static_cast<double>(firstSoundAt.load() - start) / 1e9);
    player.stopAll();
    // Two silent blocks before the next play.
    waitFor(blocksMixed, blocksMixed.load() + 2);
  }
  closePlayer(player);
}

void measureVoices(benchmark::State& state, Player& player) {
  if (!openOnDiskDriver(player, toneFile(22050 * 30), "0")) {
    state.SkipWithError("no audio output");
    return;
  }
  for (auto _ : state) {
    for (int voice = 0; voice < VOICES; ++voice) player.play(voice, (voice % 5 - 2) * 0.4, 0.2 + voice % 4 * 0.2);
    // From the end of the first block mixed with all voices to the end of one second later.
    int64_t first = blocksMixed.load() + 1;
    if (!waitFor(blocksMixed, first + BLOCKS_PER_SECOND)) {
      state.SkipWithError("the mix stopped");
      break;
    }
    int64_t cpu = cpuTimeAfterBlock[(first + BLOCKS_PER_SECOND) % CPU_TIME_RING].load() -
                  cpuTimeAfterBlock[first % CPU_TIME_RING].load();
    state.SetIterationTime(static_cast<double>(cpu) / 1e9);
    player.stopAll();
  }
  closePlayer(player);
}

void FirstSampleVantrel(benchmark::State& state) {
  RuntimePlayer player;
  measureFirstSample(state, player);
}
void FirstSamplePlain(benchmark::State& state) {
  PlainPlayer player;
  measureFirstSample(state, player);
}
void Mix32VoicesVantrel(benchmark::State& state) {
  RuntimePlayer player;
  measureVoices(state, player);
}
void Mix32VoicesPlain(benchmark::State& state) {
  PlainPlayer player;
  measureVoices(state, player);
}

}  // namespace

BENCHMARK(FirstSampleVantrel)->Name("PlayToFirstSample/vantrel")->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSamplePlain)->Name("PlayToFirstSample/plain")->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(Mix32VoicesVantrel)->Name("MixOneSecond32Voices/vantrel")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(Mix32VoicesPlain)->Name("MixOneSecond32Voices/plain")->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return vantrel::bench::runWithRatios(argc, argv); }
