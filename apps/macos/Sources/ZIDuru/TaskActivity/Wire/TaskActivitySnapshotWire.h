/*
 * Describes the agent service's task snapshot as plain records that a JSON codec reads and writes.
 * A snapshot owns its runs, and a run owns its pending requests plus an optional step and computer
 * activity. Every record pairs its data members with JSON keys in a constexpr table, adding limits
 * on length, count or range where they apply. The codecs are instantiated once in the matching
 * .cpp, and the extern declarations here keep other includers from doing it again. Enum values
 * travel as the strings in the RawValues specializations at the end, so a new enumerator needs an
 * entry there as well.
 */
#pragma once
// The agent service's whole snapshot of its tasks ("snapshot" of the control frame "task.activity") and
// each run in it. Time members keep the service's text as written: they are neither parsed nor compared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/BridgeCoding.h"
#include "TaskActivity/Wire/ComputerActivityWire.h"
#include "TaskActivity/Wire/TaskActivityRequestWire.h"
#include "TaskActivity/Wire/TaskActivityRules.h"

namespace qel {

struct TaskActivityRunWire {
    // These enumerators are internal names; the strings on the wire are set separately in the
    // RawValues specialization below.
    enum class Source { conversation, command, automation, app };
    // `unknown` is a status the service sends, not a fallback for other strings.
    enum class Status {
        queued,
        running,
        awaitingInput,
        awaitingConfirmation,
        stopping,
        stopped,
        completed,
        failed,
        cancelled,
        interrupted,
        unknown
    };
    enum class Step { thinking, responding, command, reading, editing, tool };

    std::string taskId;
    std::string runId;
    std::string title;
    // Initializers are possible here because this struct is not an alternative of a variant nested
    // in its own enclosing type, unlike the request variants.
    Source source = Source::conversation;
    std::string provider;
    Status status = Status::queued;
    std::string startedAt;
    std::string updatedAt;
    // Nothing in the member table ties this to status, so a reader has to cope with a completed
    // run that has no terminalAt, and with the reverse.
    std::optional<std::string> terminalAt;
    std::vector<TaskActivityRequestWire> requests;
    // Absent is a state of its own: no enumerator stands for "no step".
    std::optional<Step> step;
    std::optional<ComputerActivityWire> computer;

    static constexpr auto members() {
        using namespace json::decl;
        using R = TaskActivityRunWire;
        // The lower bounds matter as much as the upper ones: a title may be empty but a provider
        // needs at least one character. Members listed without a rule, such as startedAt, carry no
        // limit of their own in this table. At most 16 requests belong to one run.
        return table(field<&R::taskId>("taskId", taskActivity::kIdentifier),
                     field<&R::runId>("runId", taskActivity::kIdentifier), field<&R::title>("title", Text{0, 1024}),
                     field<&R::source>("source"), field<&R::provider>("provider", Text{1, 256}),
                     field<&R::status>("status"), field<&R::startedAt>("startedAt"),
                     field<&R::updatedAt>("updatedAt"), field<&R::terminalAt>("terminalAt"),
                     field<&R::requests>("requests", Items{0, 16}), field<&R::step>("step"),
                     field<&R::computer>("computer"));
    }
};
extern template struct json::Codec<TaskActivityRunWire>;

struct TaskActivitySnapshotWire {
    enum class HostState { ready, locked, unavailable };

    std::string serviceId;
    // Zero is a valid epoch and revision here, whereas the revision of a single request starts at
    // 1.
    std::int64_t epoch = 0;
    std::int64_t revision = 0;
    HostState hostState = HostState::ready;
    std::vector<TaskActivityRunWire> runs;

    static constexpr auto members() {
        using namespace json::decl;
        using S = TaskActivitySnapshotWire;
        // The list of runs is given no explicit bounds, in contrast to the 16 requests allowed
        // within each run.
        return table(field<&S::serviceId>("serviceId", taskActivity::kIdentifier),
                     field<&S::epoch>("epoch", Int{0, json::kMaxInt}),
                     field<&S::revision>("revision", Int{0, json::kMaxInt}), field<&S::hostState>("hostState"),
                     field<&S::runs>("runs", Items{}));
    }
};
extern template struct json::Codec<TaskActivitySnapshotWire>;

}  // namespace qel

// This and the following specializations stand outside the namespace block, hence the qualified
// names. They must be visible before anything instantiates a codec that needs them, so they belong
// in this header rather than in a .cpp.
template <>
struct qel::RawValues<qel::TaskActivityRunWire::Source> {
    using E = qel::TaskActivityRunWire::Source;
    static constexpr std::string_view name = "Source";
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>(
        {{E::conversation, "conversation"}, {E::command, "command"}, {E::automation, "automation"}, {E::app, "app"}});
};

template <>
struct qel::RawValues<qel::TaskActivityRunWire::Status> {
    using E = qel::TaskActivityRunWire::Status;
    static constexpr std::string_view name = "Status";
    // Two strings differ from their enumerators: awaitingInput is written "awaiting_input" and
    // awaitingConfirmation "awaiting_confirmation". Renaming an enumerator leaves the wire format
    // alone, while editing a string changes it.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::queued, "queued"},
                                                                      {E::running, "running"},
                                                                      {E::awaitingInput, "awaiting_input"},
                                                                      {E::awaitingConfirmation, "awaiting_confirmation"},
                                                                      {E::stopping, "stopping"},
                                                                      {E::stopped, "stopped"},
                                                                      {E::completed, "completed"},
                                                                      {E::failed, "failed"},
                                                                      {E::cancelled, "cancelled"},
                                                                      {E::interrupted, "interrupted"},
                                                                      {E::unknown, "unknown"}});
};

template <>
struct qel::RawValues<qel::TaskActivityRunWire::Step> {
    using E = qel::TaskActivityRunWire::Step;
    static constexpr std::string_view name = "Step";
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>({{E::thinking, "thinking"},
                                                                      {E::responding, "responding"},
                                                                      {E::command, "command"},
                                                                      {E::reading, "reading"},
                                                                      {E::editing, "editing"},
                                                                      {E::tool, "tool"}});
};

template <>
struct qel::RawValues<qel::TaskActivitySnapshotWire::HostState> {
    using E = qel::TaskActivitySnapshotWire::HostState;
    static constexpr std::string_view name = "HostState";
    // to_array deduces the length, so adding an entry needs no count to be updated.
    static constexpr auto entries = std::to_array<qel::RawEntry<E>>(
        {{E::ready, "ready"}, {E::locked, "locked"}, {E::unavailable, "unavailable"}});
};
