#pragma once
// The shell's texts as the core library sees them: a language and a lookup from key text to display
// text, both supplied by the desktop shell. Called with a key (and optional format arguments) it
// answers the display text.

#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Localization/ShellCatalogKey.h"
#include "Localization/ShellLanguage.h"
#include "Localization/ShellStringKey.h"
#include "Localization/ShellTextFormat.h"

namespace qel::localization {

class ShellText {
public:
    // The shell's own texts, keyed by `ShellStringKey`.
    using Lookup = std::function<std::string(ShellStringKey key)>;
    // One table for the key texts of every catalogue.
    using Catalog = std::function<std::string(const std::string& keyText)>;

    // init(language:lookup:): key texts of `ShellStringKey` reach `lookup`; any other key text (of
    // another catalogue, or none) is answered with itself. An empty function answers every key text
    // with itself.
    ShellText(ShellLanguage language, Lookup lookup);

    // init(language:catalog:): every key text reaches `catalog` unchanged. An empty function answers
    // every key text with itself.
    ShellText(ShellLanguage language, Catalog catalog);

    ShellLanguage language() const { return language_; }

    // The display text of `key`. Without arguments it is the looked-up text exactly as answered (a
    // percent sign in it stays); with arguments the looked-up text is a format (see ShellTextFormat.h)
    // formatted under the language's locale.
    template <class... Arguments>
        requires(std::constructible_from<ShellFormatArgument, Arguments &&> && ...)
    std::string operator()(ShellStringKey key, Arguments&&... arguments) const {
        const std::array<ShellFormatArgument, sizeof...(Arguments)> list{
            ShellFormatArgument(std::forward<Arguments>(arguments))...};
        return answer(rawValue(key), list);
    }

    template <ShellCatalogKey Key, class... Arguments>
        requires(std::constructible_from<ShellFormatArgument, Arguments &&> && ...)
    std::string operator()(Key key, Arguments&&... arguments) const {
        const std::array<ShellFormatArgument, sizeof...(Arguments)> list{
            ShellFormatArgument(std::forward<Arguments>(arguments))...};
        return answer(rawValue(key), list);
    }

private:
    using KeyTextLookup = std::function<std::string(const std::string& keyText)>;

    std::string answer(std::string_view keyText, std::span<const ShellFormatArgument> arguments) const;

    ShellLanguage language_;
    // Shared by every copy and released with the last one.
    std::shared_ptr<const KeyTextLookup> lookup_;
};

}  // namespace qel::localization
