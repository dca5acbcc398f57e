#pragma once
// The selection state an office suite's add-in reports: installed, connected, sampled, the request it
// answers and the latest selection event. Decoded plainly: members it does not name are ignored and a
// failure is the reader's own error.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_WPS_SELECTION_KIND_CASES(X) X(cells, "cells") X(clear, "clear") X(context, "context")

namespace qel {

struct WpsSelectionState {
    struct Event {
        enum class Kind { QEL_WPS_SELECTION_KIND_CASES(QEL_RAW_CASE) };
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

}  // namespace qel

template <>
struct qel::RawValues<qel::WpsSelectionState::Event::Kind> {
    QEL_RAW_MEMBERS(qel::WpsSelectionState::Event::Kind, "Kind", QEL_WPS_SELECTION_KIND_CASES)
};

extern template struct qel::json::Codec<qel::WpsSelectionState>;
extern template struct qel::json::Codec<qel::WpsSelectionState::Event>;
