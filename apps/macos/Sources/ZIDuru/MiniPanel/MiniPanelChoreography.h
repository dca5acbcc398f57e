#pragma once
// Every timing of the mini panel's motions: the shape changes of its hover and drag moments, and the
// press, lift, snap, stretch, absorb, flyout and label springs and curves. Values only.

#include "MiniPanel/MiniPanelMotion.h"

namespace qel {

enum class MiniPanelMoment { swell, relax, expand, collapse, invite, target, untarget };

namespace MiniPanelChoreography {

// Under reduced motion both bounces are 0.
MiniPanelShapeMotion shape(MiniPanelMoment moment, bool reduceMotion);
// The moment's content delay and exit, hidden blur 6.
MiniPanelContentMotion content(MiniPanelMoment moment);

inline constexpr double paceScale = 0.75;
inline constexpr MiniPanelSpring contentOpacity{0.2, 0};
inline constexpr double followLimit = 1.06;
inline constexpr double pillFillLevel = 0.2;
inline constexpr MiniPanelContentMotion pillFill{0.24, 0.08, 0};
inline constexpr MiniPanelSpring flyoutOpen{0.315, 0.25};
inline constexpr MiniPanelSpring flyoutClose{0.225, 0.1};
inline constexpr double flyoutCloseDelay = 0.04;
inline constexpr MiniPanelContentMotion rows{0.038, 0.075, 4};
inline constexpr double bodyPressScale = 0.96;
inline const MiniPanelCurve bodyPress = MiniPanelCurve::easeOut(0.08);
inline constexpr MiniPanelSpring bodyRelease{0.35, 0.45};
inline constexpr double controlPressScale = 0.86;
inline const MiniPanelCurve controlPress = MiniPanelCurve::easeOut(0.08);
inline constexpr MiniPanelSpring controlRelease{0.3, 0.4};
inline constexpr double liftScale = 1.04;
inline constexpr MiniPanelSpring lift{0.3, 0.3};
inline constexpr MiniPanelSpring snap{0.55, 0.3};
inline const MiniPanelCurve stretchRise = MiniPanelCurve::easeOut(0.06);
inline constexpr MiniPanelSpring stretchRelax{0.5, 0};
inline constexpr double absorbLength = 0.92;
inline constexpr double absorbThickness = 1.06;
inline const MiniPanelCurve absorbSquash = MiniPanelCurve::easeOut(0.1);
inline constexpr MiniPanelSpring absorbRelease{0.35, 0.5};
inline constexpr double absorbHold = 0.25;
inline constexpr MiniPanelSpring labelAppear{0.3, 0.25};
inline constexpr MiniPanelContentMotion labelText{0.04, 0.1, 3};
inline constexpr MiniPanelSpring labelGlide{0.2, 0};
inline constexpr MiniPanelSpring labelLeave{0.2, 0};

}  // namespace MiniPanelChoreography

}  // namespace qel
