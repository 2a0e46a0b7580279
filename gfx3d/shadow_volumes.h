// Stencil shadow volumes of meshes: the edge links between the triangles of frame 0, which
// triangles face the special light, the silhouette edges, and the volume drawn into the
// stencil buffer in two passes while the shadow pass runs.
#pragma once

#include <vector>

#include "gfx3d/mesh_object.h"

namespace vantrel {

// For every triangle vertex, the lowest-index vertex whose three coordinates each differ from
// its own by less than 0.00001 (itself at the latest).
std::vector<int> weldVertices(const std::vector<VertexRecord>& triangles);

// Links every edge of frame 0's triangles (corner k to corner k + 1) with the triangle across
// it: for each triangle in order and each edge still without a link, every later triangle
// with an edge between the same welded vertices is linked both ways, the last of several
// winning; edges without a partner keep -1. Built once: nothing happens while the links
// match frame 0's triangle count.
void buildEdgeLinks(MeshObjectX& mesh);

// Whether each triangle of the frame faces the light (its face normal (C - A) x (B - A) points
// towards it; a light in the triangle's plane counts), and from that the silhouette flag of
// every edge: its triangle faces the light and the triangle across it does not (or there is
// none). Needs the edge links.
void computeFacingFlags(MeshObjectX& mesh, const Frame& frame, const float light[3]);

// The shadow volume of the frame away from the light (in the mesh's coordinates, under the
// current modelview): the silhouette edges extruded to infinity and the caps, drawn once with
// back faces culled incrementing the stencil and once with front faces culled decrementing
// it. Needs the facing flags of the frame.
void drawShadowVolume(const MeshObjectX& mesh, const Frame& frame, const float light[3]);

}  // namespace vantrel
