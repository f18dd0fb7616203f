#pragma once
// Toolbar icons, drawn from the SVG (or PNG) resources of the bundle at the device's pixel
// size and, for templates, recoloured in one colour with the artwork's alpha kept. Rendering
// an SVG costs far more than a frame may spend, so each picture is kept by name, colour and
// pixel size.

#include <QImage>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/drawing/color.h"

namespace tarnix {

class ToolbarIconCache {
  public:
    // The picture of the first of `names` that exists, at widthPx x heightPx pixels,
    // recoloured in `tint` when given; none when no name has a resource.
    const QImage* image(std::initializer_list<std::string_view> names, int widthPx, int heightPx,
                        std::optional<platform::Color> tint);

    // The whole toolbar's last picture and the state it shows.
    std::string toolbarPictureKey;
    QImage toolbarPicture;

  private:
    using Key = std::tuple<std::string, int, int, bool, int, int, int, int>;
    std::map<Key, std::optional<QImage>> images_;
};

}  // namespace tarnix
