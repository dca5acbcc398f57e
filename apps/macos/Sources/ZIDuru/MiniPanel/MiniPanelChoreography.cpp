/*
 * Looks up a moment's shape springs and content timings in one table row, so both public functions
 * draw on the same tuning. Reduced motion is applied to the shape alone; the content timings come
 * out the same either way.
 */
#include "MiniPanel/MiniPanelChoreography.h"

namespace qel::MiniPanelChoreography {

namespace {

struct Row {
    MiniPanelShapeMotion shape;
    double contentDelay;
    double contentExit;
};

Row row(MiniPanelMoment moment) {
    switch (moment) {
        case MiniPanelMoment::swell: return {{{0.22, 0.3}, 0, {0.22, 0.3}, 0}, 0.02, 0.08};
        case MiniPanelMoment::relax: return {{{0.2, 0}, 0, {0.2, 0}, 0}, 0.02, 0.08};
        case MiniPanelMoment::expand: return {{{0.34, 0.36}, 0, {0.42, 0.32}, 0}, 0.02, 0.08};
        case MiniPanelMoment::collapse: return {{{0.3, 0.24}, 0.05, {0.36, 0.26}, 0.02}, 0.02, 0.08};
        case MiniPanelMoment::invite: return {{{0.27, 0.22}, 0, {0.36, 0.32}, 0}, 0.045, 0.075};
        case MiniPanelMoment::target: return {{{0.3, 0.28}, 0, {0.375, 0.35}, 0}, 0.06, 0.075};
        case MiniPanelMoment::untarget: return {{{0.3, 0.2}, 0.04, {0.3, 0.2}, 0.04}, 0.045, 0.075};
    }
    // Reached only by a value outside the enum, since each enumerator returns above; the numbers
    // are those of relax.
    return {{{0.2, 0}, 0, {0.2, 0}, 0}, 0.02, 0.08};
}

}  // namespace

MiniPanelShapeMotion shape(MiniPanelMoment moment, bool reduceMotion) { return row(moment).shape.reduced(reduceMotion); }

MiniPanelContentMotion content(MiniPanelMoment moment) {
    const Row r = row(moment);
    return {r.contentDelay, r.contentExit, 6};
}

}  // namespace qel::MiniPanelChoreography
