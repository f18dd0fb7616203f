#pragma once
// Names and clocks the overlay's drawing diagnostics write.

#include <string_view>

#include "annotation/capture_annotation.h"
#include "overlay/core/overlay_interaction_mode.h"

namespace tarnix {

std::string_view caseName(OverlayInteractionMode mode);
std::string_view caseName(CaptureAnnotationKind kind);
// Seconds of the wall clock (the frame's start times) and of the monotonic clock the input
// events are stamped with.
double wallClockSeconds();
double uptimeSeconds();

}  // namespace tarnix
