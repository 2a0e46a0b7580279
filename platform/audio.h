// Sound output for the runtime: one output device in a fixed format, sound buffers converted
// to that format once, voices that play a buffer once with a volume and a pan, and one piece
// of music at a time (SDL_mixer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::platform {

// The output format the runtime asks for: 22050 samples per second, 16 bits, 2 channels.
constexpr int AUDIO_OUTPUT_RATE = 22050;
constexpr int AUDIO_OUTPUT_CHANNELS = 2;

// Opens the default output device. voiceCapacity is the number of voice numbers the caller
// will use (0 ... voiceCapacity - 1). False when no device can be opened; then every voice
// and music call below does nothing and reports failure.
bool openAudioOutput(int voiceCapacity);
void closeAudioOutput();
bool isAudioOutputOpen();
// The name of the audio driver in use ("pulseaudio", "dummy", "disk", ...), "" when closed.
const char* audioDriverName();

// PCM as a WAV file holds it: 8-bit unsigned or 16-bit signed little-endian samples,
// channels interleaved.
struct PcmFormat {
  int channels = 0;       // 1 or 2
  int sampleRate = 0;
  int bitsPerSample = 0;  // 8 or 16
};

// The most bytes a converted sound buffer may take.
constexpr std::size_t SOUND_BUFFER_LIMIT = std::size_t{256} << 20;

struct SoundBufferData;
using SoundBuffer = SoundBufferData*;
// The samples converted to the output format; null without a device, for a format that
// cannot be converted, or when the result would exceed SOUND_BUFFER_LIMIT.
SoundBuffer createSoundBuffer(const uint8_t* samples, std::size_t bytes, const PcmFormat& format);
// Stops every voice that plays the buffer, then frees it.
void releaseSoundBuffer(SoundBuffer buffer);

// Plays the buffer once from its start on the voice (stopping what the voice played).
// volume and pan in hundredths of a decibel: volume -10000 ... 0 attenuates both sides, pan
// < 0 attenuates the right side by -pan, pan > 0 the left side by pan.
bool startVoice(int voice, SoundBuffer buffer, int volume, int pan);
bool isVoicePlaying(int voice);
// Stops the voice; the next start begins at the buffer's start.
void stopVoice(int voice);
// The gain a level in hundredths of a decibel stands for: 10^(level / 2000), 0 at -10000.
double gainOfHundredthsDb(int level);

// --- music -----------------------------------------------------------------------------
// Opens the piece at path for playing (stopped); false when there is no device or the file
// cannot be read or decoded. Any previous piece is closed first.
bool openMusic(const char* path);
void closeMusic();
// Plays the open piece from its start.
bool playMusicFromStart();
void pauseMusicPlayback();
void resumeMusicPlayback();
// The length in ms; -1 when the decoder cannot tell.
double musicLengthMs();
// True while the open piece plays or is paused before its end.
bool isMusicActive();
// volume 0 ... 128.
void setMusicPlaybackVolume(int volume);

}  // namespace vantrel::platform
