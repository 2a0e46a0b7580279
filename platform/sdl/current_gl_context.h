// Within the SDL layer: what makes the GL context current or not besides the context calls.
#pragma once

namespace vantrel::platform {

// Reads again which context SDL has current on this thread; called after SDL calls that can
// drop it on their own (destroying the window the context is current on).
void rereadCurrentGlContext();

}  // namespace vantrel::platform
