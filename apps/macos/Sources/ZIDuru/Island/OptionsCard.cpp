/*
 * Runs a keyboard and pointer driven card for setting a command's options. A sheet lists the
 * options; a choice opens a drill page of its values, while a card whose single option is a choice
 * starts on a list of those values. Input ends in handle, click or runButton, which change
 * options_ in place and answer with handled, ignored or an outcome (run, edit, close) for the
 * caller to carry out. rows() derives the current rows from page, options and filter, and
 * selection_ and scroll_ are indexes into them, so code that changes the page or the filter must
 * also reset or clamp both.
 */
#include "Island/OptionsCard.h"

#include <algorithm>

#include "Selection/CommandOptionsCatalog.h"
#include "platform/text/Search.h"
#include "platform/text/Text.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

namespace {

using Choice = CommandOption::Choice;

// The first match wins among duplicate values; none means the stored value is not among the listed
// options.
std::optional<std::size_t> currentValue(const Choice& choice) {
    for (std::size_t k = 0; k < choice.options.size(); ++k) {
        if (choice.options[k].value == choice.value) return k;
    }
    return std::nullopt;
}

bool mentions(const std::string& text, const std::u16string& needle) {
    return text::findIgnoringCaseAndDiacritics(text::toUtf16(text), needle).has_value();
}

// a + b without overflow.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // Addition can overflow only when both operands have the same sign, so the sign of b tells
    // which limit to return.
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}

}  // namespace

OptionsCard::OptionsCard(std::vector<CommandOption> options) : options_(std::move(options)) {
    if (options_.size() == 1) {
        if (const auto* only = std::get_if<Choice>(&options_[0].value)) {
            // The List page stands for option 0 without storing an index, which is why it is
            // chosen only when there is exactly one option.
            page_ = Page{Page::List{}};
            selection_ = static_cast<std::int64_t>(currentValue(*only).value_or(0));
        }
    }
    reveal();
}

CommandArguments OptionsCard::arguments() const { return commandArguments(options_); }

std::optional<std::int64_t> OptionsCard::choiceIndex() const {
    if (const auto* drill = std::get_if<Page::Drill>(&page_.value)) return drill->index;
    if (std::holds_alternative<Page::List>(page_.value)) return 0;
    return std::nullopt;
}

// Returns a copy, so changing it does not alter the card; pick writes through options_ instead.
std::optional<Choice> OptionsCard::choice() const {
    const auto c = choiceIndex();
    if (!c || *c < 0 || static_cast<std::size_t>(*c) >= options_.size()) return std::nullopt;
    if (const auto* found = std::get_if<Choice>(&options_[static_cast<std::size_t>(*c)].value)) return *found;
    return std::nullopt;
}

std::vector<OptionsCard::Row> OptionsCard::rows() const {
    std::vector<Row> out;
    if (const auto shown = choice()) {
        const std::string trimmed = text::trimmingSpacesAndTabs(filter_);
        const std::u16string needle = text::toUtf16(trimmed);
        for (const Choice::Option& v : shown->options) {
            // A filter of only spaces and tabs trims to nothing and shows every value.
            if (trimmed.empty() || mentions(v.label, needle) || mentions(v.value, needle)) {
                out.push_back(Row{Row::Value{v, v.value == shown->value}});
            }
        }
        // A choice page therefore has at least one row, and callers must test for NoMatch before
        // treating a row as a value.
        if (out.empty()) out.push_back(Row{Row::NoMatch{}});
        return out;
    }
    // One row per option in the same order, so on the sheet a row number is also an index into
    // options_; open and change rely on that.
    for (const CommandOption& o : options_) out.push_back(Row{Row::Option{o}});
    return out;
}

bool OptionsCard::showsFilter() const {
    const auto shown = choice();
    // Compares the unfiltered number of values, so the field does not vanish as typing narrows the
    // rows.
    return shown && static_cast<std::int64_t>(shown->options.size()) > filterThreshold;
}

std::int64_t OptionsCard::capacity() const {
    std::size_t n = options_.size();
    // Counts all values, not the filtered ones, so the capacity stays the same while the filter
    // changes; it lies between 1 and 8.
    if (const auto shown = choice()) n = shown->options.size();
    return std::max<std::int64_t>(1, std::min<std::int64_t>(8, static_cast<std::int64_t>(n)));
}

OptionsCard::Range OptionsCard::visible() const {
    const auto count = static_cast<std::int64_t>(rows().size());
    // Half-open range: the upper bound is one past the last visible row.
    return {scroll_, std::min(count, plus(scroll_, capacity()))};
}

const std::string& OptionsCard::label(const CommandOption& option) {
    return std::visit([](const auto& o) -> const std::string& { return o.label; }, option.value);
}

std::string OptionsCard::valueLabel(const Choice& choice) {
    // A value that matches no listed option is shown as it is stored.
    if (const auto k = currentValue(choice)) return choice.options[*k].label;
    return choice.value;
}

// Scrolls as little as needed to bring the selection into view. With 12 rows, room for 8, scroll 0
// and selection 9, top becomes 9 - 8 + 1 = 2, within the limit of 12 - 8 = 4, so rows 2 to 9 show.
void OptionsCard::reveal() {
    const std::int64_t cap = capacity();
    const auto count = static_cast<std::int64_t>(rows().size());
    std::int64_t top = std::min(scroll_, selection_);
    if (selection_ >= plus(top, cap)) top = selection_ - cap + 1;
    scroll_ = std::min(std::max<std::int64_t>(0, count - cap), std::max<std::int64_t>(top, 0));
}

void OptionsCard::move(std::int64_t delta) {
    const std::vector<Row> shown = rows();
    if (shown.empty() || (shown.size() == 1 && std::holds_alternative<Row::NoMatch>(shown[0].value))) return;
    const auto n = static_cast<std::int64_t>(shown.size());
    // Wraps at both ends. Both terms are reduced first so the sum cannot overflow, and n is added
    // because % keeps the sign: from row 0 of 5, a step of -1 gives -1 + 5 = 4.
    selection_ = ((selection_ % n + delta % n) % n + n) % n;
    reveal();
}

OptionsCard::Response OptionsCard::open(std::int64_t row) {
    if (!onSheet() || row < 0 || static_cast<std::size_t>(row) >= options_.size()) return Response::handled();
    CommandOption& option = options_[static_cast<std::size_t>(row)];
    if (const auto* c = std::get_if<Choice>(&option.value)) {
        const std::int64_t current = static_cast<std::int64_t>(currentValue(*c).value_or(0));
        // The drill page remembers its option's index, so going back can select the same row on
        // the sheet.
        page_ = Page{Page::Drill{row}};
        filter_.clear();
        scroll_ = 0;
        selection_ = current;
        reveal();
    } else if (auto* t = std::get_if<CommandOption::Toggle>(&option.value)) {
        t->value = !t->value;
    } else {
        // Options that are neither a choice nor a toggle are not edited here; the caller gets an
        // edit outcome with the current arguments.
        return {Outcome{Outcome::Edit{arguments()}}};
    }
    return Response::handled();
}

OptionsCard::Response OptionsCard::pick(std::int64_t row) {
    const auto c = choiceIndex();
    if (!c) return Response::handled();
    const std::vector<Row> shown = rows();
    if (row < 0 || static_cast<std::size_t>(row) >= shown.size()) return Response::handled();
    const auto* value = std::get_if<Row::Value>(&shown[static_cast<std::size_t>(row)].value);
    if (!value) return Response::handled();
    if (*c >= 0 && static_cast<std::size_t>(*c) < options_.size()) {
        if (auto* target = std::get_if<Choice>(&options_[static_cast<std::size_t>(*c)].value)) {
            // The value comes from the row itself, because with a filter the row number differs
            // from the index in the choice's options.
            target->value = value->option.value;
        }
    }
    // From a drill page a pick returns to the sheet, where other options may still be set; on the
    // list page it runs the command at once.
    if (std::holds_alternative<Page::Drill>(page_.value)) {
        backToSheet(*c);
        return Response::handled();
    }
    return {Outcome{Outcome::Run{arguments()}}};
}

void OptionsCard::change(std::int64_t delta) {
    if (selection_ < 0 || static_cast<std::size_t>(selection_) >= options_.size()) return;
    CommandOption& option = options_[static_cast<std::size_t>(selection_)];
    if (auto* t = std::get_if<CommandOption::Toggle>(&option.value)) {
        // Sets by direction instead of flipping, so repeating the same arrow key changes nothing
        // more.
        t->value = delta > 0;
    } else if (auto* c = std::get_if<Choice>(&option.value)) {
        if (c->options.empty()) return;
        const auto n = static_cast<std::int64_t>(c->options.size());
        // Used when the stored value is not listed: stepping left starts at the last value,
        // stepping right at the first.
        std::int64_t next = delta < 0 ? n - 1 : 0;
        if (const auto j = currentValue(*c)) next = ((static_cast<std::int64_t>(*j) + delta) % n + n) % n;
        c->value = c->options[static_cast<std::size_t>(next)].value;
    }
}

// The filter and scroll belonged to the value rows, so both are dropped before the sheet's own row
// is selected and revealed.
void OptionsCard::backToSheet(std::int64_t index) {
    page_ = Page{Page::Sheet{}};
    filter_.clear();
    scroll_ = 0;
    selection_ = index;
    reveal();
}

OptionsCard::Response OptionsCard::clearFilter() {
    filter_.clear();
    selection_ = 0;
    scroll_ = 0;
    return Response::handled();
}

OptionsCard::Response OptionsCard::handle(Key key) {
    using K = Key::Kind;
    const bool drill = std::holds_alternative<Page::Drill>(page_.value);
    switch (key.kind) {
        case K::up:
        case K::backTab: move(-1); return Response::handled();
        case K::down:
        case K::tab: move(1); return Response::handled();
        case K::left:
        case K::right:
            if (!onSheet()) return Response::ignored();
            change(key.kind == K::left ? -1 : 1);
            return Response::handled();
        case K::space: return onSheet() ? open(selection_) : Response::ignored();
        case K::enter: return onSheet() ? Response{Outcome{Outcome::Run{arguments()}}} : pick(selection_);
        case K::escape:
            // Escape undoes one level at a time: first the filter text, then the drill page, then
            // the card itself.
            if (!filter_.empty()) return clearFilter();
            if (!drill) return {Outcome{Outcome::Close{}}};
            backToSheet(*choiceIndex());
            return Response::handled();
        case K::deleteBackward:
            // While the filter holds text the key is reported as ignored; once it is empty, the
            // key leaves the drill page. The back key below leaves regardless of the filter.
            if (!drill || !filter_.empty()) return Response::ignored();
            backToSheet(*choiceIndex());
            return Response::handled();
        case K::back:
            if (!drill) return Response::ignored();
            backToSheet(*choiceIndex());
            return Response::handled();
        case K::digit:
            if (onSheet() || key.digit < 1 || key.digit > 9) return Response::ignored();
            // Digits start at 1 and rows at 0, so pressing 3 picks row 2; pick handles a digit
            // beyond the last row.
            return pick(key.digit - 1);
    }
    return Response::ignored();
}

void OptionsCard::setFilter(const std::string& text) {
    // Setting the same text again must not throw the selection and scroll back to the top.
    if (text == filter_) return;
    filter_ = text;
    selection_ = 0;
    scroll_ = 0;
}

// Moves the selection without calling reveal, so the rows do not scroll under the pointer.
void OptionsCard::hover(std::int64_t row) {
    const std::vector<Row> shown = rows();
    if (shown.size() == 1 && std::holds_alternative<Row::NoMatch>(shown[0].value)) return;
    if (row >= 0 && static_cast<std::size_t>(row) < shown.size()) selection_ = row;
}

OptionsCard::Response OptionsCard::click(std::int64_t row) {
    const std::vector<Row> shown = rows();
    if (shown.size() == 1 && std::holds_alternative<Row::NoMatch>(shown[0].value)) return Response::handled();
    if (row < 0 || static_cast<std::size_t>(row) >= shown.size()) return Response::handled();
    selection_ = row;
    return onSheet() ? open(row) : pick(row);
}

std::optional<OptionsCard::Outcome> OptionsCard::runButton() {
    // A drill page has no run action; a value must be picked or the page left first.
    if (std::holds_alternative<Page::Drill>(page_.value)) return std::nullopt;
    if (onSheet()) return Outcome{Outcome::Run{arguments()}};
    // On the list page the selected value is stored before running. If the filter matches nothing,
    // pick gives no outcome and neither does this.
    const Response r = pick(selection_);
    if (const auto* outcome = std::get_if<Outcome>(&r.value)) return *outcome;
    return std::nullopt;
}

// The selection stays where it is and may scroll out of view; the next move reveals it again.
void OptionsCard::scrollBy(std::int64_t delta) {
    const auto count = static_cast<std::int64_t>(rows().size());
    scroll_ = std::min(std::max<std::int64_t>(0, count - capacity()), std::max<std::int64_t>(plus(scroll_, delta), 0));
}

void OptionsCard::rebase(const std::vector<CommandOption>& old, const std::vector<CommandOption>& next) {
    for (CommandOption& option : options_) {
        const std::string key = option.key();
        const CommandOption* before = CommandOption::find(old, key);
        const CommandOption* after = CommandOption::find(next, key);
        // Takes the new version only where the card still holds the old one, so an option changed
        // on the card is kept. If old and next say A and B, a card still at A becomes B, while one
        // set to C stays C.
        if (before && after && *before == option) option = *after;
    }
    // A drill page may now show fewer values: keep `scroll` and `selection` inside the rows.
    const auto count = static_cast<std::int64_t>(rows().size());
    scroll_ = std::min(scroll_, std::max<std::int64_t>(0, count - capacity()));
    selection_ = std::min(selection_, std::max<std::int64_t>(0, count - 1));
}

}  // namespace qel
