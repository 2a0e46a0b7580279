// OpenGLVerivure: its lifetime, the window and context creation with the multisample and
// software-renderer steps, extension probing, the 2D render-state reset and the release.
#include "window/engine.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "window/frame_loop.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"
#include "window/screen_orientation.h"

namespace vantrel {

namespace {

// The process-wide engine that engine() returns and setEngine() replaces; null until set.
OpenGLVerivure* theEngine = nullptr;
// The window shared with input, sound and media; releaseGlResources clears it only when it points
// at the window being destroyed.
void* theMainWindow = nullptr;
// Set by warnSoftwareRenderer and tested before the renderer check, so the warning is given at
// most once per process.
int softwareWarningGiven = 0;
// The renderer name is cached on the first call that finds a current context; rendererName owns
// the text whose c_str() glRendererName hands out.
bool rendererFetched = false;
std::string rendererName;
// Recorded by logVideoStart at each window creation or renewal; 0 until the first.
int desktopWidthSeen = 0;
int desktopHeightSeen = 0;

// The message box text used when "opengldriver.txt" opens but its first byte is zero.
const char BUILTIN_DRIVER_TEXT[] =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE unterst\xfc"
    "tzt!";

// The slot's function-pointer type is deduced from the argument, so one template casts the
// lookup's generic pointer for every entry point.
template <typename Function>
void fetchEntry(Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(platform::findGlProcedure(name));
}

// A plain substring test, so a partial name such as "_texture_format_BGRA8888" matches any listed
// extension that contains it.
bool hasExtension(const char* extensions, const char* name) { return std::strstr(extensions, name) != nullptr; }

void logFormatted(const char* format, const char* text) {
  // For a format with one %s, the output is the two lengths minus the two characters of "%s", so
  // this size always fits. Example: a 26-character format and a 1-character text give 27
  // characters of room and 25 written.
  std::string line(std::strlen(format) + std::strlen(text), '\0');
  int length = std::snprintf(line.data(), line.size() + 1, format, text);
  // Trimmed to what snprintf wrote; a negative result leaves an empty line.
  line.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  appendToLog(line.c_str());
}

// Entry points of extensions the GL names. A window system's lookup may hand out a pointer
// for any name, so a set is fetched only when its extension is listed.
void probeExtensions(OpenGLVerivure* engine) {
  GlExtensions& ext = glExtensions();
  // Cleared before probing, so an extension the current context does not list leaves a null
  // pointer rather than one from an earlier probe.
  ext = GlExtensions{};
  const char* listed = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // A null list becomes "", so every test below fails and no entry point is fetched.
  const char* extensions = listed ? listed : "";
  if (hasExtension(extensions, "GL_ARB_multitexture")) {
    fetchEntry(ext.glActiveTextureARB, "glActiveTextureARB");
    fetchEntry(ext.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    fetchEntry(ext.glClientActiveTextureARB, "glClientActiveTextureARB");
    // Nested: the buffer-object entries are fetched only when multitexture is listed too.
    if (hasExtension(extensions, "GL_ARB_vertex_buffer_object")) {
      fetchEntry(ext.glGenBuffersARB, "glGenBuffersARB");
      fetchEntry(ext.glBindBufferARB, "glBindBufferARB");
      fetchEntry(ext.glBufferDataARB, "glBufferDataARB");
      fetchEntry(ext.glBufferSubDataARB, "glBufferSubDataARB");
      fetchEntry(ext.glDeleteBuffersARB, "glDeleteBuffersARB");
      fetchEntry(ext.glMapBufferARB, "glMapBufferARB");
      fetchEntry(ext.glUnmapBufferARB, "glUnmapBufferARB");
      fetchEntry(ext.glGetBufferParameterivARB, "glGetBufferParameterivARB");
    }
  }
  // Shader entries need both extensions listed.
  if (hasExtension(extensions, "GL_ARB_fragment_program") && hasExtension(extensions, "GL_ARB_shader_objects")) {
    fetchEntry(ext.glCreateProgramObjectARB, "glCreateProgramObjectARB");
    fetchEntry(ext.glDeleteObjectARB, "glDeleteObjectARB");
    fetchEntry(ext.glCreateShaderObjectARB, "glCreateShaderObjectARB");
    fetchEntry(ext.glShaderSourceARB, "glShaderSourceARB");
    fetchEntry(ext.glCompileShaderARB, "glCompileShaderARB");
    fetchEntry(ext.glGetObjectParameterivARB, "glGetObjectParameterivARB");
    fetchEntry(ext.glAttachObjectARB, "glAttachObjectARB");
    fetchEntry(ext.glGetInfoLogARB, "glGetInfoLogARB");
    fetchEntry(ext.glLinkProgramARB, "glLinkProgramARB");
    fetchEntry(ext.glUseProgramObjectARB, "glUseProgramObjectARB");
    fetchEntry(ext.glGetUniformLocationARB, "glGetUniformLocationARB");
    fetchEntry(ext.glUniform1fARB, "glUniform1fARB");
    fetchEntry(ext.glUniform1iARB, "glUniform1iARB");
    fetchEntry(ext.glGetAttribLocationARB, "glGetAttribLocationARB");
    fetchEntry(ext.glVertexAttrib1fARB, "glVertexAttrib1fARB");
  }
  engine->bgraSupported =
      hasExtension(extensions, "_texture_format_BGRA8888") || hasExtension(extensions, "GL_EXT_bgra") ? 1 : 0;
  if (engine->bgraSupported) {
    appendToLog("BGRA ext supported\n");
  } else {
    // When BGRA is missing, the whole extension list is logged after the line.
    logFormatted("BGRA ext NOT supported\n%s\n", extensions);
  }
  GLint textureLimit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
  char line[64];
  // 64 bytes hold the fixed text plus any int.
  std::snprintf(line, sizeof line, "Texture size limit: %d\n", static_cast<int>(textureLimit));
  appendToLog(line);

  appendToLog("init fbo\n");
  if (hasExtension(extensions, "GL_EXT_framebuffer_object")) {
    fetchEntry(ext.glBindRenderbufferEXT, "glBindRenderbufferEXT");
    fetchEntry(ext.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT");
    fetchEntry(ext.glGenRenderbuffersEXT, "glGenRenderbuffersEXT");
    fetchEntry(ext.glRenderbufferStorageEXT, "glRenderbufferStorageEXT");
    fetchEntry(ext.glBindFramebufferEXT, "glBindFramebufferEXT");
    fetchEntry(ext.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    fetchEntry(ext.glGenFramebuffersEXT, "glGenFramebuffersEXT");
    fetchEntry(ext.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT");
    fetchEntry(ext.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT");
    fetchEntry(ext.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT");
    fetchEntry(ext.glGetFramebufferAttachmentParameterivEXT, "glGetFramebufferAttachmentParameterivEXT");
  }
  // Derived from one entry: true only when the framebuffer extension is listed and the lookup
  // returned a pointer for glGenFramebuffersEXT.
  ext.framebuffersSupported = ext.glGenFramebuffersEXT != nullptr;
  if (!ext.framebuffersSupported) appendToLog("can't use framebuffer object\n");
}

// A window with a multisample format: the requested count first, then half of it while
// half is not zero. Null when none can be made.
platform::WindowHandle createMultisampleWindow(int width, int height, int request) {
  int samples = request;
  // Example: a request of 8 tries 8, 4, 2 and 1, then returns null; a request of 6 tries 6, 3 and
  // 1.
  for (;;) {
    platform::WindowHandle window = platform::createWindow("Vantrel", width, height, samples);
    if (window || samples / 2 == 0) return window;
    samples /= 2;
  }
}

void storeSize(OpenGLVerivure* engine, int width, int height, int colourBits) {
  engine->screenWidth = width;
  engine->screenHeight = height;
  engine->colourBits = colourBits;
  // Every size store also marks the window as not full screen; enterFullScreen sets the flag again
  // after renewal.
  engine->fullScreen = 0;
}

}  // namespace

OpenGLVerivure::OpenGLVerivure()
    : spriteTable(new SpriteRecord[SPRITE_COUNT]()), alphaMasks(SPRITE_COUNT, nullptr) {}

OpenGLVerivure::~OpenGLVerivure() {
  // The surfaces are released first, while the window and context still exist; releaseGlResources
  // then deletes the textures and the window, and only after that is the context itself deleted.
  if (engineHooks().releaseSurfaces) engineHooks().releaseSurfaces(*this);
  releaseGlResources(this);
  if (glContext) {
    platform::deleteGlContext(glContext);
    glContext = nullptr;
  }
  // Frees any mask releaseGlResources did not reach, including the last slot, which its loop
  // leaves out; deleting a null pointer does nothing.
  for (uint8_t*& mask : alphaMasks) {
    delete[] mask;
    mask = nullptr;
  }
  delete[] spriteTable;
  spriteTable = nullptr;
}

OpenGLVerivure* engine() { return theEngine; }
void setEngine(OpenGLVerivure* instance) { theEngine = instance; }
void* mainWindow() { return theMainWindow; }
void setMainWindow(void* window) { theMainWindow = window; }

EngineHooks& engineHooks() {
  static EngineHooks hooks;
  return hooks;
}

GlExtensions& glExtensions() {
  static GlExtensions extensions;
  return extensions;
}

int desktopScreenWidth() { return desktopWidthSeen; }
int desktopScreenHeight() { return desktopHeightSeen; }

const char* glRendererName() {
  // Without a current context nothing is cached and "" is returned, so a later call with a context
  // still fetches the name.
  if (!rendererFetched && platform::hasGlContext()) {
    const GLubyte* name = glGetString(GL_RENDERER);
    rendererName = name ? reinterpret_cast<const char*>(name) : "";
    rendererFetched = true;
  }
  return rendererName.c_str();
}

int softwareRendererDetected() { return softwareWarningGiven; }

bool isSoftwareRendererName(const char* renderer) {
  if (!renderer) return false;
  // Three names match as substrings anywhere in the renderer string; the last must match exactly.
  return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
         std::strstr(renderer, "Software Rasterizer") || std::strcmp(renderer, "Mesa Windows GDI Driver") == 0;
}

void warnSoftwareRenderer() {
  appendToLog("*** OpenGL Software Emulation - update driver!\n");
  // The flag is set before the file is opened, so the warning counts as given even when no box is
  // shown.
  softwareWarningGiven = 1;
  platform::FileHandle file = platform::openFileForReading("opengldriver.txt");
  if (file == platform::NO_FILE) return;
  // Zero-filled and read to at most 2047 bytes, so the text always ends in a zero byte; an empty
  // file leaves text[0] zero and the built-in text is shown.
  char text[2048] = {};
  platform::readFile(file, text, sizeof text - 1);
  platform::closeFile(file);
  platform::showWarningBox("No OpenGL Hardware Drivers", text[0] ? text : BUILTIN_DRIVER_TEXT);
}

namespace {

void setFrameTimeFromRate(OpenGLVerivure* engine, int frameRate) {
  // Example: 60 gives 16.666... ms per frame; 0 or a negative rate gives 2 ms.
  engine->frameTime = frameRate > 0 ? 1000.0 / frameRate : 2.0;
}

void logVideoStart() {
  appendToLog("WIN32 init video\n");
  desktopWidthSeen = platform::desktopWidth();
  desktopHeightSeen = platform::desktopHeight();
}

// What creation does once the window has a current context: the renderer check, the first
// clear and present, extension probing and the 2D defaults.
void prepareWindowAndContext(OpenGLVerivure* engine, int width, int height, int colourBits, bool hide) {
  if (!softwareWarningGiven && isSoftwareRendererName(glRendererName())) warnSoftwareRenderer();

  // The first clear and present run before probing; glGetString needs the context that is current
  // by now.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  storeSize(engine, width, height, colourBits);
  appendToLog("get accurate timer - 1st call\n");
  // The frame clock starts from now, ahead of the first swapAndWait that paces against it.
  engine->nextFrameTime = elapsedMs();
  appendToLog("flip - 1st call\n");
  swapAndWait(engine, nullptr);
  probeExtensions(engine);
  // Only creation passes true, so a new window stays hidden; renewal leaves a full-screen window
  // shown.
  if (hide) platform::hideWindow(engine->window);
  appendToLog("2D VP\n");
  resetRenderState(engine);
  appendToLog("OGRB init [OK]\n");
}

}  // namespace

bool createGlWindow(OpenGLVerivure* engine, void* instance, int width, int height, int colourBits,
                    int frameRate, int multisample) {
  // The frame time is stored before anything can fail, so a failed creation still leaves it set.
  setFrameTimeFromRate(engine, frameRate);
  if (!platform::initVideo()) return false;
  engine->instance = instance;
  engine->multisample = multisample;
  logVideoStart();

  // SDL fixes a window's pixel format when it creates it, so a multisample request is tried
  // first and the plain format is the fallback.
  int request = engine->multisample;
  platform::WindowHandle window = request ? createMultisampleWindow(width, height, request) : nullptr;
  // Cleared whatever the outcome, so the engine never reports a multisample count after creation.
  engine->multisample = 0;
  // The fallback call when no multisample format could be made or none was asked for.
  if (!window) window = platform::createWindow("Vantrel", width, height, -1);
  if (!window) return false;
  engine->window = window;
  // 0 colour bits means the desktop depth; 0 width or height means the window's client size in
  // that axis.
  if (colourBits == 0) colourBits = platform::desktopBitsPerPixel();
  if (width == 0 || height == 0) {
    int clientWidth = 0, clientHeight = 0;
    platform::windowClientSize(window, &clientWidth, &clientHeight);
    if (width == 0) width = clientWidth;
    if (height == 0) height = clientHeight;
  }
  storeSize(engine, width, height, colourBits);

  // The context outlives windows, so textures survive a new window.
  if (!engine->glContext) {
    // Reused when it can be made current on the new window; otherwise it is replaced, and textures
    // of the old context are lost with it.
    engine->glContext = platform::createGlContext(window);
  } else if (!platform::makeGlContextCurrent(window, engine->glContext)) {
    platform::deleteGlContext(engine->glContext);
    engine->glContext = platform::createGlContext(window);
  }
  if (!engine->glContext || !platform::makeGlContextCurrent(window, engine->glContext)) {
    // Without a context nothing can be drawn; the runtime goes on without a window.
    releaseGlResources(engine);
    return false;
  }

  prepareWindowAndContext(engine, width, height, colourBits, true);
  return true;
}

bool renewGlWindow(OpenGLVerivure* engine, int frameRate) {
  if (!engine->window || !engine->glContext) return false;
  setFrameTimeFromRate(engine, frameRate);
  engine->multisample = 0;
  logVideoStart();
  // Renewal never creates a context; one that cannot be made current ends it with false.
  if (!platform::makeGlContextCurrent(engine->window, engine->glContext)) return false;
  prepareWindowAndContext(engine, engine->screenWidth, engine->screenHeight, engine->colourBits, false);
  return true;
}

void setWindowViewport(OpenGLVerivure* engine, int x, int y, int w, int h) {
  if (!engine->window || !platform::hasGlContext()) return;
  int orientation = engine->orientation;
  // Orientations 1 and 3 are quarter turns, so width and height swap. Example: an 800x600 screen
  // at orientation 1 with w 0 gets the viewport 600 wide and 800 high.
  bool quarterTurn = orientation == 1 || orientation == 3;
  if (w <= 0 || h <= 0) {
    x = 0;
    y = 0;
    w = quarterTurn ? engine->screenHeight : engine->screenWidth;
    h = quarterTurn ? engine->screenWidth : engine->screenHeight;
  }
  static const GLfloat TURNS[3][16] = {
      {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  };
  glMatrixMode(GL_PROJECTION);
  // Orientations 1 to 3 load their turn into the projection; any other value uses the identity.
  if (orientation >= 1 && orientation <= 3) {
    glLoadMatrixf(TURNS[orientation - 1]);
  } else {
    glLoadIdentity();
  }
  noteModelViewChange();
  GlViewportRect rect = orientedViewport(orientation, x, y, w, h, engine->screenWidth, engine->screenHeight);
  glViewport(rect.x, rect.y, rect.width, rect.height);
  // Multiplied onto the turn, so program y runs down from the top-left corner in w by h units.
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The stored viewport is the unturned one in program coordinates, not the GL rectangle.
  engine->viewportX = x;
  engine->viewportY = y;
  engine->viewportWidth = w;
  engine->viewportHeight = h;
}

void setWholeViewport(OpenGLVerivure* engine) {
  // The hook replaces the window viewport only while an off-screen target is set; without the hook
  // the window viewport is used even then.
  if (engine->renderTarget != -1 && engineHooks().resetViewport) {
    engineHooks().resetViewport(*engine);
  } else {
    setWindowViewport(engine, 0, 0, 0, 0);
  }
}

void resetRenderState(OpenGLVerivure* engine) {
  if (!engine || !engine->window || !platform::hasGlContext()) return;
  setWholeViewport(engine);
  // Invalidated first, so the cached enables and disables below do not rely on state recorded
  // before the reset.
  invalidateGlStateCache();
  glDisableCached(GL_DEPTH_TEST);
  glDisableCached(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glEnableCached(GL_ALPHA_TEST);
  // Example: 0.05 becomes floor(12.75) = 12 in setGlAlphaReference, so alpha bytes of 13 and up
  // pass.
  engine->alphaTestRef = 0.05f;
  setGlAlphaReference(engine->alphaTestRef);
  glColor4f(1, 1, 1, 1);
  glDisableCached(GL_FOG);
  glDisableCached(GL_LINE_SMOOTH);
  glDisableCached(GL_POINT_SMOOTH);
  glDisableCached(GL_STENCIL_TEST);
  glDisableCached(GL_NORMALIZE);
  glDisableCached(GL_LIGHTING);
  glShadeModel(GL_FLAT);
  glDisableCached(GL_COLOR_MATERIAL);
  glDisableCached(GL_DITHER);
  glDisableCached(GL_POLYGON_SMOOTH);
  glDisableCached(GL_POLYGON_OFFSET_POINT);
  glDisableCached(GL_AUTO_NORMAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  glHint(GL_FOG_HINT, GL_FASTEST);
  engine->smoothing = 1;
  // Without the hook, only texture unit state for GL_TEXTURE_2D is unbound and disabled here.
  if (engineHooks().unbindTextures) {
    engineHooks().unbindTextures(*engine);
  } else {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableCached(GL_TEXTURE_2D);
  }
  glDisableCached(GL_BLEND);
  engine->alphaMode = 1.0f;
  glColor4f(1, 1, 1, 1);
}

void releaseGlResources(OpenGLVerivure* engine) {
  // GL calls run only with a current context; masks, records and the window are released either
  // way.
  bool onContext = platform::hasGlContext();
  if (onContext) glBindTexture(GL_TEXTURE_2D, 0);
  noteTextureChange();
  // Sprites 0-65535 as deleteSprite leaves them: no mask, no textures, an empty record.
  for (int sprite = 0; sprite < SPRITE_COUNT - 1; ++sprite) {
    SpriteRecord& record = engine->spriteTable[sprite];
    uint8_t*& mask = engine->alphaMasks[sprite];
    // Records already empty are skipped, so a repeated release costs only the scan.
    if (!mask && !record.texture && !record.mipTexture) continue;
    delete[] mask;
    mask = nullptr;
    if (onContext && record.texture) glDeleteTextures(1, &record.texture);
    if (onContext && record.mipTexture) glDeleteTextures(1, &record.mipTexture);
    record = emptySpriteRecord();
  }
  // The large-image hook runs only when its textures can still be deleted.
  if (onContext && engineHooks().releaseLargeImages) engineHooks().releaseLargeImages(*engine);
  if (engine->window) {
    if (engine->fullScreen) {
      platform::leaveFullScreenMode(engine->window);
      engine->fullScreen = 0;
    }
    // The context is detached before its window is destroyed; the context object survives for the
    // next window.
    platform::releaseCurrentGlContext();
    platform::destroyWindow(engine->window);
    if (theMainWindow == engine->window) theMainWindow = nullptr;
    engine->window = nullptr;
  }
  // Zero sizes mark that no window exists; createGlWindow stores new ones.
  engine->screenWidth = 0;
  engine->screenHeight = 0;
}

void setGlAlphaReference(float t) {
  // Example: t 0.5 gives floor(127.5) = 127, so byte 127 fails and 128 passes, exactly b / 255 >
  // 0.5.
  const double lastFailing = std::floor(static_cast<double>(t) * 255.0);
  glAlphaFunc(GL_GREATER, static_cast<GLclampf>(lastFailing / 255.0));
}

void setSmoothing(int value) {
  // Ignored when no engine exists; any nonzero value stores 1.
  if (theEngine) theEngine->smoothing = value ? 1 : 0;
}

}  // namespace vantrel
