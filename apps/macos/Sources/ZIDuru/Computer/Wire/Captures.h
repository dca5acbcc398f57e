#pragma once
// Places and images of the computer wire: rectangles, capture descriptions, recognized text boxes, a
// region on a capture, image types and the problems an observation reports.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Bridge/BridgeCoding.h"
#include "Computer/Wire/ComputerWireRules.h"
#include "platform/time/Time.h"

namespace qel {

inline constexpr double kWireInfinity = std::numeric_limits<double>::infinity();

struct ComputerRectWire {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // From a rectangle as the platform stores it: the origin as stored, width and height as magnitudes.
    // Anything JSON cannot hold or the decoder refuses (NaN, infinities) becomes 0, so the result
    // always encodes and reads back.
    static ComputerRectWire fromRect(double x, double y, double width, double height);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerRectWire;
        return table(field<&W::x>("x", Number{-kWireInfinity, kWireInfinity}),
                     field<&W::y>("y", Number{-kWireInfinity, kWireInfinity}),
                     field<&W::width>("width", Number{0, kWireInfinity}),
                     field<&W::height>("height", Number{0, kWireInfinity}));
    }
};
extern template struct json::Codec<ComputerRectWire>;

enum class ComputerImageMime { png, jpeg };

template <>
struct RawValues<ComputerImageMime> {
    static constexpr std::string_view name = "ComputerImageMime";
    using E = ComputerImageMime;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::png, "image/png"}, {E::jpeg, "image/jpeg"}});
};

enum class ComputerObservationProblem {
    treeEmpty,
    treeTruncated,
    screenshotUnavailable,
    screenshotFrameInvalid,
    textUnavailable,
    treeImageConflict,
};

template <>
struct RawValues<ComputerObservationProblem> {
    static constexpr std::string_view name = "ComputerObservationProblem";
    using E = ComputerObservationProblem;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::treeEmpty, "treeEmpty"},
        {E::treeTruncated, "treeTruncated"},
        {E::screenshotUnavailable, "screenshotUnavailable"},
        {E::screenshotFrameInvalid, "screenshotFrameInvalid"},
        {E::textUnavailable, "textUnavailable"},
        {E::treeImageConflict, "treeImageConflict"},
    });
};

struct ComputerCaptureWire {
    std::string id;
    std::optional<std::string> surfaceRefId;
    ComputerImageMime mime = ComputerImageMime::png;
    std::int64_t width = 1;
    std::int64_t height = 1;
    double scale = 1;
    ComputerRectWire frame;
    std::optional<ComputerRectWire> crop;
    std::string capturedAt;
    std::optional<std::string> expiresAt;

    // The builder: width and height raised to 1, times as wire timestamps, rectangles as fromRect
    // gives them. Nothing when the decoder would refuse what cannot be mended: a scale that is not
    // finite and above 0, or ids that are not references.
    static std::optional<ComputerCaptureWire> make(std::string id, std::optional<std::string> surfaceRefId,
                                                   ComputerImageMime mime, std::int64_t width, std::int64_t height,
                                                   double scale, const ComputerRectWire& frame,
                                                   const std::optional<ComputerRectWire>& crop,
                                                   time::Instant capturedAt,
                                                   std::optional<time::Instant> expiresAt = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerCaptureWire;
        return table(field<&W::id>("id", ComputerWireKind::reference),
                     field<&W::surfaceRefId>("surfaceRefId", ComputerWireKind::reference),
                     field<&W::mime>("mime"),
                     field<&W::width>("width", Int{1, json::kMaxInt}),
                     field<&W::height>("height", Int{1, json::kMaxInt}),
                     field<&W::scale>("scale", Number{-kWireInfinity, kWireInfinity})
                         .checked(+[](const double& s) -> std::optional<json::Failure> {
                             if (s > 0 && s < kWireInfinity) return std::nullopt;
                             return json::messageFailure("scale must be above 0.");
                         }),
                     field<&W::frame>("frame"),
                     field<&W::crop>("crop"),
                     field<&W::capturedAt>("capturedAt"),
                     field<&W::expiresAt>("expiresAt"));
    }
};
extern template struct json::Codec<ComputerCaptureWire>;

struct ComputerTextBoxWire {
    static constexpr std::int64_t maxText = 500;

    std::string text;
    ComputerRectWire rect;
    std::optional<double> confidence;

    // The builder: the first 500 scalars of the text, the rectangle as fromRect gives it, the
    // confidence clamped to 0...1 (an unknown one, NaN, left out). Nothing for an empty text, which the
    // decoder refuses.
    static std::optional<ComputerTextBoxWire> make(std::string_view text, const ComputerRectWire& rect,
                                                   std::optional<double> confidence = std::nullopt);

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerTextBoxWire;
        return table(field<&W::text>("text", Text{1, maxText}), field<&W::rect>("rect"),
                     field<&W::confidence>("confidence", Number{0, 1}));
    }
};
extern template struct json::Codec<ComputerTextBoxWire>;

// A region on a capture image: the capture's id and a rectangle on it. It is the region of an observe
// operation and of a newText condition; `ObserveOperationWire::Region` names this type.
struct ComputerCaptureRegionWire {
    std::string capture;
    ComputerRectWire rect;

    static constexpr auto members() {
        using namespace json::decl;
        using W = ComputerCaptureRegionWire;
        return table(field<&W::capture>("capture", ComputerWireKind::reference), field<&W::rect>("rect"));
    }
};
extern template struct json::Codec<ComputerCaptureRegionWire>;

}  // namespace qel
