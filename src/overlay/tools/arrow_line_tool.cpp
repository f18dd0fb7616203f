// The arrow and line tool: a straight arrow from the press to the pointer, its bend point
// halfway, with the arrowheads chosen on the options toolbar.

#include "overlay/tools/drawing_tool.h"

namespace tarnix {

using platform::Point;
using platform::Rect;

bool ArrowLineTool::pressLineHandle(Point p) {
    const auto hit = context_.arrowLineHit(p);
    if (!hit) return false;
    context_.beginLineHandleDrag(hit->first, p, std::nullopt, hit->second);
    return true;
}

std::optional<size_t> ArrowLineTool::addressedAnnotationIndex(Point p) const {
    if (const auto hit = context_.arrowLineHit(p)) return hit->first;
    return std::nullopt;
}

void ArrowLineTool::shapeDraft(CaptureAnnotation& draft, Point start, Point current,
                               const Rect& selection) const {
    const double ox = selection.minX(), oy = selection.minY();
    auto toLocal = [ox, oy](Point p) { return Point(p.x - ox, p.y - oy); };
    const CaptureArrowLine line{toLocal(start), toLocal(current),
                                toLocal(Point((start.x + current.x) / 2, (start.y + current.y) / 2)),
                                context_.startArrowType(), context_.endArrowType()};
    draft.rect = boundingRect({line.start, line.end, line.control});
    draft.arrowLine = line;
}

}  // namespace tarnix
