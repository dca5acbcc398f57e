/*
 * Implements the draft a user builds before asking for another version of an answer, plus the
 * chips and page counts shown with it. The draft holds the options as received, the same list with
 * staged values, and one ordered list of changes; stage, rebase and removeLast update these
 * together so that they agree. Option values pass through carry into the staged list, and differs
 * then decides whether a change item exists. adjust turns the draft into the record to send. The
 * chip functions work only on their arguments and never touch a draft.
 */
#include "Island/ReviewCard.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Selection/CommandOptionsCatalog.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

using Choice = CommandOption::Choice;
using Toggle = CommandOption::Toggle;

// Keeps the first option of each key, since emplace leaves an existing entry alone. The map points
// into `list`, so the list must outlive it unchanged.
std::map<std::string, const CommandOption*> byKey(const std::vector<CommandOption>& list) {
    std::map<std::string, const CommandOption*> out;
    for (const CommandOption& o : list) out.emplace(o.key(), &o);
    return out;
}

// The staged value `s` carried onto `o`: same kind only, and for a choice only a value it offers.
CommandOption carry(const CommandOption& o, const CommandOption& s) {
    // Key, label and value list come from `o`; only the value comes from `s`. A pair of any other
    // kind, or a choice value that is not offered, falls through to `o` unchanged.
    const auto* ot = std::get_if<Toggle>(&o.value);
    const auto* st = std::get_if<Toggle>(&s.value);
    if (ot && st) return {Toggle{ot->key, ot->label, st->value}};
    const auto* oc = std::get_if<Choice>(&o.value);
    const auto* sc = std::get_if<Choice>(&s.value);
    if (oc && sc) {
        const bool offered =
            std::any_of(oc->options.begin(), oc->options.end(), [&](const Choice::Option& v) { return v.value == sc->value; });
        if (offered) return {Choice{oc->key, oc->label, sc->value, oc->options}};
    }
    return o;
}

bool blank(const std::string& text) {
    const std::u32string scalars = text::toScalars(text);
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return text::isWhitespaceOrNewline(c); });
}

// The result points into `item`, so copy the key before the item is moved or erased.
const std::string* optionKey(const ReviewDraft::Item& item) {
    const auto* o = std::get_if<ReviewDraft::Item::Option>(&item.value);
    return o ? &o->key : nullptr;
}

}  // namespace

bool ReviewDraft::canSend() const { return !items_.empty() || !blank(text); }

bool ReviewDraft::changesOptions() const {
    return std::any_of(items_.begin(), items_.end(), [](const Item& i) { return optionKey(i) != nullptr; });
}

std::optional<std::string> ReviewDraft::choice(const std::string& key) const {
    for (const CommandOption& o : values_) {
        const auto* c = std::get_if<Choice>(&o.value);
        if (c && c->key == key) return c->value;
    }
    return std::nullopt;
}

bool ReviewDraft::chose(const std::string& adjustment) const { return hasItem(Item{Item::Adjustment{adjustment}}); }

// An adjustment switched off and on again goes to the end of the list, so removeLast then takes it
// first.
void ReviewDraft::toggle(const std::string& adjustment) {
    const Item item{Item::Adjustment{adjustment}};
    const auto found = std::find(items_.begin(), items_.end(), item);
    if (found != items_.end()) {
        items_.erase(found);
    } else {
        items_.push_back(item);
    }
}

void ReviewDraft::choose(const std::string& value, const std::string& key) {
    // Works on a copy because stage clears values_ while its map still points into the list it was
    // given.
    std::vector<CommandOption> next = values_;
    for (CommandOption& o : next) {
        if (auto* c = std::get_if<Choice>(&o.value); c && c->key == key) c->value = value;
    }
    stage(next);
}

void ReviewDraft::stage(const std::vector<CommandOption>& options) {
    const auto staged = byKey(options);
    values_.clear();
    // Walking the base rather than `options` keeps the base's order and drops staged keys it does
    // not have.
    for (const CommandOption& o : base_) {
        const auto s = staged.find(o.key());
        values_.push_back(s == staged.end() ? o : carry(o, *s->second));
    }
    for (const CommandOption& o : base_) {
        const std::string& k = o.key();
        const Item item{Item::Option{k}};
        // An option that already has an item keeps its place in the undo order; one set back to
        // its base value loses it. With a base value "a", choosing "b" adds the item and choosing
        // "a" again removes it.
        if (differs(k)) {
            if (!hasItem(item)) items_.push_back(item);
        } else {
            eraseOption(k);
        }
    }
}

bool ReviewDraft::removeLast() {
    if (items_.empty()) return false;
    // Copied before the pop, because `k` points into it.
    const Item last = items_.back();
    items_.pop_back();
    if (const std::string* k = optionKey(last)) {
        if (const CommandOption* b = CommandOption::find(base_, *k)) {
            const CommandOption restored = *b;
            for (CommandOption& o : values_) {
                if (o.key() == *k) o = restored;
            }
        }
    }
    return true;
}

void ReviewDraft::clearStaged() {
    items_.clear();
    values_ = base_;
}

void ReviewDraft::rebase(const std::vector<CommandOption>& options) {
    // oldByKey points into this copy, which stays intact while values_ is rebuilt.
    const std::vector<CommandOption> old = values_;
    const auto oldByKey = byKey(old);
    std::vector<std::string> stagedKeys;
    for (const Item& i : items_) {
        if (const std::string* k = optionKey(i)) stagedKeys.push_back(*k);
    }
    const auto isStaged = [&](const std::string& k) {
        return std::find(stagedKeys.begin(), stagedKeys.end(), k) != stagedKeys.end();
    };
    base_ = options;
    values_.clear();
    for (const CommandOption& o : options) {
        const auto s = oldByKey.find(o.key());
        values_.push_back(isStaged(o.key()) && s != oldByKey.end() ? carry(o, *s->second) : o);
    }
    // An item goes when the new base already has its value, or when its key is gone: differs then
    // finds neither option and compares two null pointers.
    std::erase_if(items_, [&](const Item& i) {
        const std::string* k = optionKey(i);
        return k && isStaged(*k) && !differs(*k);
    });
}

std::optional<CommandProgressActionEvent::Adjust> ReviewDraft::adjust() const {
    if (items_.empty() && blank(text)) return std::nullopt;
    CommandProgressActionEvent::Adjust out;
    std::size_t scalars = 0;
    // Whole graphemes are added, so the cut never splits one: with 1999 scalars taken, a grapheme
    // of two would make 2001 and ends the loop. Before `::` the name `text` means the namespace,
    // not the member.
    for (const std::string& g : text::graphemes(text::trimmingWhitespaceAndNewlines(text))) {
        scalars += text::scalarCount(g);
        if (scalars > maxText) break;
        out.text += g;
    }
    bool options = false;
    for (const Item& i : items_) {
        if (const auto* a = std::get_if<Item::Adjustment>(&i.value)) {
            out.adjustments.push_back(a->name);
        } else {
            options = true;
        }
    }
    // One changed option is enough to pass on the full staged list, unchanged values included.
    if (options) out.arguments = commandArguments(values_);
    return out;
}

bool ReviewDraft::differs(const std::string& key) const {
    const CommandOption* a = CommandOption::find(base_, key);
    const CommandOption* b = CommandOption::find(values_, key);
    if (a && b) return !(*a == *b);
    return a != b;
}

bool ReviewDraft::hasItem(const Item& item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

void ReviewDraft::eraseOption(const std::string& key) {
    std::erase_if(items_, [&](const Item& i) {
        const std::string* k = optionKey(i);
        return k && *k == key;
    });
}

ReviewOptionChips ReviewOptionChips::of(const std::vector<CommandOption>& options) {
    if (options.empty()) return {None{}};
    // A lone toggle, a choice with 7 values or a pair of options gets the summary chip instead.
    if (options.size() == 1) {
        const auto* c = std::get_if<Choice>(&options[0].value);
        if (c && c->options.size() <= maxValueChips) return {Values{*c}};
    }
    return {Summary{}};
}

std::optional<std::string> ReviewOptionChips::summary(const std::vector<CommandOption>& options) {
    std::vector<std::string> parts;
    for (const CommandOption& o : options) {
        if (const auto* t = std::get_if<Toggle>(&o.value)) {
            if (t->value) parts.push_back(t->label);
        } else if (const auto* c = std::get_if<Choice>(&o.value)) {
            const auto v = std::find_if(c->options.begin(), c->options.end(),
                                        [&](const Choice::Option& x) { return x.value == c->value; });
            if (v == c->options.end()) continue;
            std::string label = text::trimmingWhitespaceAndNewlines(v->label);
            if (label.empty()) label = c->value;
            if (!label.empty()) parts.push_back(label);
        }
    }
    if (parts.empty()) return std::nullopt;
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += " \u00B7 " + parts[i];
    return out;
}

std::vector<ReviewChip> ReviewChip::row(const ReviewOptionChips& chips, const std::vector<std::string>& adjustments) {
    std::vector<ReviewChip> out;
    if (std::holds_alternative<ReviewOptionChips::Summary>(chips.value)) {
        out.push_back({Summary{}});
    } else if (const auto* v = std::get_if<ReviewOptionChips::Values>(&chips.value)) {
        for (const Choice::Option& o : v->choice.options) out.push_back({Value{v->choice.key, o}});
    }
    for (const std::string& a : adjustments) out.push_back({Adjustment{a}});
    return out;
}

namespace ReviewBlock {

bool takesVersion(const Review& review) { return !review.pending && review.count < maxVersions; }

std::int64_t pages(const Review& review) {
    // The version being made counts as one more page: 3 finished and one pending give 4. The
    // INT64_MAX check keeps the addition from overflowing.
    return review.pending && review.count < INT64_MAX ? review.count + 1 : review.count;
}

bool showsPending(const Review& review) { return review.pending && review.version > review.count; }

std::vector<ReviewChip> chipRow(const Review& review) {
    return ReviewChip::row(ReviewOptionChips::of(review.options), review.adjustments);
}

}  // namespace ReviewBlock

namespace IslandMetrics {

// Rounds up before the cap: 312.2 gives 313 and 400.3 gives 400. NaN also gives 400, since
// std::min keeps its first argument when the comparison is false.
double reviewCardHeight(double natural) { return std::min(400.0, std::ceil(natural)); }

}  // namespace IslandMetrics

}  // namespace qel
