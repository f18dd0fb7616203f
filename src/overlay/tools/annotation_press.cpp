// The presses on existing annotations the editing tools share.

#include "overlay/tools/annotation_press.h"

namespace tarnix::annotation_press {

using platform::Point;

bool pressSelectedControls(OverlayToolContext& context, Point p) {
    // The index serves as a yes or no here, since the deletion acts on the selection itself.
    if (context.textDeleteHandleIndex(p)) {
        context.deleteSelectedAnnotation();
        context.redisplay();
        return true;
    }
    if (const auto index = context.rotationHandleIndex(p)) {
        context.beginAnnotationRotation(*index, p);
        return true;
    }
    return false;
}

bool pressAnnotation(OverlayToolContext& context, Point p) {
    // Both lookups finish before a gesture starts. The knob is then preferred, so a press on a
    // knob lying over another annotation resizes the selected one instead of moving the other.
    const auto handle = context.selectedResizeHandle(p);
    const auto annotation = context.topmostToolAnnotationIndex(p);
    if (handle) {
        context.beginAnnotationResize(*handle);
        return true;
    }
    if (annotation) {
        context.beginAnnotationBodyMove(*annotation, p);
        return true;
    }
    return false;
}

}  // namespace tarnix::annotation_press
