#pragma once
// Formatting of a looked-up text with arguments, in the platform's format syntax: the printf family of
// conversions (flags, width, precision, `*`, length modifiers), `%@` for text arguments, positional
// references such as `%2$@`, and `%%` for a literal percent sign; numbers under the locale of the
// shell language.
//
// The formatter never fails and never reads past the arguments it was given:
// - A conversion whose argument is missing (sequential or positional) is kept as written ("%@", "%2$d").
// - A malformed or unsupported conversion (a lone "%" at the end, "%y", "%n", a width or precision
//   above 999, a position of 0) is kept as written, and consumes no argument.
// - An argument of another kind than its conversion asks for renders in its own form: a text as is, a
//   whole number as under "%d", a number in its shortest form; a whole number under a floating-point
//   conversion is converted to a number. Surplus arguments are ignored.
// - Whole numbers under %d %i %u (and %D %U) and numbers under %f %F are formatted by ICU with the
//   locale's digits, grouping and decimal separator (no grouping when zero-padded, nor for whole numbers
//   given a precision: digits between zeros are not grouped); %e %g %a use the locale's decimal
//   separator without grouping; %x %X %o %p and %c are not localized. Widths and precisions of texts count Unicode scalars.
// - Under %c and %C a whole number is a Unicode scalar; 0, surrogates and values past U+10FFFF show as
//   U+FFFD.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "Localization/ShellLanguage.h"

namespace qel::localization {

// Integer types that pass as whole numbers without loss; characters and bool are not numbers here.
template <class T>
concept ShellWholeNumber =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, signed char> &&
    !std::same_as<T, unsigned char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
    (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t));

// One format argument: a text, a whole number or a number.
class ShellFormatArgument {
public:
    using Value = std::variant<std::string, std::int64_t, double>;

    ShellFormatArgument(std::string text) : value_(std::move(text)) {}
    ShellFormatArgument(std::string_view text) : value_(std::string(text)) {}
    ShellFormatArgument(const char* text) : value_(std::string(text != nullptr ? text : "")) {}
    ShellFormatArgument(std::nullptr_t) = delete;
    template <ShellWholeNumber N>
    ShellFormatArgument(N number) : value_(static_cast<std::int64_t>(number)) {}
    ShellFormatArgument(double number) : value_(number) {}
    ShellFormatArgument(float number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// `format` formatted with `arguments` under the language's locale. Every conversion is interpreted,
// even with no arguments ("%%" becomes "%"); `ShellText` skips this call when it has no arguments.
std::string formatShellText(std::string_view format, ShellLanguage language,
                            std::span<const ShellFormatArgument> arguments);

}  // namespace qel::localization
