/*
 * Reduces both kinds of lookup to one function from key text to display text, which `answer` calls
 * before any formatting.
 */
#include "Localization/ShellText.h"

namespace qel::localization {

ShellText::ShellText(ShellLanguage language, Lookup lookup) : language_(language) {
    if (!lookup) return;
    // Adapts the typed lookup to key texts, so that `answer` need not know which constructor was
    // used.
    lookup_ = std::make_shared<const KeyTextLookup>([lookup = std::move(lookup)](const std::string& keyText) {
        if (const auto key = fromRawValue<ShellStringKey>(keyText)) return lookup(*key);
        return keyText;
    });
}

ShellText::ShellText(ShellLanguage language, Catalog catalog) : language_(language) {
    if (!catalog) return;
    lookup_ = std::make_shared<const KeyTextLookup>(std::move(catalog));
}

std::string ShellText::answer(std::string_view keyText, std::span<const ShellFormatArgument> arguments) const {
    const std::string key(keyText);
    // An empty function left `lookup_` null, so the key text stands in.
    std::string text = lookup_ ? (*lookup_)(key) : key;
    // Returning here keeps "100%%" as it is; the formatter would make it "100%".
    if (arguments.empty()) return text;
    return formatShellText(text, language_, arguments);
}

}  // namespace qel::localization
