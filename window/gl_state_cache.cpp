// GlStateCache: one entry per switched GL capability, the active texture unit and texturing on
// each unit; redundant switches never reach the GL.
#include "window/gl_state_cache.h"

#include <cstring>

#include "platform/gl_context.h"
#include "window/gl_extensions.h"

namespace vantrel {

namespace {

constexpr GLenum CACHED_CAPABILITIES[GL_STATE_CACHE_SIZE] = {
    GL_BLEND,         GL_DEPTH_TEST,          GL_CULL_FACE,         GL_ALPHA_TEST,
    GL_FOG,           GL_LINE_SMOOTH,         GL_POINT_SMOOTH,      GL_STENCIL_TEST,
    GL_NORMALIZE,     GL_LIGHTING,            GL_COLOR_MATERIAL,    GL_DITHER,
    GL_POLYGON_SMOOTH, GL_POLYGON_OFFSET_POINT, GL_AUTO_NORMAL,     GL_TEXTURE_GEN_S,
    GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,       GL_TEXTURE_GEN_Q,     GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE, GL_SCISSOR_TEST,
};

void enableOnContext(GLenum capability) {
  if (platform::hasGlContext()) glEnable(capability);
}

void disableOnContext(GLenum capability) {
  if (platform::hasGlContext()) glDisable(capability);
}

void selectOnContext(GLenum unit) {
  if (platform::hasGlContext()) glExtensions().glActiveTextureARB(unit);
}

GlSwitchFunction enableFunction = enableOnContext;
GlSwitchFunction disableFunction = disableOnContext;
GlSwitchFunction selectFunction = selectOnContext;

GlStateCache makeUnknownCache() {
  GlStateCache cache;
  std::memset(&cache, 0x7f, sizeof cache);
  return cache;
}

// The entry that holds a capability for the current state, or null when it is not cached:
// GL_TEXTURE_2D lives in the active unit's entry while that unit is known and tracked.
int32_t* cacheEntry(GLenum capability) {
  GlStateCache& cache = glStateCache();
  if (capability == GL_TEXTURE_2D) {
    // Without the multitexture extension there is only unit 0.
    const int32_t unit = glExtensions().glActiveTextureARB ? cache.activeTextureUnit : 0;
    return unit >= 0 && unit < GL_CACHED_TEXTURE_UNITS ? &cache.texturing[unit] : nullptr;
  }
  const int slot = glStateCacheSlot(capability);
  return slot < 0 ? nullptr : &cache.entries[slot];
}

}  // namespace

GlStateCache& glStateCache() {
  static GlStateCache cache = makeUnknownCache();
  return cache;
}

void invalidateGlStateCache() {
  std::memset(&glStateCache(), 0x7f, sizeof(GlStateCache));
  noteModelViewChange();
  noteTextureChange();
  noteCurrentNormalChange();
}

GlStateGenerations glStateGenerations;

int glStateCacheSlot(GLenum capability) {
  for (int slot = 0; slot < GL_STATE_CACHE_SIZE; ++slot) {
    if (CACHED_CAPABILITIES[slot] == capability) return slot;
  }
  return -1;
}

void glEnableCached(GLenum capability) {
  int32_t* entry = cacheEntry(capability);
  if (entry && *entry == 1) return;
  enableFunction(capability);
  if (entry) *entry = 1;
}

void glDisableCached(GLenum capability) {
  int32_t* entry = cacheEntry(capability);
  if (entry && *entry == 0) return;
  disableFunction(capability);
  if (entry) *entry = 0;
}

void glActiveTextureCached(GLenum unit) {
  if (!glExtensions().glActiveTextureARB) return;
  int32_t& active = glStateCache().activeTextureUnit;
  const int32_t index = static_cast<int32_t>(unit - GL_TEXTURE0_ARB);
  if (active == index) return;
  selectFunction(unit);
  active = index;
}

void setGlSwitchFunctions(GlSwitchFunction enable, GlSwitchFunction disable) {
  enableFunction = enable ? enable : enableOnContext;
  disableFunction = disable ? disable : disableOnContext;
}

void setGlActiveTextureFunction(GlSwitchFunction select) { selectFunction = select ? select : selectOnContext; }

}  // namespace vantrel
