#pragma once
// What comes before any toolbar is drawn: the settings in force, the activation modes, the double press
// of a lone modifier that switches listening on, whether a mouse gesture may have selected text, whether
// the frontmost application is probed, and whether a probe's finding shows the toolbar. Plain values and
// pure functions; the shell owns the event taps, timers and probing and passes times in as real seconds.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Bridge/Wire/ToolbarAppsCalls.h"
#include "platform/geometry/Geometry.h"

namespace qel {

enum class SelectionToolbarIconMode { off, click, hover };
enum class SelectionToolbarPosition { pointer, above, below };

struct SelectionActivation {
    using Mode = ToolbarSetParams::Activation;
    using Key = ToolbarSetParams::ActivationKey;
    Mode mode = Mode::always;
    std::set<Key> keys;  // carried for the shell, which decides which modifier counts as held

    bool admits(bool heldAtPress, bool heldAtRelease, bool listening) const;
    friend bool operator==(const SelectionActivation&, const SelectionActivation&) = default;
};

struct SelectionToolbarSettings {
    struct Command {
        std::string id;
        std::string name;
        friend bool operator==(const Command&, const Command&) = default;
    };
    bool enabled = false;
    SelectionActivation activation;
    bool showHud = false;
    SelectionToolbarIconMode smallIcon = SelectionToolbarIconMode::off;
    SelectionToolbarPosition position = SelectionToolbarPosition::pointer;
    std::set<std::string> excludedBundleIds;
    std::vector<Command> commands;

    // Repeated keys and bundle ids collapse; commands keep their order.
    static SelectionToolbarSettings from(const ToolbarSetParams& params);
    friend bool operator==(const SelectionToolbarSettings&, const SelectionToolbarSettings&) = default;
};

// The double press of a lone modifier. `inputs` is a running count of inputs the caller keeps: any input
// counted between the updates of one press breaks it. A time that is not a number never completes.
class ModifierDoublePress {
public:
    static constexpr double maximumPress = 0.35;     // longest a press may be held, seconds
    static constexpr double maximumInterval = 0.5;  // release to release, seconds

    struct Mark {
        double time = 0;
        std::int64_t inputs = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    // One call per change of the modifier state; true exactly when a double press completes.
    bool update(bool held, bool others, double time, std::int64_t inputs);
    void reset();

    const std::optional<Mark>& pressed() const { return pressed_; }
    const std::optional<Mark>& first() const { return first_; }

private:
    std::optional<Mark> pressed_;
    std::optional<Mark> first_;
};

namespace SelectionGesture {
inline constexpr double minimumDragDistance = 4;
bool mayHaveSelected(std::optional<geometry::Point> down, geometry::Point up, std::int64_t clickCount, bool shift);
}  // namespace SelectionGesture

struct SelectionToolbarContext {
    bool enabled = false;
    bool trusted = false;
    std::optional<std::string> frontmostBundleId;
    std::optional<std::string> ownBundleId;
    std::set<std::string> excludedBundleIds;
    bool secureInput = false;
};

// What one probe of the frontmost application found.
struct SelectionProbe {
    enum class Kind { selected, none, secureField, unmeasured, cells };
    Kind kind = Kind::none;
    std::int64_t length = 0;                // `selected` only
    std::optional<geometry::Rect> bounds;   // `selected` only, when they could be read

    static SelectionProbe selected(std::int64_t length, std::optional<geometry::Rect> bounds) {
        return {Kind::selected, length, bounds};
    }
    static SelectionProbe of(Kind kind) { return {kind, 0, std::nullopt}; }
    friend bool operator==(const SelectionProbe& a, const SelectionProbe& b);
};

namespace SelectionToolbarRules {
bool shouldProbe(const SelectionToolbarContext& context);
bool shows(const SelectionProbe& probe);
}  // namespace SelectionToolbarRules

}  // namespace qel
