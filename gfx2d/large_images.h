// Large images: pictures bigger than a texture may be, kept as up to 8 x 8 tiles in 8 slots.
// Slot 0 is the background that every present draws in place of clearing the frame; the
// cross-fade borrows slots 1 and 2, the line input slot 3.
#pragma once

#include <cstdint>

#include "core/string_value.h"
#include "window/engine.h"

namespace vantrel {

constexpr int LARGE_IMAGE_SLOTS = 8;
constexpr int LARGE_IMAGE_TILES = 8;  // tiles across and down at most

struct LargeImage {
  uint32_t tiles[LARGE_IMAGE_TILES][LARGE_IMAGE_TILES];  // [column][row]; 0 = none
  int16_t textureWidth[LARGE_IMAGE_TILES][LARGE_IMAGE_TILES];
  int16_t textureHeight[LARGE_IMAGE_TILES][LARGE_IMAGE_TILES];
  int16_t imageWidth[LARGE_IMAGE_TILES][LARGE_IMAGE_TILES];   // the part of the tile holding picture
  int16_t imageHeight[LARGE_IMAGE_TILES][LARGE_IMAGE_TILES];
  uint8_t tilesX;  // 0: the slot is empty
  uint8_t tilesY;
};

inline bool isLargeImageSlot(int slot) { return slot >= 0 && slot < LARGE_IMAGE_SLOTS; }
// The record of a slot (0-7); the table lives as long as the process.
LargeImage& largeImage(int slot);

// Decodes a bitmap, PNG (both without a colour key) or JPEG and cuts it into tiles of the
// smaller of 512 and the GL's texture limit, from the top-left corner. The slot's old tiles
// go first. False (slot empty) when the file does not decode, a tile does not upload, the
// slot is out of range or the picture needs more than 8 tiles across or down.
bool loadLargeImage(OpenGLVerivure& engine, int slot, const char* name);
// Draws the slot's tiles from the top-left corner, opaque: blending and the alpha test off,
// nearest filtering. Afterwards no texture is bound, drawing is opaque and the alpha test is
// as it was.
void drawLargeImage(OpenGLVerivure& engine, int slot);
// Deletes the slot's tile textures and empties it.
void releaseLargeImage(OpenGLVerivure& engine, int slot);
void releaseLargeImages(OpenGLVerivure& engine);

// Clears the error and loads the picture as the background (slot 0), drawing it once. Not
// found or not loadable: error 3, no background and a black, cleared screen.
void loadBackground(const StringValue& name);

// The current frame becomes the background (slot 0).
void useScreenAsBackground();
// Cross-fades from the current frame to the picture over the given milliseconds, presenting
// frames meanwhile (0 or less: at once); the picture then is the background. Not found or not
// loadable: error 3, no background and a black, cleared screen.
void crossFadeTo(const StringValue& name, double milliseconds);

// Connects the background to the frame loop, the large images to the engine's release and
// clearScreen to the start-up.
void installDrawingHooks();

}  // namespace vantrel
