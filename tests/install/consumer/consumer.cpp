// A small program on an installed runtime: opens its window, presents a few frames and says how
// many it presented.
#include <vantrel/vantrel.h>

namespace vantrel::application {

void applyProjectSettings() {
  ProjectSettings& settings = projectSettings();
  settings.screenWidth = 320;
  settings.screenHeight = 240;
  settings.framesPerSecond = 60;
  windowTitle() = "Consumer";
}

int applicationMain() {
  int frames = 0;
  for (; frames < 3; ++frames) presentFrame();
  printOutput((StringValue("frames ") + frames + "\n").text());
  return 0;
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("consumer"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
