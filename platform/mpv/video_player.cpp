// The video player over libmpv: the render API draws into the runtime's GL context, libmpv's
// own audio output plays the sound (none on SDL's dummy and disk audio drivers).
#include "platform/video_player.h"

#include <GL/gl.h>
#include <SDL.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace vantrel::platform {

struct VideoPlayerData {
  mpv_handle* mpv = nullptr;
  mpv_render_context* render = nullptr;
  VideoState state = VideoState::Loading;
};

namespace {

void* glProcedure(void*, const char* name) { return SDL_GL_GetProcAddress(name); }

// The absolute path of a regular file: libmpv then never reads the name as a URL or a
// protocol, and never opens a device or a folder.
bool regularFilePath(const char* name, std::string* absolute) {
  std::string native = toNativePath(name);
  struct stat info;
  if (native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char resolved[PATH_MAX];
  if (!::realpath(native.c_str(), resolved)) return false;
  *absolute = resolved;
  return true;
}

bool silentAudioDriver() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
}

void setOptions(mpv_handle* mpv, bool loop) {
  static const char* const options[][2] = {
      {"vo", "libmpv"}, {"idle", "yes"}, {"keep-open", "no"}, {"config", "no"}, {"terminal", "no"},
      {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"}, {"osc", "no"}, {"load-scripts", "no"},
      {"ytdl", "no"}, {"hwdec", "no"}, {"gpu-hwdec-interop", "no"}, {"osd-level", "0"},
      // Only the named file is opened: no references, playlists, side files or linked segments.
      {"access-references", "no"}, {"load-unsafe-playlists", "no"}, {"ordered-chapters", "no"},
      {"sub-auto", "no"}, {"audio-file-auto", "no"}, {"cover-art-auto", "no"}};
  for (const auto& option : options) mpv_set_option_string(mpv, option[0], option[1]);
  if (loop) mpv_set_option_string(mpv, "loop-file", "inf");
  if (silentAudioDriver()) mpv_set_option_string(mpv, "ao", "null");
}

}  // namespace

VideoPlayer openVideo(const char* path, bool loop) {
  std::string absolute;
  if (!path || !regularFilePath(path, &absolute)) return nullptr;
  mpv_handle* mpv = mpv_create();
  if (!mpv) return nullptr;
  setOptions(mpv, loop);
  if (mpv_initialize(mpv) < 0) {
    mpv_terminate_destroy(mpv);
    return nullptr;
  }
  mpv_opengl_init_params glParameters{glProcedure, nullptr};
  mpv_render_param parameters[] = {
      {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParameters},
      {MPV_RENDER_PARAM_INVALID, nullptr}};
  auto* player = new VideoPlayerData;
  player->mpv = mpv;
  const char* command[] = {"loadfile", absolute.c_str(), nullptr};
  if (mpv_render_context_create(&player->render, mpv, parameters) < 0 || mpv_command(mpv, command) < 0) {
    closeVideo(player);
    return nullptr;
  }
  return player;
}

VideoState pollVideo(VideoPlayer player, int waitMs) {
  double wait = waitMs > 0 ? waitMs / 1000.0 : 0;
  for (;;) {
    mpv_event* event = mpv_wait_event(player->mpv, wait);
    wait = 0;
    switch (event->event_id) {
      case MPV_EVENT_NONE:
        return player->state;
      case MPV_EVENT_FILE_LOADED:
        if (player->state == VideoState::Loading) player->state = VideoState::Playing;
        break;
      case MPV_EVENT_END_FILE: {
        auto* end = static_cast<mpv_event_end_file*>(event->data);
        bool failed = end->reason == MPV_END_FILE_REASON_ERROR || player->state == VideoState::Loading;
        player->state = failed ? VideoState::Failed : VideoState::Ended;
        break;
      }
      case MPV_EVENT_SHUTDOWN:
        if (player->state != VideoState::Failed) player->state = VideoState::Ended;
        break;
      default:
        break;
    }
  }
}

bool drawVideoFrame(VideoPlayer player, int width, int height) {
  if (!(mpv_render_context_update(player->render) & MPV_RENDER_UPDATE_FRAME)) return false;
  // libmpv expects the GL defaults for what it does not set itself.
  static const GLenum capabilities[] = {GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_CULL_FACE, GL_STENCIL_TEST,
                                        GL_SCISSOR_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_FOG};
  for (GLenum capability : capabilities) glDisable(capability);
  mpv_opengl_fbo target{0, width, height, 0};
  int flip = 1;  // the default framebuffer has its origin at the bottom
  mpv_render_param parameters[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                   {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
  return mpv_render_context_render(player->render, parameters) >= 0;
}

void reportVideoSwap(VideoPlayer player) { mpv_render_context_report_swap(player->render); }

void closeVideo(VideoPlayer player) {
  if (!player) return;
  // The render context goes first, while the GL context is current.
  if (player->render) mpv_render_context_free(player->render);
  mpv_terminate_destroy(player->mpv);
  delete player;
}

}  // namespace vantrel::platform
