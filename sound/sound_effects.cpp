// The sound slots and their commands over the platform's sound output: WAV files are read by
// the chunk walk, converted once at load, and each voice plays on its own output voice.
#include "sound/sound_effects.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/errors.h"
#include "files/appended_archive.h"
#include "files/data_stream.h"
#include "platform/audio.h"
#include "sound/wave_file.h"

namespace vantrel {

namespace {

// nextVoice is the voice playSound used last, kept below voiceCount; voiceCount 0 marks a slot
// that playSound and soundPlaying treat as empty.
struct SoundSlot {
  int voiceCount = 0;  // 0 = free
  int nextVoice = 0;
  // Voice 0 holds the samples; the other voices play the same buffer.
  platform::SoundBuffer buffer = nullptr;
};

// Created by initSound and dropped by shutdownSound; while null, openSoundDevice fails and
// playSound returns -1.
std::unique_ptr<SoundSystem> systemInstance;

// A function-local static, built on first use and kept for the process.
std::array<SoundSlot, SOUND_SLOT_COUNT>& slots() {
  static std::array<SoundSlot, SOUND_SLOT_COUNT> table;
  return table;
}

bool isSlotNumber(int slot) { return slot >= 0 && slot < SOUND_SLOT_COUNT; }

// The output voice of a slot's voice.
int outputVoice(int slot, int voice) { return slot * SOUND_VOICE_LIMIT + voice; }

// Releases the buffer, then restores the defaults, so the slot reads as free with voice 0 next.
void releaseSlot(SoundSlot& slot) {
  platform::releaseSoundBuffer(slot.buffer);
  slot = SoundSlot{};
}

// True only after openSoundDevice has succeeded for the current instance.
bool deviceReady() { return systemInstance && systemInstance->deviceOpen; }

bool readSoundBuffer(const char* name, platform::SoundBuffer* buffer) {
  DataStream stream;
  WaveFile wave;
  // False when the file cannot be opened or is not a readable WAV; false too when the platform
  // returns no buffer for the converted samples.
  if (!stream.openRead(name) || !readWaveFile(stream, &wave)) return false;
  platform::PcmFormat format;
  format.channels = wave.channels;
  format.sampleRate = wave.sampleRate;
  format.bitsPerSample = wave.bitsPerSample;
  *buffer = platform::createSoundBuffer(wave.samples.data(), wave.samples.size(), format);
  return *buffer != nullptr;
}

void stopVoiceOfSlot(int slot, int voice) { platform::stopVoice(outputVoice(slot, voice)); }

}  // namespace

SoundSystem* soundSystem() { return systemInstance.get(); }

void initSound() {
  if (!systemInstance) systemInstance = std::make_unique<SoundSystem>();
}

bool openSoundDevice() {
  if (!systemInstance) return false;
  // Only the first call per instance tries the device. A failure is remembered and not retried
  // until shutdownSound drops the instance. One output voice is opened for every voice of every
  // slot, so each slot voice maps to its own voice.
  if (!systemInstance->deviceTried) {
    systemInstance->deviceTried = true;
    systemInstance->deviceOpen = platform::openAudioOutput(SOUND_SLOT_COUNT * SOUND_VOICE_LIMIT);
  }
  return systemInstance->deviceOpen;
}

void shutdownSound() {
  // Slots are released even when no system instance exists.
  for (SoundSlot& slot : slots()) releaseSlot(slot);
  if (!systemInstance) return;
  platform::closeAudioOutput();
  systemInstance.reset();
}

void loadSound(const StringValue& name, int slot, int voices) {
  if (!isSlotNumber(slot)) {
    raiseError(ERR_OUT_OF_MEMORY);
    return;
  }
  char resolved[1024];
  // A name that cannot be resolved is tried as given.
  if (!resolveFileName(mainArchive(), name.text(), resolved, true)) {
    std::snprintf(resolved, sizeof resolved, "%s", name.text());
  }
  SoundSlot& target = slots()[slot];
  // The old contents go before loading, so a failed load leaves the slot free.
  releaseSlot(target);
  if (!openSoundDevice() || !readSoundBuffer(resolved, &target.buffer)) {
    raiseError(ERR_NO_SUCH_FILE);
    return;
  }
  // The voice count is clamped: 0 gives 1, and a count above SOUND_VOICE_LIMIT gives
  // SOUND_VOICE_LIMIT.
  target.voiceCount = voices < 1 ? 1 : (voices > SOUND_VOICE_LIMIT ? SOUND_VOICE_LIMIT : voices);
}

void freeSound(int slot) {
  if (!isSlotNumber(slot)) {
    raiseError(ERR_OUT_OF_MEMORY);
    return;
  }
  releaseSlot(slots()[slot]);
}

int findFreeSoundSlot() {
  // Searches from the highest slot down; when every slot is taken it raises the error and returns
  // -1.
  for (int slot = SOUND_SLOT_COUNT - 1; slot >= 0; --slot) {
    if (slots()[slot].voiceCount <= 0) return slot;
  }
  raiseError(ERR_OUT_OF_MEMORY);
  return -1;
}

VoiceLevels voiceLevels(double pan, double volume) {
  VoiceLevels levels;
  // NaN counts as the middle and as silence.
  double clampedPan = std::isnan(pan) ? 0.0 : (pan < -1 ? -1.0 : (pan > 1 ? 1.0 : pan));
  // Pan is clamped to -1 ... 1 and scaled: 0.5 gives 5000.
  levels.pan = static_cast<int>(std::trunc(clampedPan * 10000));
  double percent = std::isnan(volume) ? 0.0 : std::trunc(std::fmin(volume * 100, 100));
  if (percent < 1) {
    levels.volume = -10000;
  } else {
    // Volume 0.5 gives percent 50, and log10(0.5) * 2000 = -602.06, truncated to -602; a volume of
    // 1 or more gives 0.
    levels.volume = static_cast<int>(std::trunc(std::log10(percent / 100) * 2000));
  }
  return levels;
}

int playSound(int slot, double pan, double volume) {
  if (!isSlotNumber(slot)) {
    raiseError(ERR_OUT_OF_MEMORY);
    return 0;
  }
  SoundSlot& target = slots()[slot];
  if (target.voiceCount <= 0 || !deviceReady()) return -1;
  // A single-voice slot that is still playing refuses with -1. Otherwise the next voice in turn is
  // taken and stopped, even when it is still playing.
  if (platform::isVoicePlaying(outputVoice(slot, target.nextVoice))) {
    if (target.voiceCount == 1) return -1;
    target.nextVoice = (target.nextVoice + 1) % target.voiceCount;
    stopVoiceOfSlot(slot, target.nextVoice);
  }
  VoiceLevels levels = voiceLevels(pan, volume);
  if (!platform::startVoice(outputVoice(slot, target.nextVoice), target.buffer, levels.volume, levels.pan)) {
    return -1;
  }
  // The channel packs slot and voice: slot 3, voice 1 gives 769.
  return slot * 256 + target.nextVoice;
}

int soundPlaying(int channel) {
  if (channel < 0 || channel >= SOUND_CHANNEL_LIMIT) {
    raiseError(ERR_OUT_OF_MEMORY);
    return 0;
  }
  // Channel 769 gives slot 3, voice 1; a voice at or above the slot's count, as in a freed slot,
  // reports 0.
  int slot = channel >> 8;
  int voice = channel & 255;
  if (voice >= slots()[slot].voiceCount) return 0;
  return platform::isVoicePlaying(outputVoice(slot, voice)) ? 1 : 0;
}

void stopSound(int channel) {
  if (channel < 0 || channel >= SOUND_CHANNEL_LIMIT) return;
  int slot = channel >> 8;
  int voice = channel & 255;
  const SoundSlot& target = slots()[slot];
  if (voice < target.voiceCount) {
    stopVoiceOfSlot(slot, voice);
    return;
  }
  for (int each = 0; each < target.voiceCount; ++each) stopVoiceOfSlot(slot, each);
}

void stopAllSounds() {
  for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
    // Only voices below each slot's count are stopped, so free slots are skipped.
    for (int voice = 0; voice < slots()[slot].voiceCount; ++voice) stopVoiceOfSlot(slot, voice);
  }
}

}  // namespace vantrel
