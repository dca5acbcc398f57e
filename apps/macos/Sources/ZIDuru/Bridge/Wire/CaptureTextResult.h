#pragma once
// The page's answer to a captured-text run: a lead text and annotation instructions laid over the
// captured image. Positions are thousandths of the captured area (0 at its origin, 1000 at its far
// edge); corners need not be ordered and no tool requires any of the optional members.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/BridgeCoding.h"

namespace qel {

struct CaptureTextResult {
    struct Item {
        enum class Tool { replace, step, highlight, box, ellipse, arrow, spotlight, mosaic };
        static constexpr json::decl::Int kThousandths{0, 1000};

        struct Point {
            std::int64_t x = 0;
            std::int64_t y = 0;
            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Point::x>("x", kThousandths), field<&Point::y>("y", kThousandths));
            }
        };
        struct Coords {
            std::int64_t x1 = 0;
            std::int64_t y1 = 0;
            std::int64_t x2 = 0;
            std::int64_t y2 = 0;
            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Coords::x1>("x1", kThousandths), field<&Coords::y1>("y1", kThousandths),
                             field<&Coords::x2>("x2", kThousandths), field<&Coords::y2>("y2", kThousandths));
            }
        };

        Tool tool{};
        std::optional<std::string> paragraph;  // the paragraph's id in the run
        std::optional<std::string> phrase;     // a phrase within that paragraph
        std::optional<Point> point;
        std::optional<Coords> coords;
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Item::tool>("tool"),
                         field<&Item::paragraph>("paragraph", Text{1, 16, "^[a-zA-Z0-9_-]+$"}),
                         field<&Item::phrase>("phrase", Text{1, 100000}), field<&Item::point>("point"),
                         field<&Item::coords>("coords"), field<&Item::text>("text", Text{0, 100000}));
        }
    };

    std::string lead;
    std::vector<Item> items;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&CaptureTextResult::lead>("lead", Text{0, 100000}),
                     field<&CaptureTextResult::items>("items", Items{0, 4000}));
    }
};
extern template struct json::Codec<CaptureTextResult>;

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureTextResult::Item::Tool> {
    using E = qel::CaptureTextResult::Item::Tool;
    static constexpr std::string_view name = "Tool";
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::replace, "replace"},
        {E::step, "step"},
        {E::highlight, "highlight"},
        {E::box, "box"},
        {E::ellipse, "ellipse"},
        {E::arrow, "arrow"},
        {E::spotlight, "spotlight"},
        {E::mosaic, "mosaic"},
    });
};
