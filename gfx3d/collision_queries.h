// Collision queries against the triangles of the object slots: spheres, boxes and rays given
// in world coordinates, carried into an object's own coordinates by the current transform
// level taken as a rigid motion (set up the transform the object is drawn with first; scale
// is not undone). Each query remembers the triangle it hit; with debugMode set it draws its
// shape green when nothing was hit and red when something was (a ray hitting behind its
// origin yellow). Slots outside 0..4095 and frames a mesh does not have never hit.
#pragma once

namespace vantrel {

// The sphere against the slot's frame; the meshes are tried in order up to the first hit.
bool collideSphere(int slot, int frame, double radius, double x, double y, double z);
// The box, axis-aligned in world space around (x, y, z), against the slot's frame.
bool collideBox(int slot, int frame, double x, double y, double z, double width, double height, double depth);
// The sphere against a box of the given size centred on the origin of the current transform
// level and aligned with its axes.
bool collideSphereWithBox(double x, double y, double z, double radius, double width, double height, double depth);
// The distance along the ray to the nearest triangle in front of its origin, else the negative
// distance to the nearest one behind it, else 0. A triangle the ray starts on does not count.
// Over several meshes the same choice is made, and the triangle of the returned hit is the
// one remembered.
double castRay(int slot, int frame, double x, double y, double z, double dirX, double dirY, double dirZ);
// The last query's triangle (its index in the mesh's triangle list); 0 also when the last
// query remembered none.
int lastCollisionTriangle();

}  // namespace vantrel
