#pragma once
// The whole set of global shortcuts the page wants registered, and the outcome for each.

#include <vector>

#include "platform/json/Record.h"
#include "Bridge/Wire/Shortcuts.h"

namespace qel {

// Identifiers may repeat: the records fix only the bounds.
struct ShortcutsSetParams {
    std::vector<ShortcutRegistration> registrations;
    bool selectionWanted = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ShortcutsSetParams::registrations>("registrations", Items{0, 256}),
                     field<&ShortcutsSetParams::selectionWanted>("selectionWanted"));
    }
};

struct ShortcutsSetResult {
    std::vector<ShortcutResult> results;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ShortcutsSetResult::results>("results", json::decl::Items{0, 256}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::ShortcutsSetParams>;
extern template struct qel::json::Codec<qel::ShortcutsSetResult>;
