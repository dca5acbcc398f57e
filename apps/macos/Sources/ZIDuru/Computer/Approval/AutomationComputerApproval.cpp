/*
 * Reads an automation's approval details from JSON and turns them into the text of the approval
 * dialog. Decoding goes through private wire structs that mirror the nested JSON and hold its
 * bounds; the results are then moved into the flat public struct. Each recipe step is decoded by
 * its own decodeJson, which also derives the effect that the dialog later shows for it. The dialog
 * constructor does no validation of its own and only formats the details it is given.
 */
#include "Computer/Approval/AutomationComputerApproval.h"

#include "Service/McpApprovalDialog.h"

namespace qel {

namespace {

using Kind = ComputerStepKind;

// Attached to the kind member as its check, so an unsupported kind fails with a message naming it.
// effectOf relies on this list: a kind added here without a case there would be shown as a read.
std::optional<json::Failure> recipeKindFailure(const ComputerStepKind& kind) {
    switch (kind) {
    case Kind::navigate:
    case Kind::fill:
    case Kind::setValue:
    case Kind::scroll:
    case Kind::wait:
    case Kind::press: return std::nullopt;
    default: return json::messageFailure("A recipe has no " + std::string(rawValue(kind)) + " step.");
    }
}

// One recipe step as the agent service writes it.
struct RecipeStepWire {
    ComputerStepKind kind = ComputerStepKind::navigate;
    // Read only for a press step; for the other kinds it stays click, and effectOf does not look
    // at it.
    ComputerStepWire::PressEffect effect = ComputerStepWire::PressEffect::click;
    std::string stepId;
    std::string label;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        // The kind stands first because reading the effect depends on it.
        return table(field<&RecipeStepWire::kind>("kind").checked(&recipeKindFailure),
                     field<&RecipeStepWire::effect>("effect").readWhen<&RecipeStepWire::kind, Kind::press>(),
                     field<&RecipeStepWire::stepId>("stepId", Text{1, 64}),
                     field<&RecipeStepWire::label>("label", Text{1, 200}));
    }
};

struct RecipeWire {
    // These are the public steps, not RecipeStepWire: Step::decodeJson reads the wire form of each
    // one, so the bounds on stepId and label still apply.
    std::vector<AutomationComputerApprovalDetails::Step> steps;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&RecipeWire::steps>("steps", Items{1, 32}));
    }
};

struct PolicyWire {
    std::int64_t maxSubmits = 1;
    RecipeWire recipe;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PolicyWire::maxSubmits>("maxSubmits", Int{1, 5}), field<&PolicyWire::recipe>("recipe"));
    }
};

struct TrialWire {
    std::string result;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&TrialWire::result>("result"));
    }
};

// The details as the agent service writes them, members in reading order.
struct DetailsWire {
    std::string automationId;
    std::int64_t revision = 1;
    std::string name;
    // The pattern alone fixes the length at 64 lowercase hex digits, which is why the text bounds
    // are left wide open.
    std::string approvalHash;
    std::vector<TargetBindingWire> bindings;
    PolicyWire policy;
    // A null trial reads as none, which later counts as not passed.
    std::optional<TrialWire> trial;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&DetailsWire::automationId>("automationId", Text{1, 128, "^[a-zA-Z0-9_-]+$"}),
                     field<&DetailsWire::revision>("revision", Int{1, json::kMaxInt}),
                     field<&DetailsWire::name>("name", Text{1, 120}),
                     field<&DetailsWire::approvalHash>("approvalHash", Text{0, json::kMaxInt, "^[0-9a-f]{64}$"}),
                     field<&DetailsWire::bindings>("bindings", Items{0, 8}), field<&DetailsWire::policy>("policy"),
                     nullable<&DetailsWire::trial>("trial"));
    }
};

// Reduces a step to what it does to the target. Only press needs the second field: a press with
// effect submit gives submit, and any other press gives click.
ComputerEffect effectOf(const RecipeStepWire& step) {
    switch (step.kind) {
    case Kind::navigate: return ComputerEffect::navigate;
    case Kind::fill:
    case Kind::setValue: return ComputerEffect::input;
    case Kind::press:
        return step.effect == ComputerStepWire::PressEffect::submit ? ComputerEffect::submit : ComputerEffect::click;
    default: return ComputerEffect::read;  // scroll and wait; no other kind gets past its check
    }
}

// The label, then a blank unless the label ends in a full-width colon (as Chinese labels do), then the value.
std::string fieldLine(const std::string& label, const std::string& value) {
    static constexpr std::string_view fullWidthColon = "\xEF\xBC\x9A";  // U+FF1A
    // The colon takes three bytes in UTF-8. The size test must come first, since for a shorter
    // label the subtraction would wrap and substr would throw. An ASCII colon does not count, so
    // "App:" with value "x" gives "App: x".
    const bool colon = label.size() >= fullWidthColon.size() &&
                       std::string_view(label).substr(label.size() - fullWidthColon.size()) == fullWidthColon;
    return label + (colon ? "" : " ") + value;
}

}  // namespace

AutomationComputerApprovalDetails::Step AutomationComputerApprovalDetails::Step::decodeJson(json::Value v,
                                                                                         const json::Path& path) {
    // Decoding throws on a bad kind or text, so effectOf sees only the six recipe kinds.
    RecipeStepWire wire = json::decodeValue<RecipeStepWire>(v, path);
    const ComputerEffect effect = effectOf(wire);
    return Step{std::move(wire.stepId), std::move(wire.label), wire.kind, effect};
}

AutomationComputerApprovalDetails AutomationComputerApprovalDetails::decodeJson(json::Value v, const json::Path& path) {
    DetailsWire wire = json::decodeValue<DetailsWire>(v, path);
    AutomationComputerApprovalDetails out;
    out.automationId = std::move(wire.automationId);
    out.revision = wire.revision;
    out.name = std::move(wire.name);
    out.maxSubmits = wire.policy.maxSubmits;
    out.steps = std::move(wire.policy.recipe.steps);
    out.bindings = std::move(wire.bindings);
    out.approvalHash = std::move(wire.approvalHash);
    // Only the exact text "passed" counts; a null trial or another result gives false without
    // failing the decoding.
    out.hasPassedTrial = wire.trial && wire.trial->result == "passed";
    return out;
}

AutomationComputerApprovalDialog::AutomationComputerApprovalDialog(const AutomationComputerApprovalDetails& details,
                                                                   const localization::ShellText& text) {
    using localization::ShellStringKey;
    title = text(ShellStringKey::computerApprovalTitle, McpApprovalDialog::inline_(details.name));
    message = text(ShellStringKey::computerApprovalMessage, details.maxSubmits);

    std::vector<std::string> lines;
    for (const TargetBindingWire& binding : details.bindings) {
        lines.push_back(fieldLine(text(ShellStringKey::computerApprovalTarget), McpApprovalDialog::quoted(binding.label())));
        // A binding that is not a browser is taken as native; std::get would throw for a further
        // alternative, so a new binding type needs its own branch here.
        if (const auto* browser = std::get_if<TargetBindingWire::Browser>(&binding.value)) {
            // An empty origin list still produces the sites line, with nothing after its label.
            std::string sites;
            for (const std::string& origin : browser->allowedOrigins) {
                if (!sites.empty()) sites += ", ";
                sites += McpApprovalDialog::quoted(origin);
            }
            lines.push_back("  " + fieldLine(text(ShellStringKey::computerApprovalSites), sites));
        } else {
            const auto& native = std::get<TargetBindingWire::Native>(binding.value);
            lines.push_back("  " + fieldLine(text(ShellStringKey::computerApprovalApp),
                                             McpApprovalDialog::quoted(native.appName)));
        }
    }
    lines.push_back(text(ShellStringKey::computerApprovalSteps));
    std::size_t number = 0;
    for (const auto& step : details.steps) {
        // Change is the fallback for effects that are neither read nor business. The business test
        // comes last, so it wins if both tests match.
        ShellStringKey effect = ShellStringKey::computerApprovalEffectChange;
        if (step.effect == ComputerEffect::read) effect = ShellStringKey::computerApprovalEffectRead;
        if (isBusiness(step.effect)) effect = ShellStringKey::computerApprovalEffectBusiness;
        // The number is raised before use, so steps count from 1 in recipe order. The escaped
        // bytes are a UTF-8 em dash between the quoted label and the effect text.
        lines.push_back("  " + std::to_string(++number) + ". " + McpApprovalDialog::quoted(step.label) +
                        " \xE2\x80\x94 " + text(effect));
    }
    // Line breaks go between lines only, so detail does not end in one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) detail += "\n";
        detail += lines[i];
    }
}

}  // namespace qel
