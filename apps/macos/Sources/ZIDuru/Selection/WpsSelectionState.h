#pragma once
// The selection state an office suite's add-in reports: installed, connected, sampled, the request it
// answers and the latest selection event. Decoded plainly: members it does not name are ignored and a
// failure is the reader's own error.

#include <cstdint>
#include <optional>
#include <string>

#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct WpsSelectionState {
    struct Event {
        enum class Kind { cells, clear, context };
        std::int64_t sequence = 0;
        double occurredAt = 0;
        Kind kind{};
        std::string windowTitle;
        bool hasContent = false;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Event::sequence>("sequence"),
                         field<&Event::occurredAt>("occurredAt"), field<&Event::kind>("kind"),
                         field<&Event::windowTitle>("windowTitle"), field<&Event::hasContent>("hasContent"));
        }
    };
    bool installed = false;
    bool connected = false;
    bool sampled = false;
    std::optional<std::string> requestId;
    std::optional<Event> event;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using S = WpsSelectionState;
        return table(field<&S::installed>("installed"), field<&S::connected>("connected"), field<&S::sampled>("sampled"),
                     optionalOrNull<&S::requestId>("requestId"), optionalOrNull<&S::event>("event"));
    }
};

inline constexpr RawTexts<3> kWpsSelectionKindTexts{"Kind", {"cells", "clear", "context"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::WpsSelectionState::Event::Kind>
    : qel::RawTable<qel::WpsSelectionState::Event::Kind, qel::kWpsSelectionKindTexts> {};

extern template struct qel::json::Codec<qel::WpsSelectionState>;
extern template struct qel::json::Codec<qel::WpsSelectionState::Event>;
