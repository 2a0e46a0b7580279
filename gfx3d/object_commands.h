// The object-slot commands: finding a free slot, loading and saving ".ddd" files, building a
// mesh node by node, scaling and the triangle queries. Slot numbers outside 0..4095 and calls
// before the 3D scene exists do nothing (queries answer 0 or -1).
#pragma once

#include "core/array_value.h"
#include "core/string_value.h"

namespace vantrel {

// The lowest slot that is not used, or -1.
int findFreeObjectSlot();
// Loads a mesh or scene file into the slot (the archive's members are read in memory). A name
// that cannot be resolved changes nothing; a file that fails to load leaves the slot empty.
void loadObject(const StringValue& name, int slot);
// Writes the slot's first mesh as a binary ".ddd" file of version 2.0: 1 when written. 0, with
// nothing written under the name, for an unused slot, a memory name, or a mesh of more than 256
// colours (the file's one-byte palette index cannot hold them).
int saveObject(const StringValue& name, int slot);

// Building. startObject empties the slot and starts frame 0 with a strip; the nodes that
// follow go to the frame selected last. endObject turns the nodes into triangles (every frame
// must have frame 0's node count) and makes the slot usable. Outside a building phase the
// other building commands do nothing.
void startObject(int slot);
// Frames from 0 to 65535; others are ignored.
void startObjectFrame(int frame);
void startObjectStrip();
// v is stored negated. Writes the frame and its node count to standard output.
void addObjectVertex(double x, double y, double z, double u, double v, int colour);
void endObject();

// Scales positions; normals, tangents and binormals follow the scale and stay unit vectors.
void scaleObject(int slot, double x, double y, double z);
// The triangles of frame 0 over the slot's meshes.
int countObjectTriangles(int slot);
// Fills a 3 x 9 array with corner k's x, y, z, u, v (as stored), colour (unsigned), nx, ny, nz
// of the triangle (counted over the slot's meshes) in the given frame; the array is
// redimensioned even when there is no such triangle.
void getObjectTriangle(int slot, int frame, int triangle, DoubleArray& array);

}  // namespace vantrel
