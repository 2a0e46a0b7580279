// A video player that draws into the runtime's current OpenGL context and plays the clip's
// sound on its own audio output (libmpv and its render API).
#pragma once

namespace vantrel::platform {

struct VideoPlayerData;
using VideoPlayer = VideoPlayerData*;

enum class VideoState { Loading, Playing, Ended, Failed };

// Starts loading the regular file at path (never a device, folder or URL); loop plays it
// over and over. Needs a current GL context. Null when the player cannot start.
VideoPlayer openVideo(const char* path, bool loop);
// Handles what the player reported, waiting at most waitMs for the first report.
VideoState pollVideo(VideoPlayer player, int waitMs);
// Draws the next frame, fitted and centred, over the whole default framebuffer of the given
// size (the borders black) when the player has one; true when it drew.
bool drawVideoFrame(VideoPlayer player, int width, int height);
// Tells the player that the frame drawn last is on the screen now.
void reportVideoSwap(VideoPlayer player);
// Stops playback and frees the player; the GL context must still be current.
void closeVideo(VideoPlayer player);

}  // namespace vantrel::platform
