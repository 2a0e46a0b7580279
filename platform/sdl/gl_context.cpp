// The GL context over SDL: created on the runtime's window, kept across windows, swapped with
// interval 0, and the entry-point lookup.
#include "platform/gl_context.h"

#include <SDL.h>

#include "platform/sdl/current_gl_context.h"

namespace vantrel::platform {

namespace {

// The context current on this thread, read back from SDL after every call here that can change
// it. The drawing commands ask before every draw, and asking SDL costs about as much as
// sending a small quad to the GL.
thread_local SDL_GLContext currentContext = nullptr;

}  // namespace

void rereadCurrentGlContext() { currentContext = SDL_GL_GetCurrentContext(); }

GlContextHandle createGlContext(WindowHandle window) {
  if (!window) return nullptr;
  SDL_GLContext context = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
  // The runtime waits for its frame slots itself; a vsync wait would come on top.
  if (context) SDL_GL_SetSwapInterval(0);
  rereadCurrentGlContext();
  return context;
}

bool makeGlContextCurrent(WindowHandle window, GlContextHandle context) {
  if (!window || !context) return false;
  const bool made = SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(context)) == 0;
  rereadCurrentGlContext();
  return made;
}

void releaseCurrentGlContext() {
  if (SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  rereadCurrentGlContext();
}

void deleteGlContext(GlContextHandle context) {
  if (!context) return;
  if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
  rereadCurrentGlContext();
}

bool hasGlContext() { return currentContext != nullptr; }

void* findGlProcedure(const char* name) {
  if (!name || !SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void swapGlWindow(WindowHandle window) {
  if (window && hasGlContext()) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window));
}

}  // namespace vantrel::platform
