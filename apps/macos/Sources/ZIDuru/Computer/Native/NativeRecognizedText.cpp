/*
 * Finds wanted text among recognized text boxes by reducing both sides to a Form, so that case and
 * white space do not count. locate computes the forms once, runs its tests over them from strict
 * to loose, and returns either a copy of the one matching box or a Failure, whose code and message
 * follow from its kind and candidates. appears answers yes or no with the loosest of those tests,
 * and text picks out the locators that name nothing but a text. No state is kept between calls.
 */
#include "Computer/Native/NativeRecognizedText.h"

#include "Computer/Native/EngineText.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel::NativeRecognizedText {

namespace {

constexpr std::size_t kClip = 80;
constexpr std::size_t kQuotedCandidates = 6;

std::string quoted(std::string_view text) {
    std::string clipped = text::clipGraphemes(text, kClip);
    if (clipped.size() < text.size()) clipped += "\u2026";
    return "\u201C" + clipped + "\u201D";
}

}  // namespace

Form Form::of(std::string_view input) {
    Form form;
    for (const std::string& piece : EngineText::whitespacePieces(text::lowercased(input))) {
        // The space goes between pieces only, so " Save  As " gives words "save as" and compact
        // "saveas".
        if (!form.words.empty()) form.words += ' ';
        form.words += piece;
        form.compact += piece;
    }
    return form;
}

ComputerErrorCode Failure::code() const {
    return kind == Kind::notFound ? ComputerErrorCode::notFound : ComputerErrorCode::ambiguous;
}

std::string Failure::message() const {
    if (kind == Kind::notFound) {
        return "No element of the observation holds " + quoted(text) +
               ", and the window shows no such text now; nothing was sent. Observe again.";
    }
    // The count covers all candidates, even when fewer are quoted below.
    std::string out = std::to_string(candidates.size()) + " texts the window shows match " + quoted(text) + " equally: ";
    for (std::size_t i = 0; i < candidates.size() && i < kQuotedCandidates; ++i) {
        if (i > 0) out += ", ";
        out += quoted(candidates[i]);
    }
    out += ". Nothing was sent; name the one you mean by more of its text.";
    return out;
}

std::optional<std::string> text(const ComputerLocatorWire& locator) {
    const auto* semantic = std::get_if<ComputerLocatorWire::Semantic>(&locator.value);
    if (semantic == nullptr || semantic->role || semantic->name || semantic->label || semantic->placeholder) {
        return std::nullopt;
    }
    return semantic->text;
}

LocateResult locate(std::string_view wantedText, const std::vector<ComputerTextBoxWire>& boxes) {
    const Form wanted = Form::of(wantedText);
    const Failure notFound{Failure::Kind::notFound, std::string(wantedText), {}};
    // find locates an empty string in every box, so a blank wanted text has to stop here.
    if (wanted.compact.empty()) return notFound;
    std::vector<Form> forms;
    forms.reserve(boxes.size());
    for (const ComputerTextBoxWire& box : boxes) forms.push_back(Form::of(box.text));
    // The padding makes find respect word borders: " save " occurs in " save as " but not in "
    // autosave ".
    const std::string wantedWords = " " + wanted.words + " ";
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type.
    const auto tests = {
        +[](const Form& box, const Form& want, const std::string&) { return box.compact == want.compact; },
        +[](const Form& box, const Form&, const std::string& words) {
            return (" " + box.words + " ").find(words) != std::string::npos;
        },
        +[](const Form& box, const Form& want, const std::string&) {
            return box.compact.find(want.compact) != std::string::npos;
        },
    };
    for (const auto test : tests) {
        std::vector<std::size_t> hits;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (test(forms[i], wanted, wantedWords)) hits.push_back(i);
        }
        if (hits.size() == 1) return boxes[hits.front()];
        // Several hits end the search at once, because a looser test could not tell them apart.
        if (hits.size() > 1) {
            Failure ambiguous{Failure::Kind::ambiguous, std::string(wantedText), {}};
            for (const std::size_t i : hits) ambiguous.candidates.push_back(boxes[i].text);
            return ambiguous;
        }
    }
    return notFound;
}

bool appears(std::string_view wantedText, const std::vector<std::string>& texts) {
    const std::string wanted = Form::of(wantedText).compact;
    // Without this, a blank wanted text would appear in any text.
    if (wanted.empty()) return false;
    for (const std::string& t : texts) {
        if (Form::of(t).compact.find(wanted) != std::string::npos) return true;
    }
    return false;
}

}  // namespace qel::NativeRecognizedText
