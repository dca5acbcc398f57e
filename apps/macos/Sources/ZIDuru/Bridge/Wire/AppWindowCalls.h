/*
 * Describes each call's parameters and result as plain structs whose members() table ties a field
 * to its JSON key. Calls that set one value share a template between parameters and result, told
 * apart by a tag. Enumerations and their wire texts grow from the same X-macro list, first inside
 * the struct and then in the RawValues specializations below. The codecs are only declared here
 * and are compiled in the matching source file.
 */
#pragma once
// Calls about the app and its window: the start-up state, pinning, the panel's placement, showing in
// the Dock and opening at login. A result carries the setting as it is after the call.

#include <optional>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_WINDOW_PLACEMENT_CASES(X) X(bottomRight, "bottomRight") X(center, "center") X(lastPosition, "lastPosition")
// No commas stand between the entries, so whatever macro is passed as X must supply its own
// separators.
#define QEL_APP_STARTUP_STATE_CASES(X) X(onboarding, "onboarding") X(ready, "ready") X(unavailable, "unavailable")

namespace qel {

namespace app_window_calls {

// Tag is used nowhere in the body; it only makes the parameters and the result different types, so
// that each can have its own codec specialization.
template <class Tag>
struct Pinned {
    bool pinned = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&Pinned::pinned>("pinned")); }
};

template <class Tag>
struct Placed {
    // Nested in the template, so every Tag yields a separate enumeration. That is why the
    // parameters and the result each need a RawValues specialization below, and why a value of one
    // does not convert to the other implicitly.
    enum class Placement { QEL_WINDOW_PLACEMENT_CASES(QEL_RAW_CASE) };
    // Empty braces give the underlying value zero: bottomRight, the first case listed, as long as
    // QEL_RAW_CASE assigns no numbers. Reordering the list would then change this default.
    Placement placement{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&Placed::placement>("placement")); }
};

template <class Tag>
struct ShownInDock {
    bool show = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&ShownInDock::show>("show")); }
};

template <class Tag>
struct OpensAtLogin {
    bool open = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&OpensAtLogin::open>("open")); }
};

}  // namespace app_window_calls

struct AppStartupParams {
    enum class State { QEL_APP_STARTUP_STATE_CASES(QEL_RAW_CASE) };
    // Starts at zero as well, which is onboarding while that case stays first in the list.
    State state{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&AppStartupParams::state>("state")); }
};

struct AppStartupResult {
    bool onboardingShown = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&AppStartupResult::onboardingShown>("onboardingShown"));
    }
};

using WindowSetPinnedParams = app_window_calls::Pinned<struct WindowSetPinnedParamsTag>;
using WindowSetPinnedResult = app_window_calls::Pinned<struct WindowSetPinnedResultTag>;
using WindowSetPlacementParams = app_window_calls::Placed<struct WindowSetPlacementParamsTag>;
using WindowSetPlacementResult = app_window_calls::Placed<struct WindowSetPlacementResultTag>;
using AppSetShowInDockParams = app_window_calls::ShownInDock<struct AppSetShowInDockParamsTag>;
using AppSetShowInDockResult = app_window_calls::ShownInDock<struct AppSetShowInDockResultTag>;
using AppSetOpenAtLoginParams = app_window_calls::OpensAtLogin<struct AppSetOpenAtLoginParamsTag>;
using AppSetOpenAtLoginResult = app_window_calls::OpensAtLogin<struct AppSetOpenAtLoginResultTag>;

struct AppStateResult {
    // A third enumeration from the placement list; a new placement goes into the list once and
    // reaches all three.
    enum class PanelPlacement { QEL_WINDOW_PLACEMENT_CASES(QEL_RAW_CASE) };
    bool pinned = false;
    bool showInDock = false;
    std::optional<bool> openAtLogin;  // none: the shell has nothing to report
    bool widgetsAvailable = false;
    PanelPlacement panelPlacement{};
    static constexpr auto members() {
        using namespace json::decl;
        using R = AppStateResult;
        // Only openAtLogin is nullable, matching its optional type; the other four are declared as
        // plain fields.
        return table(field<&R::pinned>("pinned"), field<&R::showInDock>("showInDock"),
                     nullable<&R::openAtLogin>("openAtLogin"), field<&R::widgetsAvailable>("widgetsAvailable"),
                     field<&R::panelPlacement>("panelPlacement"));
    }
};

}  // namespace qel

// A specialization of a qel template may be written from the global namespace by its qualified
// name. It must be declared before anything instantiates RawValues for this type.
template <>
struct qel::RawValues<qel::AppStartupParams::State> {
    QEL_RAW_MEMBERS(qel::AppStartupParams::State, "State", QEL_APP_STARTUP_STATE_CASES)
};
template <>
struct qel::RawValues<qel::WindowSetPlacementParams::Placement> {
    QEL_RAW_MEMBERS(qel::WindowSetPlacementParams::Placement, "Placement", QEL_WINDOW_PLACEMENT_CASES)
};
template <>
struct qel::RawValues<qel::WindowSetPlacementResult::Placement> {
    QEL_RAW_MEMBERS(qel::WindowSetPlacementResult::Placement, "Placement", QEL_WINDOW_PLACEMENT_CASES)
};
template <>
struct qel::RawValues<qel::AppStateResult::PanelPlacement> {
    QEL_RAW_MEMBERS(qel::AppStateResult::PanelPlacement, "PanelPlacement", QEL_WINDOW_PLACEMENT_CASES)
};

// These stop each including file from compiling the codecs itself. They follow the RawValues
// specializations, so the texts of the enumerations are known by this point.
extern template struct qel::json::Codec<qel::AppStartupParams>;
extern template struct qel::json::Codec<qel::AppStartupResult>;
extern template struct qel::json::Codec<qel::WindowSetPinnedParams>;
extern template struct qel::json::Codec<qel::WindowSetPinnedResult>;
extern template struct qel::json::Codec<qel::WindowSetPlacementParams>;
extern template struct qel::json::Codec<qel::WindowSetPlacementResult>;
extern template struct qel::json::Codec<qel::AppStateResult>;
extern template struct qel::json::Codec<qel::AppSetShowInDockParams>;
extern template struct qel::json::Codec<qel::AppSetShowInDockResult>;
extern template struct qel::json::Codec<qel::AppSetOpenAtLoginParams>;
extern template struct qel::json::Codec<qel::AppSetOpenAtLoginResult>;
