// The runtime's window over SDL2: creation with the GL attributes, show/hide/caption/position,
// display modes and usable bounds, the event queue and the warning box.
#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/current_gl_context.h"

namespace vantrel::platform {

namespace {

// The cast assumes every non-null handle came from createWindow, which returns the SDL_Window
// pointer itself as the handle.
SDL_Window* sdlWindow(WindowHandle window) { return static_cast<SDL_Window*>(window); }

// When set, showWarningBox hands its caption and text here unconverted and shows no SDL box; null
// selects the SDL box.
MessageBoxSink messageBoxSink = nullptr;

// Must run before SDL_CreateWindow, which reads these attributes; resetting first keeps an earlier
// window's attributes from carrying over. Multisampling traced: -1 gives buffers 0 and samples 0,
// 0 gives buffers 1 and samples 0, 4 gives buffers 1 and samples 4.
void setGlAttributes(int multisampleCount) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisampleCount >= 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisampleCount > 0 ? multisampleCount : 0);
}

// A variable that is set but empty counts as unset, so DISPLAY="" with no WAYLAND_DISPLAY gives
// false.
bool hasDisplayEnvironment() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

// One UTF-8 sequence decoded; false when it is not valid UTF-8.
bool decodeUtf8(const unsigned char*& cursor, const unsigned char* end, uint32_t* codePoint) {
  // The lead byte is consumed even when it turns out invalid, so every call moves the cursor at
  // least one byte and the callers' loops always progress. Example: C3 A9 gives lead & 0x1F = 3,
  // then (3 << 6) | 0x29 = 0xE9.
  unsigned char lead = *cursor++;
  int extra = 0;
  uint32_t value = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  for (int i = 0; i < extra; ++i) {
    // A sequence cut short by the end, or broken by a byte that is not 10xxxxxx, fails; that byte
    // is not consumed, so the next call starts on it.
    if (cursor >= end || (*cursor & 0xC0) != 0x80) return false;
    value = (value << 6) | (*cursor++ & 0x3F);
  }
  *codePoint = value;
  return true;
}

// The whole string must decode; an empty string counts as valid.
bool isValidUtf8(const char* text) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = cursor + std::strlen(text);
  uint32_t codePoint;
  while (cursor < end) {
    if (!decodeUtf8(cursor, end, &codePoint)) return false;
  }
  return true;
}

// The runtime's texts are Latin-1; SDL wants UTF-8. Text that already is UTF-8 passes as is.
std::string toUtf8(const char* text) {
  // The check covers the whole text: a Latin-1 text whose high bytes happen to form valid
  // sequences, such as the bytes C3 A9, is passed on unchanged and read as UTF-8.
  if (isValidUtf8(text)) return text;
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p));
    } else {
      // Each Latin-1 byte of 0x80 or above becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then
      // 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (*p >> 6)));
      out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
    }
  }
  return out;
}

void appendCharacter(WindowEvent* event, uint32_t character) {
  // Code points above 255 have no Latin-1 byte and are dropped. Once 32 bytes are held, further
  // characters of the same event are dropped without notice.
  if (character > 255 || event->characterCount >= static_cast<int>(sizeof event->characters)) return;
  event->characters[event->characterCount++] = static_cast<uint8_t>(character);
}

// Clearing the event first means every SDL event this switch does not handle comes out as Other
// with no characters.
void translateEvent(const SDL_Event& sdl, WindowEvent* event) {
  *event = WindowEvent{};
  switch (sdl.type) {
    case SDL_QUIT:
      event->kind = WindowEventKind::CloseRequested;
      break;
    case SDL_WINDOWEVENT:
      // Window events other than these three, such as resize or expose, stay Other.
      if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_LOST) event->kind = WindowEventKind::FocusLost;
      if (sdl.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) event->kind = WindowEventKind::FocusGained;
      if (sdl.window.event == SDL_WINDOWEVENT_CLOSE) event->kind = WindowEventKind::CloseRequested;
      break;
    case SDL_TEXTINPUT: {
      event->kind = WindowEventKind::Characters;
      // SDL delivers text as UTF-8; invalid sequences are skipped, because a failed decode still
      // advances the cursor.
      const unsigned char* cursor = reinterpret_cast<const unsigned char*>(sdl.text.text);
      const unsigned char* end = cursor + std::strlen(sdl.text.text);
      uint32_t codePoint;
      while (cursor < end) {
        if (decodeUtf8(cursor, end, &codePoint)) appendCharacter(event, codePoint);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      // Only vertical motion counts, so a purely horizontal scroll stays Other. Only the sign is
      // kept: y = 3 gives step 1, and y = 3 with a flipped direction gives -1.
      if (sdl.wheel.y != 0) {
        event->kind = WindowEventKind::MouseWheel;
        int motion = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -sdl.wheel.y : sdl.wheel.y;
        event->wheelStep = motion > 0 ? 1 : -1;
      }
      break;
    case SDL_KEYDOWN:
      // Control characters never come as text input; these keys type one.
      if (sdl.key.keysym.scancode == SDL_SCANCODE_RETURN || sdl.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)
        appendCharacter(event, 13);
      if (sdl.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) appendCharacter(event, 8);
      if (sdl.key.keysym.scancode == SDL_SCANCODE_TAB) appendCharacter(event, 9);
      // Other keys leave the kind at Other; Return, Backspace and Tab each become a one-byte
      // Characters event.
      if (event->characterCount) event->kind = WindowEventKind::Characters;
      break;
    default:
      break;
  }
}

}  // namespace

bool initVideo() {
  // An earlier successful start returns here, so the hints below are set only on the first call.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The runtime ends itself through its own paths; SDL must not turn SIGINT into an event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // An explicit SDL_VIDEODRIVER wins over the offscreen fallback, even when no display variable is
  // set.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!(driver && *driver) && !hasDisplayEnvironment()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // Starting video also starts SDL's events subsystem, which isEventQueued and takeEvent check
  // for.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // SDL unloads the GL library with the last GL window, and with it (on EGL) the context;
  // one reference of our own keeps the context alive while the window is re-created.
  SDL_GL_LoadLibrary(nullptr);
  SDL_DisableScreenSaver();
  return true;
}

std::string videoDriverName() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

std::string windowSystemError() {
  const char* text = SDL_GetError();
  // Callers always get a non-empty message, even when SDL recorded none.
  return text && *text ? text : "unknown reason";
}

// Starts video on demand, so no earlier initVideo call is needed. Null when that start or
// SDL_CreateWindow fails; windowSystemError then gives the reason. The window is placed at 0,0 and
// stays hidden until showWindow.
WindowHandle createWindow(const char* caption, int width, int height, int multisampleCount) {
  if (!initVideo()) return nullptr;
  setGlAttributes(multisampleCount);
  SDL_Window* window = SDL_CreateWindow(caption, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  return window;
}

void destroyWindow(WindowHandle window) {
  if (!window) return;
  // SDL leaves no context current when the window it was current on goes.
  SDL_DestroyWindow(sdlWindow(window));
  // Runs only after the destroy, once SDL has changed which context is current.
  rereadCurrentGlContext();
}

void showWindow(WindowHandle window) {
  if (window) SDL_ShowWindow(sdlWindow(window));
}

void hideWindow(WindowHandle window) {
  if (window) SDL_HideWindow(sdlWindow(window));
}

void raiseWindow(WindowHandle window) {
  if (window) SDL_RaiseWindow(sdlWindow(window));
}

void setWindowCaption(WindowHandle window, const char* caption) {
  // A null caption is set as an empty title. windowCaption returns SDL's stored title, which is
  // UTF-8, not the Latin-1 passed in here.
  if (window) SDL_SetWindowTitle(sdlWindow(window), toUtf8(caption ? caption : "").c_str());
}

std::string windowCaption(WindowHandle window) {
  if (!window) return "";
  const char* title = SDL_GetWindowTitle(sdlWindow(window));
  return title ? title : "";
}

void setWindowPosition(WindowHandle window, int x, int y) {
  if (window) SDL_SetWindowPosition(sdlWindow(window), x, y);
}

// The outputs are zeroed first, so a null window gives 0 x 0.
void windowClientSize(WindowHandle window, int* width, int* height) {
  *width = 0;
  *height = 0;
  if (window) SDL_GetWindowSize(sdlWindow(window), width, height);
}

void setWindowClientSize(WindowHandle window, int width, int height) {
  // Zero or negative sizes are ignored, leaving the window as it is.
  if (window && width > 0 && height > 0) SDL_SetWindowSize(sdlWindow(window), width, height);
}

int desktopWidth() {
  SDL_DisplayMode mode;
  // Each desktop query asks SDL afresh about display 0 and gives 0 when the mode cannot be read.
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : 0;
}

int desktopHeight() {
  SDL_DisplayMode mode;
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : 0;
}

int desktopBitsPerPixel() {
  SDL_DisplayMode mode;
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? static_cast<int>(SDL_BITSPERPIXEL(mode.format)) : 0;
}

bool usableDisplayArea(WindowHandle window, DisplayRectangle* area) {
  // A null window, or one whose display SDL cannot tell, falls back to display 0.
  int display = window ? SDL_GetWindowDisplayIndex(sdlWindow(window)) : 0;
  if (display < 0) display = 0;
  SDL_Rect bounds;
  if (SDL_GetDisplayUsableBounds(display, &bounds) != 0) return false;
  *area = DisplayRectangle{bounds.x, bounds.y, bounds.w, bounds.h};
  return true;
}

bool enterFullScreenMode(WindowHandle window, int width, int height, int bitsPerPixel) {
  if (!window) return false;
  int display = SDL_GetWindowDisplayIndex(sdlWindow(window));
  if (display < 0) return false;
  int count = SDL_GetNumDisplayModes(display);
  // The first listed mode that matches the size, and the depth when bitsPerPixel is non-zero, is
  // taken; bitsPerPixel 0 accepts any depth. Once a mode matches, a failure to set it returns
  // false without trying later modes.
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    if (mode.w != width || mode.h != height) continue;
    if (bitsPerPixel && static_cast<int>(SDL_BITSPERPIXEL(mode.format)) != bitsPerPixel) continue;
    if (SDL_SetWindowDisplayMode(sdlWindow(window), &mode) != 0) return false;
    return SDL_SetWindowFullscreen(sdlWindow(window), SDL_WINDOW_FULLSCREEN) == 0;
  }
  return false;
}

void leaveFullScreenMode(WindowHandle window) {
  if (window) SDL_SetWindowFullscreen(sdlWindow(window), 0);
}

void gatherEvents() {
  // Before video is started this does nothing.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
}

bool isEventQueued() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_Event event;
  // Only looks at what is already queued without pumping; gatherEvents must run first to see new
  // window-system events.
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool takeEvent(WindowEvent* event) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_Event sdl;
  // Each queued SDL event is removed, including those that translate to Other.
  if (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) return false;
  translateEvent(sdl, event);
  return true;
}

void showArrowCursor() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // Created once, on the first call after video is up, and kept for the rest of the process. If
  // creation fails it stays null, and every later call does nothing.
  static SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow) SDL_SetCursor(arrow);
}

void setMessageBoxSink(MessageBoxSink sink) { messageBoxSink = sink; }

void showWarningBox(const char* caption, const char* text) {
  if (messageBoxSink) {
    messageBoxSink(caption, text);
    return;
  }
  // Without a display the box cannot be shown; that is not an error.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, toUtf8(caption).c_str(), toUtf8(text).c_str(), nullptr);
}

}  // namespace vantrel::platform
