#pragma once
// A whole PNG file in memory from a picture held in memory: the bands of png_bands.h deflated
// on several threads at once, each band its own IDAT chunk (its CRC computed by the thread
// that deflated it), the zlib header and the Adler-32 of all filtered rows in small chunks of
// their own. The bytes do not depend on the number of threads.

#include <optional>
#include <string>

#include "png/png_bands.h"

namespace tarnix::png {

// workers: threads that deflate bands at once, the calling thread among them; 0 means one per
// processor. None when the picture is empty, too large for a PNG or the compressor failed.
std::optional<std::string> encodePNGInMemory(const PNGPicture& picture, unsigned workers = 0);

}  // namespace tarnix::png
