/*
 * Converts captured data into the text forms the visual source records hold, and instantiates the
 * codecs for screen sharing. Times and image bytes are converted once, at construction, so the
 * records carry plain strings from then on.
 */
#include "Computer/Wire/ScreenSharing.h"

#include "Computer/Wire/ComputerWireCoding.h"
#include "platform/crypto/Crypto.h"

namespace qel {

// The view only borrows the bytes while they are encoded; the frame owns the resulting text, which
// takes 4 characters for every 3 bytes, so 3000 bytes become 4000.
ComputerVisualSourceWire::Frame::Frame(time::Instant capturedAt_, std::int64_t width_, std::int64_t height_,
                                       const std::vector<std::uint8_t>& data)
    : capturedAt(ComputerWireCoding::timestamp(capturedAt_)),
      width(width_),
      height(height_),
      base64(crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {}

// Inside each initializer's parentheses the name means the parameter, not the member it shadows.
ComputerVisualSourceWire::ComputerVisualSourceWire(std::string sourceId, std::string label, std::int64_t sequence,
                                                   time::Instant checkedAt,
                                                   std::variant<Frame, Unavailable, Unchanged> content)
    : sourceId(std::move(sourceId)),
      label(std::move(label)),
      sequence(sequence),
      checkedAt(ComputerWireCoding::timestamp(checkedAt)),
      content{std::move(content)} {}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ScreenCursorWire>;
template struct json::Codec<ScreenShareOperationWire>;
template struct json::Codec<ScreenContextOperationWire>;
// Instantiating the whole struct would build its other members too, so the two needed are named
// singly.
template void json::Codec<ComputerVisualSourceWire>::encode(const ComputerVisualSourceWire&, json::Writer&);
template bool json::Codec<ComputerVisualSourceWire>::equal(const ComputerVisualSourceWire&, const ComputerVisualSourceWire&);
template void json::Codec<ScreenShareReplyWire>::encode(const ScreenShareReplyWire&, json::Writer&);
template bool json::Codec<ScreenShareReplyWire>::equal(const ScreenShareReplyWire&, const ScreenShareReplyWire&);

}  // namespace qel
