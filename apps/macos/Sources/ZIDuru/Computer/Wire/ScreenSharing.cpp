#include "Computer/Wire/ScreenSharing.h"

#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {

namespace {

std::string encodedBase64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

ComputerVisualSourceWire::Frame::Frame(time::Instant capturedAt_, std::int64_t width_, std::int64_t height_,
                                       const std::vector<std::uint8_t>& data)
    : capturedAt(ComputerWireCoding::timestamp(capturedAt_)), width(width_), height(height_), base64(encodedBase64(data)) {}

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
template void json::Codec<ComputerVisualSourceWire>::encode(const ComputerVisualSourceWire&, json::Writer&);
template bool json::Codec<ComputerVisualSourceWire>::equal(const ComputerVisualSourceWire&, const ComputerVisualSourceWire&);
template void json::Codec<ScreenShareReplyWire>::encode(const ScreenShareReplyWire&, json::Writer&);
template bool json::Codec<ScreenShareReplyWire>::equal(const ScreenShareReplyWire&, const ScreenShareReplyWire&);

}  // namespace qel
