#pragma once
// The options card a command with options can show before it runs: a sheet of the options, a drill-in
// list of one choice's values (filtered when long), or, for a command whose only option is a choice,
// that choice's values directly. Keyboard and pointer events change the card and may end it with an
// outcome (run, edit an input, close). No operation fails: events that do not apply leave the card
// unchanged and answer `handled` or, for keys that mean nothing here, `ignored`.
//
// `visible` needs scroll <= rows; every operation keeps that. `rebase` may swap the shown choice for one
// with fewer values, so it pulls `scroll` and `selection` back inside the rows.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"

namespace qel {

class OptionsCard {
public:
    static constexpr std::int64_t filterThreshold = 6;

    struct Page {
        struct Drill {  // the values of the choice at this index, opened from the sheet
            std::int64_t index = 0;
            friend bool operator==(const Drill&, const Drill&) = default;
        };
        struct List {  // the only option's values, shown directly
            friend bool operator==(const List&, const List&) = default;
        };
        struct Sheet {
            friend bool operator==(const Sheet&, const Sheet&) = default;
        };
        std::variant<Drill, List, Sheet> value;
        friend bool operator==(const Page&, const Page&) = default;
    };

    struct Row {
        struct Value {
            CommandOption::Choice::Option option;
            bool current = false;
            friend bool operator==(const Value&, const Value&) = default;
        };
        struct Option {
            CommandOption option;
            friend bool operator==(const Option&, const Option&) = default;
        };
        struct NoMatch {
            friend bool operator==(const NoMatch&, const NoMatch&) = default;
        };
        std::variant<Value, Option, NoMatch> value;
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Key {
        enum class Kind { digit, up, down, tab, backTab, left, right, space, enter, escape, deleteBackward, back };
        Kind kind = Kind::up;
        std::int64_t digit = 0;  // for `digit` only
        static Key number(std::int64_t n) { return {Kind::digit, n}; }
        friend bool operator==(const Key&, const Key&) = default;
    };

    struct Outcome {
        struct Run {
            CommandArguments arguments;
            friend bool operator==(const Run&, const Run&) = default;
        };
        struct Edit {  // the shell takes over to fill in a text input
            CommandArguments arguments;
            friend bool operator==(const Edit&, const Edit&) = default;
        };
        struct Close {
            friend bool operator==(const Close&, const Close&) = default;
        };
        std::variant<Run, Edit, Close> value;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    struct Response {
        struct Ignored {  // the key means nothing here; the shell may pass it on
            friend bool operator==(const Ignored&, const Ignored&) = default;
        };
        struct Handled {  // consumed, whether or not anything changed
            friend bool operator==(const Handled&, const Handled&) = default;
        };
        std::variant<Outcome, Ignored, Handled> value;
        static Response handled() { return {Handled{}}; }
        static Response ignored() { return {Ignored{}}; }
        friend bool operator==(const Response&, const Response&) = default;
    };

    struct Range {
        std::int64_t lower = 0;
        std::int64_t upper = 0;  // not included
        friend bool operator==(const Range&, const Range&) = default;
    };

    explicit OptionsCard(std::vector<CommandOption> options);

    const std::vector<CommandOption>& options() const { return options_; }
    const Page& page() const { return page_; }
    std::int64_t selection() const { return selection_; }
    const std::string& filter() const { return filter_; }
    std::int64_t scroll() const { return scroll_; }

    CommandArguments arguments() const;
    std::optional<std::int64_t> choiceIndex() const;
    std::optional<CommandOption::Choice> choice() const;
    std::vector<Row> rows() const;
    bool showsFilter() const;
    std::int64_t capacity() const;
    Range visible() const;
    static const std::string& label(const CommandOption& option);
    static std::string valueLabel(const CommandOption::Choice& choice);

    Response handle(Key key);
    void setFilter(const std::string& text);
    void hover(std::int64_t row);
    Response click(std::int64_t row);
    std::optional<Outcome> runButton();
    void scrollBy(std::int64_t delta);
    // Options the user has not changed (equal to their `old` default) take their `new` default.
    void rebase(const std::vector<CommandOption>& old, const std::vector<CommandOption>& next);

    friend bool operator==(const OptionsCard&, const OptionsCard&) = default;

private:
    bool onSheet() const { return std::holds_alternative<Page::Sheet>(page_.value); }
    void reveal();
    void move(std::int64_t delta);
    Response open(std::int64_t row);
    Response pick(std::int64_t row);
    void change(std::int64_t delta);
    void backToSheet(std::int64_t index);
    Response clearFilter();

    std::vector<CommandOption> options_;
    Page page_{Page::Sheet{}};
    std::int64_t selection_ = 0;
    std::string filter_;
    std::int64_t scroll_ = 0;
};

}  // namespace qel
