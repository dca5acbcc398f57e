#pragma once
// The progress surface of a running command as a plain value: which target is shown in which phase,
// how long a phase lives, what each press sends and how it changes the state, and the coordination with
// a recording surface that can hold the same place. Synchronous; lifetimes are returned for the shell's
// timers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/CommandProgressShow.h"
#include "Bridge/Wire/PinTaskProgressEvents.h"
#include "platform/time/Duration.h"

namespace qel {

class CommandProgressState {
public:
    using Review = command_answer::Answer::Review;
    using Action = CommandProgressActionEvent::Action;

    struct Working {
        std::string command;
        std::optional<std::string> summary;
        friend bool operator==(const Working&, const Working&) = default;
    };
    struct Choose {
        std::string command;
        std::vector<CommandOption> options;
        CommandOutputOption output;
        friend bool operator==(const Choose&, const Choose&) = default;
    };
    struct Compose {
        std::string command;
        bool attach = false;
        friend bool operator==(const Compose&, const Compose&) = default;
    };
    struct Notice {
        std::string message;
        friend bool operator==(const Notice&, const Notice&) = default;
    };
    struct Answer {
        std::string command;
        std::string answer;
        std::optional<std::string> note;
        std::optional<Review> review;
        bool streaming = false;
        friend bool operator==(const Answer& a, const Answer& b) {
            return a.command == b.command && a.answer == b.answer && a.note == b.note && a.streaming == b.streaming &&
                   a.review.has_value() == b.review.has_value() &&
                   (!a.review || json::Codec<Review>::equal(*a.review, *b.review));
        }
    };
    struct Writing {
        friend bool operator==(const Writing&, const Writing&) = default;
    };
    struct Done {
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Copied {
        friend bool operator==(const Copied&, const Copied&) = default;
    };
    using Phase = std::variant<Working, Choose, Compose, Notice, Answer, Writing, Done, Copied>;

    struct Shown {
        std::string target;
        Phase phase;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    // The recording surface holds the place (`arrived`: progress came in meanwhile), or gives way.
    struct Holding {
        bool arrived = false;
        friend bool operator==(const Holding&, const Holding&) = default;
    };
    struct Yielding {
        friend bool operator==(const Yielding&, const Yielding&) = default;
    };
    using Recording = std::variant<Holding, Yielding>;

    enum class ProgressArrival { draws, replacesRecording, waits };

    static constexpr time::Duration noticeDuration = time::Duration::seconds(5);
    static constexpr time::Duration doneDuration = time::Duration::milliseconds(1500);
    static constexpr std::int64_t maxVersions = 20;

    // The phase for a state from the page; none when its command, message or answer is empty once
    // trimmed (an answer may be empty while a further version is being produced).
    static std::optional<Phase> phase(const CommandProgressShowParams::State& state);
    static std::optional<time::Duration> lifetime(const Phase& phase);
    static CommandProgressActionEvent closing(const std::string& target);

    void show(std::string target, Phase phase);
    bool hide(const std::string& target);
    std::optional<CommandProgressActionEvent> press(Action action, std::optional<CommandArguments> arguments,
                                                    std::optional<CommandProgressActionEvent::Compose> compose,
                                                    std::optional<CommandProgressActionEvent::Adjust> adjust,
                                                    std::optional<std::int64_t> version);

    bool showRecording(bool holding);
    bool releaseRecording();
    ProgressArrival progressArrives();

    bool letsShellShow(const std::string& target) const;
    bool cancelsWithEscape() const;
    bool isChoosing() const { return holds<Choose>(); }
    bool isComposing() const { return holds<Compose>(); }
    bool isAnswering() const { return holds<Answer>(); }
    bool isReviewing() const;
    std::optional<std::string> answerShown() const;
    bool answerStreams() const;
    bool answerSettled() const;
    std::optional<Review> reviewShown() const;
    bool takesKeyboard() const { return isChoosing() || isComposing() || isAnswering(); }
    bool givesWayToPress() const;
    std::optional<CommandProgressActionEvent> leaving() const;
    bool drawsProgress() const { return !recording.has_value(); }
    bool recordingYields() const { return recording && std::holds_alternative<Yielding>(*recording); }

    std::optional<Shown> shown;
    std::optional<Recording> recording;

    friend bool operator==(const CommandProgressState&, const CommandProgressState&) = default;

private:
    template <class P>
    bool holds() const {
        return shown && std::holds_alternative<P>(shown->phase);
    }
    const Answer* answer() const { return shown ? std::get_if<Answer>(&shown->phase) : nullptr; }
};

}  // namespace qel
