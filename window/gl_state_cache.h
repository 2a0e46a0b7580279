// GlStateCache: the last known state of each GL capability the runtime switches, so that a
// redundant glEnable or glDisable is never issued. Every capability switch goes through it.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace vantrel {

constexpr int GL_STATE_CACHE_SIZE = 22;
constexpr int32_t GL_STATE_UNKNOWN = 0x7f7f7f7f;  // every byte 0x7F
// The texture units the runtime draws with; texturing on each is tracked apart.
constexpr int GL_CACHED_TEXTURE_UNITS = 2;

struct GlStateCache {
  int32_t entries[GL_STATE_CACHE_SIZE];
  int32_t activeTextureUnit;  // 0 for GL_TEXTURE0, 1 for GL_TEXTURE1, ...; or unknown
  int32_t texturing[GL_CACHED_TEXTURE_UNITS];  // GL_TEXTURE_2D on each unit
};

GlStateCache& glStateCache();
// Every entry back to unknown (the active texture unit and each unit's texturing too), so the
// next switch of each reaches the GL; the generations below count up as well.
void invalidateGlStateCache();

// Generations of GL state that is not switched through the cache: each counts up on every
// change, so code that derived something from that state can tell without asking the GL
// whether it still holds. Every function of the runtime that changes the current model-view
// matrix (a load, a multiplication, a pop), the texture state (a bind, upload, deletion or
// parameter change) or the current normal (a glNormal call, a draw with a normal array) notes
// it before it returns.
// Inline: a billboard compares all three, thousands of times a frame.
struct GlStateGenerations {
  uint64_t modelView = 0;
  uint64_t texture = 0;
  uint64_t currentNormal = 0;
};
extern GlStateGenerations glStateGenerations;
inline uint64_t modelViewGeneration() { return glStateGenerations.modelView; }
inline uint64_t textureGeneration() { return glStateGenerations.texture; }
inline uint64_t currentNormalGeneration() { return glStateGenerations.currentNormal; }
inline void noteModelViewChange() { ++glStateGenerations.modelView; }
inline void noteTextureChange() { ++glStateGenerations.texture; }
inline void noteCurrentNormalChange() { ++glStateGenerations.currentNormal; }

// glEnable only when the capability is not known to be enabled; glDisable likewise.
// GL_TEXTURE_2D is kept per texture unit, for the active unit while that is known. Capabilities
// outside the cache (lights, texturing while the active unit is unknown) are passed on every
// time. Without a current GL context nothing is called.
void glEnableCached(GLenum capability);
void glDisableCached(GLenum capability);
// The cache slot of a capability, -1 when it is not cached (GL_TEXTURE_2D has none: it is
// tracked per unit).
int glStateCacheSlot(GLenum capability);
// glActiveTextureARB only when unit (GL_TEXTURE0_ARB + n) is not known to be the active one;
// nothing without the multitexture extension or a current GL context.
void glActiveTextureCached(GLenum unit);

// Tests count the calls that reach the GL here; null restores glEnable/glDisable.
using GlSwitchFunction = void (*)(GLenum capability);
void setGlSwitchFunctions(GlSwitchFunction enable, GlSwitchFunction disable);
// Likewise for the active texture unit; null restores glActiveTextureARB.
void setGlActiveTextureFunction(GlSwitchFunction select);

}  // namespace vantrel
