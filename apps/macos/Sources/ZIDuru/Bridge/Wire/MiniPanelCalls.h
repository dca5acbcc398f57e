/*
 * Pairs each record with a constexpr table of JSON names and limits that its codec works from. The
 * shown and open-on calls send and return the same shape, so each pair comes from one template
 * told apart by a tag, while the remaining records are plain structs that carry parameters only.
 */
#pragma once
// Calls that drive the edge-docked mini panel (shown, what opens it, its commands), open the settings
// window at a command or section, and close the onboarding.

#include <optional>
#include <string>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_MINI_PANEL_OPEN_ON_CASES(X) X(hover, "hover") X(click, "click")

namespace qel {

namespace mini_panel_calls {

// Tag is not used in the body; it only makes the parameters and the result distinct types. Without
// it both aliases would name one type, and the paired codec instantiations in the .cpp file would
// be duplicates.
template <class Tag>
struct Shown {
    bool shown = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&Shown::shown>("shown")); }
};

template <class Tag>
struct OpenedOn {
    // Nested in the template, so each tag yields a separate enumeration. That is why the one list
    // of cases needs two RawValues specialisations below.
    enum class OpenOn { QEL_MINI_PANEL_OPEN_ON_CASES(QEL_RAW_CASE) };
    OpenOn openOn{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&OpenedOn::openOn>("openOn")); }
};

}  // namespace mini_panel_calls

using MiniPanelSetShownParams = mini_panel_calls::Shown<struct MiniPanelSetShownParamsTag>;
using MiniPanelSetShownResult = mini_panel_calls::Shown<struct MiniPanelSetShownResultTag>;
using MiniPanelSetOpenOnParams = mini_panel_calls::OpenedOn<struct MiniPanelSetOpenOnParamsTag>;
using MiniPanelSetOpenOnResult = mini_panel_calls::OpenedOn<struct MiniPanelSetOpenOnResultTag>;

// Carries a list of commands rather than a single change. An empty list is valid and 64 is the
// most it may hold; the table sets no rule against repeated ids.
struct MiniPanelSetCommandsParams {
    struct Command {
        std::string id;  // any text: no pattern
        std::string name;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Command::id>("id", Text{1, 128}), field<&Command::name>("name", Text{1, 256}));
        }
    };
    std::vector<Command> commands;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&MiniPanelSetCommandsParams::commands>("commands", Items{0, 64}));
    }
};

// Both members may be null, and the table does not tie them together: it accepts both at once or
// neither.
struct SettingsOpenParams {
    std::optional<std::string> commandId;  // may be the empty string
    std::optional<std::string> section;
    static constexpr auto members() {
        using namespace json::decl;
        // The minimum lengths differ: an empty commandId is accepted and is not the same as null,
        // while an empty section is refused, leaving null as the way to name none.
        return table(nullable<&SettingsOpenParams::commandId>("commandId", Text{0, 128}),
                     nullable<&SettingsOpenParams::section>("section", Text{1, 32}));
    }
};

struct OnboardingCloseParams {
    bool summon = false;  // summon the assistant as the onboarding closes
    static constexpr auto members() { return json::decl::table(json::decl::field<&OnboardingCloseParams::summon>("summon")); }
};

}  // namespace qel

// Supplies the texts "hover" and "click" for the parameters' enumeration; the next specialisation
// does the same for the result's.
template <>
struct qel::RawValues<qel::MiniPanelSetOpenOnParams::OpenOn> {
    QEL_RAW_MEMBERS(qel::MiniPanelSetOpenOnParams::OpenOn, "OpenOn", QEL_MINI_PANEL_OPEN_ON_CASES)
};
template <>
struct qel::RawValues<qel::MiniPanelSetOpenOnResult::OpenOn> {
    QEL_RAW_MEMBERS(qel::MiniPanelSetOpenOnResult::OpenOn, "OpenOn", QEL_MINI_PANEL_OPEN_ON_CASES)
};

// Every line here needs its counterpart in MiniPanelCalls.cpp, where the code is generated.
extern template struct qel::json::Codec<qel::MiniPanelSetShownParams>;
extern template struct qel::json::Codec<qel::MiniPanelSetShownResult>;
extern template struct qel::json::Codec<qel::MiniPanelSetOpenOnParams>;
extern template struct qel::json::Codec<qel::MiniPanelSetOpenOnResult>;
extern template struct qel::json::Codec<qel::MiniPanelSetCommandsParams>;
extern template struct qel::json::Codec<qel::MiniPanelSetCommandsParams::Command>;
extern template struct qel::json::Codec<qel::SettingsOpenParams>;
extern template struct qel::json::Codec<qel::OnboardingCloseParams>;
