// The runtime start-up steps in their fixed order, with the log lines each step writes, and
// the engine's and the window's end.
#include "window/runtime_startup.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/named_functions.h"
#include "core/project_settings.h"
#include "core/runtime_hooks.h"
#include "files/appended_archive.h"
#include "platform/files.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "transforms/random.h"
#include "window/display_modes.h"
#include "window/engine.h"
#include "window/frame_loop.h"

namespace vantrel {

namespace {

// Set when startRuntime creates the engine and cleared by destroyEngine. It stays true even when
// window creation fails.
bool engineExists = false;

// Backslashes become forward slashes, so the folder split and the archive paths use a single
// separator.
std::string programPath() {
  std::string path = platform::executablePath();
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string programFolder() {
  std::string folder = programPath();
  // Cuts at the last separator; a path without one is returned whole. Example: "C:/games/run.exe"
  // gives "C:/games".
  std::size_t cut = folder.find_last_of("/\\");
  if (cut != std::string::npos) folder.resize(cut);
  return folder;
}

// A log path that is a folder is removed as a folder; otherwise the file is deleted, so the log
// starts empty.
void startNewLog() {
  StringValue logPath = runtimeLogPath();
  if (platform::pathKind(logPath.text()) == platform::PathKind::Folder) {
    platform::removeFolder(logPath.text());
  } else {
    platform::deleteFile(logPath.text());
  }
  appendToLog("Start new log...\n");
}

// Sets both frame stamps and the timer offset to now. runtimeMs then restarts from 0, and
// frameTimeMs returns 1.0 until the next present.
void takeFrameStamps() { setFrameStamps(elapsedMs()); }

}  // namespace

// Each log line is written before its step, so the last line in the log names the step where
// start-up stopped.
void startRuntime(int showFlag, const char* title) {
  const ProjectSettings& settings = projectSettings();
  StartupHooks& hooks = startupHooks();
  startNewLog();
  setAutoPause(1);
  appendToLog("timer\n");
  initTimer();
  appendToLog("rbow\n");
  OpenGLVerivure* e = new OpenGLVerivure();
  setEngine(e);
  engineExists = true;
  appendToLog("rbow init\n");

  // On failure the engine stays created, but every later step is skipped, including archives,
  // fonts and sound.
  if (!createGlWindow(e, nullptr, settings.screenWidth, settings.screenHeight, 0, settings.framesPerSecond,
                      settings.windowOption)) {
    // The program still runs but draws nothing: say so where a user looks first.
    printError(("vantrel: no window or OpenGL context: " + platform::windowSystemError() + "\n").c_str());
    return;
  }
  setMainWindow(e->window);
  platform::setWindowCaption(e->window, title);
  appendToLog("Cptn\n");
  setRuntimeTitle(title);
  // The seed is the milliseconds since start-up. Going through int64_t makes the cut to 32 bits
  // well defined.
  seedGenerator(static_cast<uint32_t>(static_cast<int64_t>(runtimeMs())));

  appendToLog("Network\n");
  if (hooks.createNetGame) hooks.createNetGame();
  if (hooks.createScene3D) hooks.createScene3D();
  appendToLog("Input\n");
  if (hooks.createInput) hooks.createInput();
  appendToLog("Window mode\n");
  if (settings.fullScreen) {
    enterFullScreen(e);
  } else {
    enterWindowedMode(e);
  }
  appendToLog("Create DXin\n");
  if (hooks.openInputDevices) hooks.openInputDevices(settings.inputOption != 0);
  appendToLog("reptr\n");
  if (hooks.selectFont) hooks.selectFont(0);

  appendToLog("getexe\n");
  std::string folder = programFolder();
  // The program's folder becomes the current folder before the archives are created, so relative
  // paths resolve there.
  platform::setCurrentFolder(folder.c_str());
  appendToLog("cd\n");
  appendToLog(("exepath=curdir= " + folder + "\n").c_str());
  createArchives();
  std::string program = programPath();
  // The program file itself is passed as both archive files.
  setArchiveFiles(program.c_str(), program.c_str());

  // Stamps are taken before the first clear and again after the fonts load, so start-up work
  // counts neither in runtimeMs nor as a frame time.
  takeFrameStamps();
  if (hooks.clearScreen) {
    hooks.clearScreen(0);
  } else if (platform::hasGlContext()) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The first swap runs without the program's message callback; it pumps window events and waits
  // for the frame slot.
  swapAndWait(e, nullptr);
  resetRenderState(e);
  if (hooks.buildBuiltinFont) hooks.buildBuiltinFont();
  if (hooks.loadDefaultFont) hooks.loadDefaultFont();
  if (hooks.selectFont) hooks.selectFont(0);
  setPaused(0);
  platform::showArrowCursor();
  takeFrameStamps();
  // The window is hidden only after the first frame was swapped and the fonts were loaded.
  if (showFlag == 0) hideGlWindow(e);
  if (hooks.applyMouseMode) hooks.applyMouseMode();
  bindDeclarations();
  if (hooks.createSound) hooks.createSound();
  appendToLog("Init Finalized\n");
}

bool engineCreated() { return engineExists; }

void enterProgramFolder() { platform::setCurrentFolder(programFolder().c_str()); }

void destroyEngine() {
  delete engine();
  // Clearing the engine makes presentFrame and the idle waits return at once from now on.
  setEngine(nullptr);
  engineExists = false;
}

void destroyMainWindow() {
  // Does nothing without a main window, so a second call is harmless.
  if (!mainWindow()) return;
  platform::destroyWindow(mainWindow());
  setMainWindow(nullptr);
}

}  // namespace vantrel
