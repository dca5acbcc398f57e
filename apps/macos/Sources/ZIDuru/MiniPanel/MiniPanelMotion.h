#pragma once
// Motion values of the floating panels: springs (duration and bounce), ease curves, shape motions that
// move a shape's thickness and length on separate springs, and content fades. Nothing here animates;
// the shell's animation layer reads the values. Reduced motion removes bounce, keeps durations and delays.

#include <cstddef>
#include <functional>
#include <utility>
#include <variant>

namespace qel {

struct MiniPanelSpring {
    double duration = 0;
    double bounce = 0;
    MiniPanelSpring reduced(bool reduceMotion) const { return reduceMotion ? MiniPanelSpring{duration, 0} : *this; }
    friend bool operator==(const MiniPanelSpring&, const MiniPanelSpring&) = default;
};

struct MiniPanelCurve {
    struct EaseIn {
        double duration = 0;
        friend bool operator==(const EaseIn&, const EaseIn&) = default;
    };
    struct EaseOut {
        double duration = 0;
        friend bool operator==(const EaseOut&, const EaseOut&) = default;
    };
    std::variant<MiniPanelSpring, EaseIn, EaseOut> value;

    static MiniPanelCurve spring(MiniPanelSpring s) { return {s}; }
    static MiniPanelCurve easeIn(double d) { return {EaseIn{d}}; }
    static MiniPanelCurve easeOut(double d) { return {EaseOut{d}}; }
    double duration() const;
    // Only a spring changes: its bounce goes to 0.
    MiniPanelCurve reduced(bool reduceMotion) const;
    friend bool operator==(const MiniPanelCurve&, const MiniPanelCurve&) = default;
};

struct MiniPanelShapeMotion {
    MiniPanelSpring thickness;
    double thicknessDelay = 0;
    MiniPanelSpring length;
    double lengthDelay = 0;
    // When both springs are done.
    double settles() const;
    MiniPanelShapeMotion reduced(bool reduceMotion) const {
        return {thickness.reduced(reduceMotion), thicknessDelay, length.reduced(reduceMotion), lengthDelay};
    }
    friend bool operator==(const MiniPanelShapeMotion&, const MiniPanelShapeMotion&) = default;
};

struct MiniPanelContentMotion {
    double delay = 0;       // before the content fades in
    double exit = 0;        // length of the fade out
    double hiddenBlur = 0;  // blur radius while hidden
    friend bool operator==(const MiniPanelContentMotion&, const MiniPanelContentMotion&) = default;
};

// Which screen axis a shape's thickness lies on.
enum class MiniPanelShapeAxis { horizontal, vertical };

namespace mini_panel_axis {

struct Components {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double corner = 0;
    friend bool operator==(const Components&, const Components&) = default;
};

struct Extent {
    double across = 0;
    double along = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// The animation progress of each component: the thickness spring drives the components across the
// edge (and the corner), the length spring those along it.
Components progress(MiniPanelShapeAxis axis, double across, double along);
Extent extent(MiniPanelShapeAxis axis, const Components& c);

}  // namespace mini_panel_axis

// Hash of a double value: -0 and +0 hash alike, as they compare equal.
std::size_t miniPanelHash(double value);

}  // namespace qel

template <>
struct std::hash<qel::MiniPanelSpring> {
    std::size_t operator()(const qel::MiniPanelSpring& s) const noexcept {
        return qel::miniPanelHash(s.duration) * 31 + qel::miniPanelHash(s.bounce);
    }
};

template <>
struct std::hash<qel::MiniPanelShapeMotion> {
    std::size_t operator()(const qel::MiniPanelShapeMotion& m) const noexcept {
        const std::hash<qel::MiniPanelSpring> spring;
        std::size_t h = spring(m.thickness);
        h = h * 31 + qel::miniPanelHash(m.thicknessDelay);
        h = h * 31 + spring(m.length);
        return h * 31 + qel::miniPanelHash(m.lengthDelay);
    }
};
