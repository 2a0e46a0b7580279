// Sound effects: 4096 numbered slots of short PCM sounds loaded from WAV files, each with up
// to four voices so that a sound can overlap itself, played with a pan and a volume.
#pragma once

#include "core/string_value.h"

namespace vantrel {

constexpr int SOUND_SLOT_COUNT = 4096;
constexpr int SOUND_VOICE_LIMIT = 4;
// A channel number packs slot * 256 + voice.
constexpr int SOUND_CHANNEL_LIMIT = SOUND_SLOT_COUNT * 256;

// The one sound system: created at start-up, released at shutdown. The output device
// (22050 Hz, 16-bit, stereo) is opened when a sound or a piece of music first needs it, so a
// program that never makes a sound never waits for the audio system. Without the system, or
// when the device cannot be opened, loading fails with code 3 and nothing plays.
struct SoundSystem {
  bool deviceTried = false;
  bool deviceOpen = false;
};
SoundSystem* soundSystem();

void initSound();
// Opens the output device on first use; false when there is no sound system or no device.
bool openSoundDevice();
// Releases every slot's voices, then the device and the system.
void shutdownSound();

// Loads the WAV file into the slot with voices clamped to 1 ... 4. A slot outside 0 ... 4095
// gives code 7; a missing or unreadable file, or no device, gives code 3 and a free slot.
void loadSound(const StringValue& name, int slot, int voices);
// Stops the slot's voices and frees it; code 7 for a slot outside 0 ... 4095.
void freeSound(int slot);
// The highest free slot; -1 and code 7 when all are used.
int findFreeSoundSlot();
// Starts the next voice of the slot once: pan -1 ... 1, volume 0 ... 1. The channel number,
// -1 when no voice could start; 0 and code 7 for a slot outside 0 ... 4095.
int playSound(int slot, double pan, double volume);
// 1 while the voice of the channel plays; 0 and code 7 for a channel outside the table.
int soundPlaying(int channel);
// Stops the voice and rewinds it; a voice number beyond the slot's voices stops them all.
// Channels outside the table do nothing.
void stopSound(int channel);
void stopAllSounds();

// What playSound hands to the output, for a pan and volume as the program gives them: both in
// hundredths of a decibel.
struct VoiceLevels {
  int volume = 0;
  int pan = 0;
};
VoiceLevels voiceLevels(double pan, double volume);

}  // namespace vantrel
