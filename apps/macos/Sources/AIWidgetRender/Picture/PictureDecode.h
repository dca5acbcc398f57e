#pragma once
// Pictures of image nodes: PNG or JPEG bytes, decoded in full (row by row, so memory stays one row) to
// prove they are a picture and to learn their size. Anything else, or bytes that do not decode to the
// end, is no picture. The bytes are kept as read for the back end to draw.

#include <optional>
#include <vector>

#include "View/ViewDescription.h"

namespace qel::widgets {

std::optional<ui::Picture> decodePicture(std::vector<unsigned char> bytes);

}  // namespace qel::widgets
