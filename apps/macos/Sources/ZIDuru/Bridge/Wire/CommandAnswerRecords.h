#pragma once
// The answer state of a running command's progress card, and the review block that can come with an
// answer: the answer as changes against its source, the version on show among up to 20, the options
// and adjustments another version can be asked with, and the action producing a further version.
// No rule ties `version` to `count`. Captured-text progress carries a review of the same shape in a
// type of its own (`AnswerReview` over another tag).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_COMMAND_ANSWER_CHANGE_KIND_CASES(X) X(same, "same") X(insert, "insert") X(delete_, "delete")
#define QEL_COMMAND_ANSWER_PENDING_CASES(X) X(regenerate, "regenerate") X(adjust, "adjust") X(options, "options")

namespace qel {

namespace command_answer {

template <class Tag>
struct AnswerReview {
    // One piece of the answer: kept from the source, inserted, or deleted from it.
    struct Change {
        enum class Kind { QEL_COMMAND_ANSWER_CHANGE_KIND_CASES(QEL_RAW_CASE) };
        Kind kind{};
        std::string text;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Change::kind>("kind"), field<&Change::text>("text", Text{1, 1000000}));
        }
    };
    enum class Pending { QEL_COMMAND_ANSWER_PENDING_CASES(QEL_RAW_CASE) };

    std::optional<std::string> source;
    std::optional<std::vector<Change>> changes;
    std::int64_t version = 0;
    std::int64_t count = 0;
    std::vector<CommandOption> options;
    std::optional<std::string> summary;
    std::vector<std::string> adjustments;  // any texts, the empty one included
    std::optional<Pending> pending;        // none: no further version is under way
    static constexpr auto members() {
        using namespace json::decl;
        using R = AnswerReview;
        return table(field<&R::source>("source", Text{1, 100000}), field<&R::changes>("changes", Items{1, 4000}),
                     field<&R::version>("version", Int{1, 20}), field<&R::count>("count", Int{1, 20}),
                     field<&R::options>("options", Items{0, 20}), field<&R::summary>("summary", Text{1, 200}),
                     field<&R::adjustments>("adjustments", Items{0, 8}), field<&R::pending>("pending"));
    }
};

// The fifth state of the progress card: the command has answered.
struct Answer {
    using Review = AnswerReview<struct CommandProgressReviewTag>;
    std::string command;
    std::string answer;  // may be empty
    std::optional<std::string> note;
    std::optional<Review> review;
    std::optional<bool> streaming;  // none counts as false
    static constexpr auto members() {
        using namespace json::decl;
        return table(literal("phase", "answer"), field<&Answer::command>("command", Text{1, 200}),
                     field<&Answer::answer>("answer", Text{0, 1000000}), field<&Answer::note>("note", Text{1, 500}),
                     field<&Answer::review>("review"), field<&Answer::streaming>("streaming"));
    }
};

}  // namespace command_answer

}  // namespace qel

template <>
struct qel::RawValues<qel::command_answer::Answer::Review::Change::Kind> {
    QEL_RAW_MEMBERS(qel::command_answer::Answer::Review::Change::Kind, "Kind", QEL_COMMAND_ANSWER_CHANGE_KIND_CASES)
};
template <>
struct qel::RawValues<qel::command_answer::Answer::Review::Pending> {
    QEL_RAW_MEMBERS(qel::command_answer::Answer::Review::Pending, "Pending", QEL_COMMAND_ANSWER_PENDING_CASES)
};

extern template struct qel::json::Codec<qel::command_answer::Answer>;
extern template struct qel::json::Codec<qel::command_answer::Answer::Review>;
extern template struct qel::json::Codec<qel::command_answer::Answer::Review::Change>;
