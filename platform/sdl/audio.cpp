// Sound output over SDL_mixer: the device at 22050 Hz, 16-bit stereo, sound buffers converted
// with an SDL audio stream, voices mapped onto mixer channels as they start, and the music.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vantrel::platform {

struct SoundBufferData {
  Mix_Chunk* chunk = nullptr;
};

namespace {

// 512 frames per mix: about 23 ms between playSound and the first mixed sample.
constexpr int MIX_FRAMES = 512;
constexpr int FIRST_CHANNEL_COUNT = 16;

bool outputOpen = false;
int outputRate = AUDIO_OUTPUT_RATE;
Uint16 outputFormat = AUDIO_S16SYS;
int outputChannels = AUDIO_OUTPUT_CHANNELS;
// A voice gets a mixer channel when it starts; the channel's owner tells whether the voice
// still holds it, so the number of mixer channels follows the voices playing at once.
std::vector<int> channelOfVoice;
std::vector<int> ownerOfChannel;
int nextChannelToTry = 0;
Mix_Music* music = nullptr;

bool isValidVoice(int voice) {
  return outputOpen && voice >= 0 && voice < static_cast<int>(channelOfVoice.size());
}

int takeFreeChannel(int voice) {
  int count = static_cast<int>(ownerOfChannel.size());
  for (int tried = 0; tried < count; ++tried) {
    int channel = (nextChannelToTry + tried) % count;
    if (Mix_Playing(channel)) continue;
    nextChannelToTry = (channel + 1) % count;
    int previous = ownerOfChannel[channel];
    if (previous >= 0 && channelOfVoice[previous] == channel) channelOfVoice[previous] = -1;
    ownerOfChannel[channel] = voice;
    channelOfVoice[voice] = channel;
    return channel;
  }
  // Every channel plays: twice as many, never more than there are voices.
  int grown = std::min<int>(std::max(count * 2, FIRST_CHANNEL_COUNT), static_cast<int>(channelOfVoice.size()));
  if (grown <= count) return -1;
  Mix_AllocateChannels(grown);
  ownerOfChannel.resize(grown, -1);
  ownerOfChannel[count] = voice;
  channelOfVoice[voice] = count;
  nextChannelToTry = (count + 1) % grown;
  return count;
}

int toByteLevel(double gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0, 1.0) * 255)); }

}  // namespace

bool openAudioOutput(int voiceCapacity) {
  if (outputOpen) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_MID);
  // No format changes allowed: SDL converts to whatever the hardware takes.
  if (Mix_OpenAudioDevice(AUDIO_OUTPUT_RATE, AUDIO_S16SYS, AUDIO_OUTPUT_CHANNELS, MIX_FRAMES, nullptr, 0) != 0) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_QuerySpec(&outputRate, &outputFormat, &outputChannels);
  Mix_AllocateChannels(FIRST_CHANNEL_COUNT);
  ownerOfChannel.assign(FIRST_CHANNEL_COUNT, -1);
  channelOfVoice.assign(std::max(voiceCapacity, 0), -1);
  nextChannelToTry = 0;
  outputOpen = true;
  return true;
}

void closeAudioOutput() {
  if (!outputOpen) return;
  closeMusic();
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  channelOfVoice.clear();
  ownerOfChannel.clear();
  outputOpen = false;
}

bool isAudioOutputOpen() { return outputOpen; }

const char* audioDriverName() {
  const char* name = outputOpen ? SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

SoundBuffer createSoundBuffer(const uint8_t* samples, std::size_t bytes, const PcmFormat& format) {
  if (!outputOpen || (format.channels != 1 && format.channels != 2) || format.sampleRate <= 0 ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
    return nullptr;
  }
  std::size_t frameBytes = static_cast<std::size_t>(format.channels) * (format.bitsPerSample / 8);
  std::size_t frames = bytes / frameBytes;
  // The converted size is known before anything is converted; the resampler may add a few
  // frames of its filter length.
  double convertedFrames = std::ceil(static_cast<double>(frames) * outputRate / format.sampleRate) + 64;
  double outputFrameBytes = outputChannels * (SDL_AUDIO_BITSIZE(outputFormat) / 8);
  if (convertedFrames * outputFrameBytes > static_cast<double>(SOUND_BUFFER_LIMIT)) return nullptr;

  SDL_AudioStream* stream = SDL_NewAudioStream(format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB,
                                               static_cast<Uint8>(format.channels), format.sampleRate,
                                               outputFormat, static_cast<Uint8>(outputChannels), outputRate);
  if (!stream) return nullptr;
  bool converted = frames == 0 ||
                   SDL_AudioStreamPut(stream, samples, static_cast<int>(frames * frameBytes)) == 0;
  converted = converted && SDL_AudioStreamFlush(stream) == 0;
  int available = converted ? SDL_AudioStreamAvailable(stream) : 0;
  Uint8* pcm = static_cast<Uint8*>(SDL_malloc(available > 0 ? available : 1));
  if (pcm && available > 0 && SDL_AudioStreamGet(stream, pcm, available) != available) converted = false;
  SDL_FreeAudioStream(stream);
  Mix_Chunk* chunk = converted && pcm ? static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk))) : nullptr;
  if (!chunk) {
    SDL_free(pcm);
    return nullptr;
  }
  // allocated = 1: Mix_FreeChunk frees the samples with SDL_free.
  chunk->allocated = 1;
  chunk->abuf = pcm;
  chunk->alen = static_cast<Uint32>(available > 0 ? available : 0);
  chunk->volume = MIX_MAX_VOLUME;
  return new SoundBufferData{chunk};
}

void releaseSoundBuffer(SoundBuffer buffer) {
  if (!buffer) return;
  // Mix_FreeChunk halts every channel that still plays the chunk (none once the mixer is
  // closed) and frees the samples.
  Mix_FreeChunk(buffer->chunk);
  delete buffer;
}

double gainOfHundredthsDb(int level) {
  if (level <= -10000) return 0.0;
  return std::pow(10.0, std::min(level, 0) / 2000.0);
}

bool startVoice(int voice, SoundBuffer buffer, int volume, int pan) {
  if (!isValidVoice(voice) || !buffer) return false;
  stopVoice(voice);
  int channel = takeFreeChannel(voice);
  if (channel < 0) return false;
  Mix_Volume(channel, static_cast<int>(std::lround(gainOfHundredthsDb(volume) * MIX_MAX_VOLUME)));
  // The attenuated side follows the same decibel law as the volume; 255/255 removes the effect.
  int left = pan > 0 ? toByteLevel(gainOfHundredthsDb(-pan)) : 255;
  int right = pan < 0 ? toByteLevel(gainOfHundredthsDb(pan)) : 255;
  Mix_SetPanning(channel, static_cast<Uint8>(left), static_cast<Uint8>(right));
  return Mix_PlayChannel(channel, buffer->chunk, 0) == channel;
}

bool isVoicePlaying(int voice) {
  if (!isValidVoice(voice)) return false;
  int channel = channelOfVoice[voice];
  return channel >= 0 && ownerOfChannel[channel] == voice && Mix_Playing(channel) != 0;
}

void stopVoice(int voice) {
  if (!isValidVoice(voice)) return;
  int channel = channelOfVoice[voice];
  if (channel >= 0 && ownerOfChannel[channel] == voice) Mix_HaltChannel(channel);
}

// --- music -----------------------------------------------------------------------------

bool openMusic(const char* path) {
  closeMusic();
  if (!outputOpen || !path || !*path) return false;
  // Regular files only: a device or a pipe could block the decoder for ever.
  std::string native = toNativePath(path);
  struct stat info;
  if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  music = Mix_LoadMUS(native.c_str());
  return music != nullptr;
}

void closeMusic() {
  if (!music) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music);
  music = nullptr;
}

bool playMusicFromStart() { return music && Mix_PlayMusic(music, 0) == 0; }

void pauseMusicPlayback() {
  if (music) Mix_PauseMusic();
}

void resumeMusicPlayback() {
  if (music) Mix_ResumeMusic();
}

double musicLengthMs() {
  double seconds = music ? Mix_MusicDuration(music) : -1.0;
  return seconds >= 0 ? seconds * 1000.0 : -1.0;
}

bool isMusicActive() { return music && Mix_PlayingMusic() != 0; }

void setMusicPlaybackVolume(int volume) {
  if (music) Mix_VolumeMusic(std::clamp(volume, 0, MIX_MAX_VOLUME));
}

}  // namespace vantrel::platform
