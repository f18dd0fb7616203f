#pragma once
// The platform's colour as Qt's, for the back ends that paint with Qt. Components are clamped
// to 0…1 and anything not finite counts as 0, so a bad colour never reaches the painter.

#include <QColor>
#include <algorithm>
#include <cmath>

#include "platform/drawing/color.h"

namespace tarnix::platform {

inline QColor toQColor(const Color& c) {
    auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(clamp01(c.red)), float(clamp01(c.green)), float(clamp01(c.blue)),
                            float(clamp01(c.alpha)));
}

}  // namespace tarnix::platform
