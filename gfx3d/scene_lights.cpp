// Lights, the special light with its stencil shadow pass, and fog.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/project_settings.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/scene3d.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// Colours are packed with red in bits 0-7, green in 8-15 and blue in 16-23; these sums follow the
// layout unpackColour and darkenShadowedPixels read.
constexpr int LIGHT_MARKER_COLOUR = 255 + 200 * 256 + 128 * 65536;
constexpr int SPOT_MARKER_COLOUR = 225 + 170 * 256 + 108 * 65536;
// Direction vectors this short are left unnormalised (their squared length is below 1e-7).
constexpr float SHORTEST_DIRECTION = 0.000316227766f;

// Each channel byte is divided by 255, alpha is always 1 and bits above 23 are ignored: 0x0080ff
// gives red 1, green about 0.502, blue 0.
void unpackColour(int colour, float rgba[4]) {
  rgba[0] = static_cast<float>(colour & 0xff) / 255;
  rgba[1] = static_cast<float>((colour >> 8) & 0xff) / 255;
  rgba[2] = static_cast<float>((colour >> 16) & 0xff) / 255;
  rgba[3] = 1;
}

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The flag is set before the drawing check, so endShadowPass still clears it without a window.
// Colour and depth writes are off, and every fragment passing the depth test inverts the stencil:
// a pixel behind an odd number of shadow-volume faces ends nonzero, and an even number leaves it
// 0.
void startShadowPass(Verivure3D& scene) {
  scene.shadowPassActive = 1;
  if (!sceneCanDraw(scene)) return;
  glShadeModel(GL_FLAT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnableCached(GL_STENCIL_TEST);
  glDepthMask(GL_FALSE);
  glStencilFunc(GL_ALWAYS, 0, 0);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
}

// The shadow colour over the viewport where the stencil is set, at half opacity.
void darkenShadowedPixels(Verivure3D& scene) {
  OpenGLVerivure& e = *scene.renderer;
  // Both the GL viewport and the engine's viewport numbers are kept, so they can be written back
  // unchanged after the 2D state is set up.
  GLint glViewportBefore[4];
  glGetIntegerv(GL_VIEWPORT, glViewportBefore);
  const int x = e.viewportX, y = e.viewportY, w = e.viewportWidth, h = e.viewportHeight;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  resetRenderState(&e);
  // The 2D state covers the whole target; the darkening keeps to the program's viewport.
  if (e.renderTarget == -1) setWindowViewport(&e, x, y, w, h);
  glEnableCached(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // alphaMode 0.5 also sets the quad's alpha byte: 0.5 * 255 = 127.5, which the conversion
  // truncates to 127.
  e.alphaMode = 0.5f;
  glEnableCached(GL_STENCIL_TEST);
  // Only pixels that the pass left nonzero are darkened; the stencil itself is kept until
  // endShadowPass clears it.
  glStencilFunc(GL_NOTEQUAL, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  bindSprite(e, -1, -1, false);
  const int colour = scene.shadowColour;
  glColor4ub(static_cast<GLubyte>(colour & 0xff), static_cast<GLubyte>((colour >> 8) & 0xff),
             static_cast<GLubyte>((colour >> 16) & 0xff), static_cast<GLubyte>(e.alphaMode * 255));
  const float right = static_cast<float>(e.viewportWidth), bottom = static_cast<float>(e.viewportHeight);
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(0, 0);
  glVertex2f(0, bottom);
  glVertex2f(right, bottom);
  glVertex2f(right, 0);
  glEnd();
  glDisableCached(GL_BLEND);
  e.alphaMode = 1;
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  noteModelViewChange();
  glViewport(glViewportBefore[0], glViewportBefore[1], glViewportBefore[2], glViewportBefore[3]);
  e.viewportX = x, e.viewportY = y, e.viewportWidth = w, e.viewportHeight = h;
}

}  // namespace

void endShadowPass() {
  Verivure3D* scene = scene3D();
  // The flag is cleared first, so a second call does nothing; without a window, only the flag
  // changes.
  if (!scene || !scene->shadowPassActive) return;
  scene->shadowPassActive = 0;
  if (!sceneCanDraw(*scene)) return;
  // Culling, depth writes and colour writes come back before the darkening quad, since the pass
  // turned colour and depth writes off.
  glEnableCached(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  darkenShadowedPixels(*scene);
  glShadeModel(GL_SMOOTH);
  glEnableCached(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisableCached(GL_STENCIL_TEST);
  // Clearing the stencil lets the next pass start from zero; applyCullMode then replaces the
  // GL_BACK set above with the program's mode.
  glClear(GL_STENCIL_BUFFER_BIT);
  applyCullMode(*scene);
}

namespace {

// setLight with the markers of debugMode given apart, since the camera light never shows them.
void applyLight(Verivure3D* scene, int index, int colour, const float position[3], const float directionIn[3],
                float cutoff, bool markers) {
  float direction[3] = {directionIn[0], directionIn[1], directionIn[2]};
  // A negative index is the special light. A cutoff of at least 0.00001 in size turns it on, and
  // only then are the colour and position stored. Index -1 gives mode 1, -3 gives mode 3, and any
  // other negative index gives mode 2. Only -3 touches the stencil pass: setLight(-3, c, x, y, z,
  // 0, 0, 0, 1) starts it, and the same call with cutoff 0 ends it.
  if (index < 0) {
    scene->specialLightOn = std::fabs(cutoff) >= 0.00001f ? 1 : 0;
    if (scene->specialLightOn) {
      scene->shadowColour = colour;
      for (int i = 0; i < 3; ++i) scene->specialLightPosition[i] = position[i];
    }
    scene->specialLightMode = index == -1 ? 1 : (index == -3 ? 3 : 2);
    if (index == -3) {
      if (scene->specialLightOn) {
        startShadowPass(*scene);
      } else {
        endShadowPass();
      }
    }
    return;
  }
  // lightsOn is a bit mask of the eight GL lights, and the index wraps, so 9 drives light 1. The
  // bit changes even when nothing can draw.
  const int light = index % GL_LIGHT_COUNT;
  const GLenum name = GL_LIGHT0 + light;
  const bool drawing = sceneCanDraw(*scene);
  // A cutoff of exactly 0 switches the light off; GL lighting goes off only when no bit is left.
  if (cutoff == 0) {
    scene->lightsOn &= static_cast<uint8_t>(~(1u << light));
    if (drawing) glDisable(name);
    if (drawing && scene->lightsOn == 0) glDisableCached(GL_LIGHTING);
    return;
  }
  scene->lightsOn |= static_cast<uint8_t>(1u << light);
  if (!drawing) return;
  glEnableCached(GL_LIGHTING);
  glEnable(name);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  float rgba[4];
  unpackColour(colour, rgba);
  static const float NO_SPECULAR[4] = {0, 0, 0, 1};
  // An all-zero position and direction give a directional light along +z under the current
  // modelview, with no specular and no spot.
  const bool fromFront = position[0] == 0 && position[1] == 0 && position[2] == 0 && direction[0] == 0 &&
                         direction[1] == 0 && direction[2] == 0;
  // A cutoff up to 90 makes a spot; a cutoff between 90 and 180, or above 180, makes an omni point
  // light.
  const bool spot = !fromFront && cutoff <= 90;
  if (fromFront) {
    static const float FRONT[4] = {0, 0, 1, 0};
    glLightfv(name, GL_POSITION, FRONT);
    glLightfv(name, GL_DIFFUSE, rgba);
    glLightfv(name, GL_SPECULAR, NO_SPECULAR);
    glLightf(name, GL_SPOT_CUTOFF, 180);
  } else if (cutoff == 180) {
    // GL reads a directional light's position as the direction towards the light, so the given
    // direction is negated with w 0: (0, -2, 0) becomes (0, 1, 0).
    float toLight[4] = {-direction[0], -direction[1], -direction[2], 0};
    float length = length3(toLight);
    if (length > SHORTEST_DIRECTION) {
      for (int i = 0; i < 3; ++i) toLight[i] /= length;
    }
    glLightfv(name, GL_POSITION, toLight);
    glLightf(name, GL_SPOT_CUTOFF, 180);
    glLightfv(name, GL_DIFFUSE, rgba);
    glLightfv(name, GL_SPECULAR, NO_SPECULAR);
  } else {
    const float at[4] = {position[0], position[1], position[2], 1};
    glLightfv(name, GL_POSITION, at);
    glLightfv(name, GL_DIFFUSE, rgba);
    glLightfv(name, GL_SPECULAR, rgba);
    if (spot) {
      float length = length3(direction);
      if (length > SHORTEST_DIRECTION) {
        for (float& value : direction) value /= length;
      }
      glLightfv(name, GL_SPOT_DIRECTION, direction);
      // GL takes spot cutoffs of 0 to 90 only; a negative one is a spot of no width.
      glLightf(name, GL_SPOT_CUTOFF, std::clamp(cutoff, 0.0f, 90.0f));
    } else {
      glLightf(name, GL_SPOT_CUTOFF, 180);
    }
  }
  glPopMatrix();
  noteModelViewChange();
  if (!markers || fromFront) return;
  drawPoint3D(position[0], position[1], position[2], 40, LIGHT_MARKER_COLOUR);
  if (spot) {
    float length = length3(direction);
    // A zero direction would divide by zero, so no line is drawn for it.
    if (length == 0) return;
    drawLine3D(position[0], position[1], position[2], position[0] + 500 * direction[0] / length,
               position[1] + 500 * direction[1] / length, position[2] + 500 * direction[2] / length, 3,
               SPOT_MARKER_COLOUR);
  }
}

}  // namespace

void setLight(int index, int colour, double x, double y, double z, double dirX, double dirY, double dirZ,
              double cutoff) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  const float position[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  const float direction[3] = {static_cast<float>(dirX), static_cast<float>(dirY), static_cast<float>(dirZ)};
  applyLight(scene, index, colour, position, direction, static_cast<float>(cutoff), projectSettings().debugMode != 0);
}

void setCameraLight(int index, int colour) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  // The light sits at the camera position and shines towards the world origin through the
  // cutoff-180 directional branch. A camera at the origin makes both position and direction zero,
  // which takes the from-front branch instead.
  const float* p = scene->cameraPosition;
  const float direction[3] = {-p[0], -p[1], -p[2]};
  // No markers: the light sits in the camera.
  applyLight(scene, index, colour, p, direction, 180, false);
}

void setFog(int colour, int mode, double startOrDensity, double end) {
  Verivure3D* scene = scene3D();
  // Fog keeps no state in the scene, so without a window the call does nothing.
  if (!scene || !sceneCanDraw(*scene)) return;
  if (colour == -1) {
    glDisableCached(GL_FOG);
    return;
  }
  glEnableCached(GL_FOG);
  const float a = static_cast<float>(startOrDensity);
  const float b = static_cast<float>(end);
  // Any nonzero mode gives exponential fog with startOrDensity as the density. Mode 0 is linear
  // from start to end, and when both are 0 it follows the planes: near 1 and far 1000 give fog
  // from 1 to 1000.
  if (mode != 0) {
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, a);
  } else {
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const bool followPlanes = a == 0 && b == 0;
    glFogf(GL_FOG_START, followPlanes ? scene->nearPlane : a);
    glFogf(GL_FOG_END, followPlanes ? scene->farPlane : b);
  }
  float rgba[4];
  unpackColour(colour, rgba);
  rgba[3] = 0;
  glFogfv(GL_FOG_COLOR, rgba);
}

}  // namespace vantrel
