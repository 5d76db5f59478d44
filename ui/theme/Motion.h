#pragma once

namespace tamrel::ui {

// Whether the desktop asks for reduced motion: its animation setting is off (Qt's general UI effects, which
// the platform theme takes from the desktop) or TAMREL_REDUCED_MOTION is set to 1. Animations are then
// skipped.
bool reducedMotion();

} // namespace tamrel::ui
