#pragma once
// The small fixed vocabularies that requests, replies, policies and task activity share.

#include <cstdint>

#include "platform/enums/RawValues.h"

// The fourteen step kinds, in their one order. The step kind of the computer wire and the step kind of
// the task-activity operation record are distinct types read from this same list.
#define QEL_COMPUTER_STEP_KINDS(X) \
    X(navigate, "navigate")        \
    X(fill, "fill")                \
    X(press, "press")              \
    X(scroll, "scroll")            \
    X(wait, "wait")                \
    X(setValue, "setValue")        \
    X(click, "click")              \
    X(key, "key")                  \
    X(type, "type")                \
    X(clear, "clear")              \
    X(menu, "menu")                \
    X(drag, "drag")                \
    X(select, "select")            \
    X(upload, "upload")

namespace qel {

enum class ComputerStepKind { QEL_COMPUTER_STEP_KINDS(QEL_RAW_CASE) };

template <>
struct RawValues<ComputerStepKind> {
    QEL_RAW_MEMBERS(ComputerStepKind, "ComputerStepKind", QEL_COMPUTER_STEP_KINDS)
};

// `ComputerActivityOperationWire::StepKind`: the record declares `using StepKind = ComputerActivityStepKind;`.
enum class ComputerActivityStepKind { QEL_COMPUTER_STEP_KINDS(QEL_RAW_CASE) };

template <>
struct RawValues<ComputerActivityStepKind> {
    QEL_RAW_MEMBERS(ComputerActivityStepKind, "StepKind", QEL_COMPUTER_STEP_KINDS)
};

enum class ComputerEffect { read, navigate, input, click, invoke, submit };

template <>
struct RawValues<ComputerEffect> {
    static constexpr std::string_view name = "ComputerEffect";
    using E = ComputerEffect;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::read, "read"},
        {E::navigate, "navigate"},
        {E::input, "input"},
        {E::click, "click"},
        {E::invoke, "invoke"},
        {E::submit, "submit"},
    });
};

// The position in declaration order: read 0 to submit 5.
constexpr std::int64_t rank(ComputerEffect effect) { return static_cast<std::int64_t>(effect); }
// invoke and submit change business state; the others do not.
constexpr bool isBusiness(ComputerEffect effect) {
    return effect == ComputerEffect::invoke || effect == ComputerEffect::submit;
}

enum class ComputerCancelReason { stopped, finished, timedOut, revoked, shuttingDown };

template <>
struct RawValues<ComputerCancelReason> {
    static constexpr std::string_view name = "ComputerCancelReason";
    using E = ComputerCancelReason;
    static constexpr auto entries = std::to_array<RawEntry<E>>({
        {E::stopped, "stopped"},
        {E::finished, "finished"},
        {E::timedOut, "timedOut"},
        {E::revoked, "revoked"},
        {E::shuttingDown, "shuttingDown"},
    });
};

enum class ComputerTargetKind { browser, native };

template <>
struct RawValues<ComputerTargetKind> {
    static constexpr std::string_view name = "ComputerTargetKind";
    using E = ComputerTargetKind;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::browser, "browser"}, {E::native, "native"}});
};

enum class ComputerDelivery { background, foreground };

template <>
struct RawValues<ComputerDelivery> {
    static constexpr std::string_view name = "ComputerDelivery";
    using E = ComputerDelivery;
    static constexpr auto entries =
        std::to_array<RawEntry<E>>({{E::background, "background"}, {E::foreground, "foreground"}});
};

// playwright drives browser targets, qel native ones.
enum class ComputerEngineID { playwright, qel };

template <>
struct RawValues<ComputerEngineID> {
    static constexpr std::string_view name = "ComputerEngineID";
    using E = ComputerEngineID;
    static constexpr auto entries = std::to_array<RawEntry<E>>({{E::playwright, "playwright"}, {E::qel, "qel"}});
};

}  // namespace qel
