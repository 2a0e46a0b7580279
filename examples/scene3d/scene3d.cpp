// A small 3D scene: a pyramid that breathes between two poses stands on a floor, lit by a point
// light that circles it, in fog, casting a stencil shadow.
//
//   scene3d              runs until Escape
//   scene3d shot <file>  runs a fixed number of frames and saves the last screen to <file>
//
// The pyramid is a text mesh file packed into the program (vantrel-pack); the floor is built
// by commands (building prints each frame's node count, as the command does).
#include <cmath>

#include "vantrel.h"

namespace vantrel::application {

void applyProjectSettings() {
  ProjectSettings& settings = projectSettings();
  settings.screenWidth = 320;
  settings.screenHeight = 240;
  settings.framesPerSecond = 60;
  windowTitle() = "Scene";
}

namespace {

const int PYRAMID = 1, FLOOR = 2;
const int SKY = 0x503020;  // red + green * 256 + blue * 65536

// The floor: two independent triangles (a node of colour -1 starts a list run), clockwise seen
// from above, so that the computed normals point up.
void buildFloor() {
  const int colour = 0x40A060;
  startObject(FLOOR);
  addObjectVertex(0, 0, 0, 0, 0, -1);
  addObjectVertex(-4, 0, -4, 0, 0, colour);
  addObjectVertex(4, 0, -4, 1, 0, colour);
  addObjectVertex(-4, 0, 4, 0, 1, colour);
  addObjectVertex(4, 0, -4, 1, 0, colour);
  addObjectVertex(4, 0, 4, 1, 1, colour);
  addObjectVertex(-4, 0, 4, 0, 1, colour);
  endObject();
}

}  // namespace

int applicationMain() {
  TextArray words;
  int count = splitString(getCommandLine(), words, " ", 1);
  bool shot = count > 2 && lowerText(element(words, 1)) == "shot";
  StringValue shotFile = shot ? element(words, 2) : StringValue("");

  loadObject("pyramid.ddd", PYRAMID);
  if (countObjectTriangles(PYRAMID) == 0) {
    printOutput("pyramid.ddd could not be loaded\n");
    return 0;
  }
  buildFloor();
  setClearColour(SKY);

  for (int frame = 0;; ++frame) {
    double angle = 2.2 + frame * 0.02;
    // Between the two poses and back, through every blend in between.
    double pose = 0.5 - 0.5 * std::cos(frame * 0.05);
    double lightX = 3 * std::cos(angle), lightZ = 3 * std::sin(angle);

    begin3D(0.5, 40, 50);
    setCamera(0, 4, 7, 0, 0.6, 0);
    // Meshes have clockwise front faces (their normals point out of a clockwise face).
    setCullMode(1);
    setFog(SKY, 0, 6, 16);
    setLight(0, 0xFFFFFF, lightX, 3.5, lightZ, 0, 0, 0, 179);
    drawObject(FLOOR, 0, 0, 0, 0);
    // The pyramid hovers a little, so that its shadow volume's base does not fight the floor.
    setTransformPosition(0, 0.05, 0);
    drawObject(PYRAMID, 0, 1, pose, 1);
    // The same pyramid again while the shadow pass runs adds only its shadow volume (of the
    // first pose, the tall one); ending the pass darkens the floor behind it.
    setLight(-3, 0x000000, lightX, 3.5, lightZ, 0, 0, 0, 1);
    drawObject(PYRAMID, 0, 1, pose, 1);
    end3D();

    printText("Fog, a light and a shadow", 4, 4, 1);
    if (shot && frame == 60) {
      if (!saveScreen(shotFile)) printOutput("the screen could not be saved\n");
      return 0;
    }
    presentFrame();
  }
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("scene3d"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
