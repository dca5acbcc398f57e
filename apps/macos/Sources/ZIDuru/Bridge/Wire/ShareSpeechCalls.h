#pragma once
// Sharing a text at an anchor rectangle, and reading a text aloud.

#include <string>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/json/Record.h"

namespace qel {

struct ShareTextParams {
    // The rectangle the sharing is anchored on; width and height are not negative.
    struct Anchor {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        static constexpr auto members() {
            using namespace json::decl;
            using namespace bridge_rules;
            return table(field<&Anchor::x>("x", kAnyNumber), field<&Anchor::y>("y", kAnyNumber),
                         field<&Anchor::width>("width", kNonNegative), field<&Anchor::height>("height", kNonNegative));
        }
    };
    std::string text;
    Anchor anchor;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShareTextParams::text>("text", Text{1, 1000000}), field<&ShareTextParams::anchor>("anchor"));
    }
};

struct SpeechSpeakParams {
    std::string text;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&SpeechSpeakParams::text>("text", json::decl::Text{1, 1000000}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::ShareTextParams>;
extern template struct qel::json::Codec<qel::ShareTextParams::Anchor>;
extern template struct qel::json::Codec<qel::SpeechSpeakParams>;
