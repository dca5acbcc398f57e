/*
 * Fills printf-style conversions in a text with typed arguments, writing numbers with the digits,
 * signs and separators of a language's locale. `formatShellText` copies the plain stretches and
 * gives what follows a `%` to `parseConversion`; it then fetches the arguments the conversion
 * refers to, has `render` produce a prefix and a body, and lets `appendPadded` add the fill. The
 * type of the argument has the last word, so a conversion of another kind does not misread it.
 * Malformed conversions and missing arguments stay in the output as text. The locale data is
 * shared and read-only.
 */
#include "Localization/ShellTextFormat.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <system_error>

#include "platform/text/Text.h"

namespace qel::localization {
namespace {

// Widths, precisions and positions above this make a conversion malformed. It keeps a hostile text
// from asking for huge paddings, and is ICU's own limit on fraction and integer digits.
constexpr std::size_t kMaxField = 999;

// What the locale contributes to a number: ICU's formatter (digits, grouping, decimal separator) and
// the signs and separator for the forms that ICU does not format.
struct LocaleNumbers {
    // Empty when the locale could not be made; `localizedDecimal` then falls back to plain digits.
    std::optional<icu::number::LocalizedNumberFormatter> formatter;
    // These three defaults remain when ICU cannot supply the locale's symbols.
    std::string decimalSeparator = ".";
    std::string minusSign = "-";
    std::string plusSign = "+";
};

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Fails in steps: without a locale all defaults stay, and without symbols the formatter is still
// used while signs and separator remain ASCII.
LocaleNumbers makeLocaleNumbers(ShellLanguage language) {
    LocaleNumbers numbers;
    const std::string_view identifier = rawValue(language);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale =
        icu::Locale::forLanguageTag(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())),
                                    status);
    if (U_FAILURE(status)) return numbers;
    // The formatter writes no sign because `signPrefix` supplies it separately; that way padding
    // zeros can go between the sign and the digits.
    numbers.formatter = icu::number::NumberFormatter::withLocale(locale).sign(UNUM_SIGN_NEVER);
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        numbers.decimalSeparator = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        numbers.minusSign = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
        numbers.plusSign = utf8(symbols.getSymbol(icu::DecimalFormatSymbols::kPlusSignSymbol));
    }
    return numbers;
}

// Built once per language and never changed; ICU formatters are safe to use from several threads.
const LocaleNumbers& localeNumbers(ShellLanguage language) {
    // The order of the two elements has to match the index chosen in the return below.
    // Initialization of a local static is thread-safe, so the first calls may come from several
    // threads.
    static const std::array<LocaleNumbers, 2> all = {makeLocaleNumbers(ShellLanguage::english),
                                                     makeLocaleNumbers(ShellLanguage::simplifiedChinese)};
    return language == ShellLanguage::simplifiedChinese ? all[1] : all[0];
}

std::string replaceDecimalPoint(std::string digits, const LocaleNumbers& numbers) {
    // Replacing the first point is enough, as the digits come from `std::to_chars`, which writes
    // at most one.
    const auto point = digits.find('.');
    if (point != std::string::npos) digits.replace(point, 1, numbers.decimalSeparator);
    return digits;
}

// A non-negative decimal written as ASCII digits with an optional '.', rendered by the locale with
// exactly `fractionDigits` fraction digits and at least `minIntegerDigits` integer digits; grouped by
// the locale unless `grouped` is false.
std::string localizedDecimal(std::string_view digits, std::size_t fractionDigits, std::size_t minIntegerDigits,
                             bool grouped, const LocaleNumbers& numbers) {
    if (numbers.formatter) {
        const auto fraction = static_cast<int32_t>(fractionDigits);
        // The same minimum and maximum fixes the number of fraction digits, so 1.5 with two digits
        // becomes 1.50.
        auto formatter = numbers.formatter->precision(icu::number::Precision::minMaxFraction(fraction, fraction));
        if (!grouped) formatter = formatter.grouping(UNUM_GROUPING_OFF);
        // One integer digit is what ICU writes by default, so only larger minimums need a setting.
        if (minIntegerDigits > 1) {
            formatter = formatter.integerWidth(
                icu::number::IntegerWidth::zeroFillTo(static_cast<int32_t>(minIntegerDigits)));
        }
        UErrorCode status = U_ZERO_ERROR;
        // Passing the number as decimal text keeps all digits of large values such as
        // 18446744073709551615, which a double would round.
        const auto formatted =
            formatter.formatDecimal(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status);
        if (U_SUCCESS(status)) {
            std::string out = utf8(formatted.toString(status));
            if (U_SUCCESS(status)) return out;
        }
    }
    // Reached without a formatter or after an ICU error. Nothing is grouped here, and
    // `fractionDigits` is not applied, because callers already pass digits with that many
    // decimals.
    std::string plain(digits);
    // Without a point `find` gives `npos`, the largest value, so the minimum is the whole length.
    // "7" with a minimum of 3 has one integer digit and becomes "007".
    const std::size_t integerDigits = std::min(plain.find('.'), plain.size());
    if (integerDigits < minIntegerDigits) plain.insert(0, minIntegerDigits - integerDigits, '0');
    return replaceDecimalPoint(std::move(plain), numbers);
}

std::string unsignedDigits(std::uint64_t value, int base) {
    // Ample for the bases used here: a 64-bit value has at most 22 octal digits, so the conversion
    // cannot run out of room.
    std::array<char, 72> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, base);
    return std::string(buffer.data(), result.ptr);
}

// Non-negative finite double through std::to_chars (locale-independent; the printf digits).
std::string doubleDigits(double value, std::chars_format format, std::optional<int> precision) {
    // The largest double has 309 digits before the point. With the point and the 999 decimals that
    // `kMaxField` permits that makes 1309 characters, within the 1399 reserved.
    std::string buffer(400 + kMaxField, '\0');
    // Without a precision `std::to_chars` writes the shortest digits that read back as the same
    // value.
    const auto result = precision
                            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, *precision)
                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    if (result.ec != std::errc{}) return "0";
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

std::string encodeScalar(std::int64_t value) {
    // Checked at 64 bits before narrowing, so a large value cannot wrap into a valid one. Zero,
    // negative values, surrogates and values past 0x10FFFF become U+FFFD.
    const bool valid = value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    const auto scalar = static_cast<std::uint32_t>(valid ? value : 0xFFFD);
    std::string out;
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        // Three bytes, for example 0x4E2D: the top four bits give E4, the middle six B8 and the
        // low six AD.
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
    return out;
}

// Changes ASCII letters only, so the UTF-8 bytes of a locale's sign or separator pass through
// untouched.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// One conversion as written: `%` [position `$`] flags [width] [`.` precision] [length] conversion.
struct Conversion {
    bool leftJustify = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    // Has no effect together with `leftJustify`, or on a result whose `zeroPaddable` is false.
    bool zeroPad = false;
    std::optional<std::size_t> position;  // 1-based
    std::optional<std::size_t> width;
    // Set for a `*`; an empty `widthPosition` then means the next argument in turn.
    bool widthFromArgument = false;
    std::optional<std::size_t> widthPosition;
    // Empty and 0 differ: "%d" prints 0 as "0", while "%.0d" prints no digit for it.
    std::optional<std::size_t> precision;
    bool precisionFromArgument = false;
    std::optional<std::size_t> precisionPosition;
    char conversion = 0;
    std::size_t end = 0;  // one past the conversion character
};

// Any other character makes the conversion malformed. As `n` is not listed, "%n" is left in the
// output as text.
constexpr std::string_view kConversions = "diouxXDOUfFeEgGaAcCsS@p";

// A run of digits at `i` (advancing it); nothing when there are none; over kMaxField when too large.
std::optional<std::size_t> readNumber(std::string_view text, std::size_t& i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::size_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Stops growing once the limit is passed but goes on consuming digits, so a long run
        // cannot overflow. "12345" gives 1234, which is enough for callers to see that it is too
        // large.
        if (value <= kMaxField) value = value * 10 + static_cast<std::size_t>(text[i] - '0');
        ++i;
    }
    return value;
}

// A `*` reference's optional position "n$" at `i`; false when the digits are not followed by '$' or
// the position is out of range.
bool readStarPosition(std::string_view text, std::size_t& i, std::optional<std::size_t>& position) {
    const std::size_t start = i;
    const auto number = readNumber(text, i);
    // No digits is the plain `*`, which takes the next argument in turn.
    if (!number) return true;
    if (i < text.size() && text[i] == '$' && *number >= 1 && *number <= kMaxField) {
        ++i;
        position = number;
        return true;
    }
    // Restores the index; the caller treats digits without a valid `$` after them, as in "%*5d",
    // as malformed.
    i = start;
    return false;
}

// Parses the conversion whose '%' stands just before `start`; nothing when it is malformed.
std::optional<Conversion> parseConversion(std::string_view text, std::size_t start) {
    Conversion c;
    std::size_t i = start;
    {
        // Reads ahead on a copy, because leading digits may be a flag or a width. In "%2$s" the
        // `$` confirms position 2; in "%05d" there is none, so the digits are read again as the
        // flag 0 and the width 5.
        std::size_t j = i;
        const auto number = readNumber(text, j);
        if (number && j < text.size() && text[j] == '$') {
            if (*number < 1 || *number > kMaxField) return std::nullopt;
            c.position = number;
            i = j + 1;
        }
    }
    // Flags may come in any order and repeat. Taking `0` here, before the width is read, is what
    // makes "%08d" a zero-padded width of 8.
    for (; i < text.size(); ++i) {
        const char f = text[i];
        if (f == '-') {
            c.leftJustify = true;
        } else if (f == '+') {
            c.plus = true;
        } else if (f == ' ') {
            c.space = true;
        } else if (f == '#') {
            c.alternate = true;
        } else if (f == '0') {
            c.zeroPad = true;
        } else if (f == '\'') {
            // Grouping: numbers under the locale are grouped anyway.
        } else {
            break;
        }
    }
    if (i < text.size() && text[i] == '*') {
        ++i;
        c.widthFromArgument = true;
        if (!readStarPosition(text, i, c.widthPosition)) return std::nullopt;
    } else if (const auto width = readNumber(text, i)) {
        if (*width > kMaxField) return std::nullopt;
        c.width = width;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] == '*') {
            ++i;
            c.precisionFromArgument = true;
            if (!readStarPosition(text, i, c.precisionPosition)) return std::nullopt;
        } else {
            const auto precision = readNumber(text, i);
            if (precision && *precision > kMaxField) return std::nullopt;
            // A point without digits means precision 0, as in C.
            c.precision = precision.value_or(0);
        }
    }
    // Length modifiers are skipped without being stored, since the arguments carry their own
    // types: "%lld" and "%d" act alike. The doubled forms are tested first, or the second letter
    // would be taken for the conversion.
    if (text.substr(i).starts_with("hh") || text.substr(i).starts_with("ll")) {
        i += 2;
    } else if (i < text.size() && std::string_view("hlqLzjt").find(text[i]) != std::string_view::npos) {
        ++i;
    }
    if (i >= text.size() || kConversions.find(text[i]) == std::string_view::npos) return std::nullopt;
    c.conversion = text[i];
    c.end = i + 1;
    return c;
}

// A rendered conversion before padding: zeros of a zero-padded number go between prefix and body.
struct Rendered {
    // A sign, "0x" or both; kept apart so that zeros can follow it.
    std::string prefix;
    std::string body;
    bool zeroPaddable = false;
};

// A minus comes before everything else, unsigned conversions get no sign, and `+` wins over a
// space as in printf.
std::string signPrefix(bool negative, bool signedConversion, const Conversion& c, const LocaleNumbers& numbers) {
    if (negative) return numbers.minusSign;
    if (!signedConversion) return {};
    if (c.plus) return numbers.plusSign;
    if (c.space) return " ";
    return {};
}

// Zero padding and a minimum digit count ask for printf's plain digits: no grouping separators
// between the zeros.
bool groupedDigits(const Conversion& c) { return !(c.zeroPad && !c.leftJustify) && !c.precision.has_value(); }

// A whole number in its own form, as under "%d".
Rendered renderDecimal(std::int64_t value, bool isSigned, const Conversion& c, const LocaleNumbers& numbers) {
    const bool negative = isSigned && value < 0;
    // Negates in unsigned arithmetic, because the smallest int64 has no positive counterpart; its
    // magnitude comes out as 9223372036854775808. Under an unsigned conversion -1 becomes
    // 18446744073709551615.
    const std::uint64_t magnitude = !isSigned ? static_cast<std::uint64_t>(value)
                                    : negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                               : static_cast<std::uint64_t>(value);
    Rendered r;
    r.prefix = signPrefix(negative, isSigned, c, numbers);
    // Zero with precision 0 has no digits, as in C, though a requested sign remains.
    if (!(c.precision == std::size_t{0} && magnitude == 0)) {
        // The precision is a minimum digit count here: 7 under "%.3d" becomes "007". In English
        // 1234567 is "1,234,567" under "%d" but "01234567" under "%08d".
        r.body = localizedDecimal(unsignedDigits(magnitude, 10), 0, c.precision.value_or(1), groupedDigits(c),
                                  numbers);
    }
    r.zeroPaddable = !c.precision.has_value();
    return r;
}

// Takes no locale: octal and hexadecimal digits stay ASCII and ungrouped. A negative argument
// arrives as its 64-bit pattern, so -1 under "%x" is sixteen times "f".
Rendered renderRadix(std::uint64_t value, const Conversion& c) {
    const char conv = c.conversion;
    const bool octal = conv == 'o' || conv == 'O';
    const bool pointer = conv == 'p';
    std::string digits = unsignedDigits(value, octal ? 8 : 16);
    if (c.precision == std::size_t{0} && value == 0) digits.clear();
    if (c.precision && digits.size() < *c.precision) digits.insert(0, *c.precision - digits.size(), '0');
    Rendered r;
    if (octal) {
        // Adds a zero only when none leads already: 8 under "%#o" turns from "10" into "010", and
        // "%#.3o" leaves its "010" alone.
        if (c.alternate && (digits.empty() || digits.front() != '0')) digits.insert(0, "0");
    } else if (pointer || (c.alternate && value != 0)) {
        // A pointer has the prefix even for zero, while `#` omits it there. Being separate from
        // the digits, it stays in front of the padding: 255 under "%#08x" gives "0x0000ff".
        r.prefix = conv == 'X' ? "0X" : "0x";
    }
    r.body = conv == 'X' ? upper(std::move(digits)) : std::move(digits);
    r.zeroPaddable = !c.precision.has_value();
    return r;
}

Rendered renderFloating(double value, const Conversion& c, const LocaleNumbers& numbers) {
    const char conv = c.conversion;
    const bool uppercase = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
    Rendered r;
    // `signbit` also finds the minus of -0.0, which a comparison with zero would miss.
    r.prefix = signPrefix(std::signbit(value), true, c, numbers);
    if (!std::isfinite(value)) {
        r.body = std::isnan(value) ? "nan" : "inf";
        if (uppercase) r.body = upper(std::move(r.body));
        // Returns with `zeroPaddable` still false, so infinity and NaN are padded with spaces even
        // under the `0` flag.
        return r;
    }
    const double magnitude = std::fabs(value);
    const int precision = static_cast<int>(c.precision.value_or(6));
    switch (conv) {
        case 'f':
        case 'F':
            // Only the fixed form goes through the ICU formatter and can be grouped: 1234.5 under
            // "%.2f" is "1,234.50" in English. The other forms just have their decimal point
            // replaced.
            r.body = localizedDecimal(doubleDigits(magnitude, std::chars_format::fixed, precision),
                                      static_cast<std::size_t>(precision), 1, !(c.zeroPad && !c.leftJustify),
                                      numbers);
            break;
        case 'e':
        case 'E':
            r.body = replaceDecimalPoint(doubleDigits(magnitude, std::chars_format::scientific, precision), numbers);
            break;
        case 'g':
        case 'G':
            r.body = replaceDecimalPoint(
                doubleDigits(magnitude, std::chars_format::general, precision == 0 ? 1 : precision), numbers);
            break;
        default:  // 'a', 'A'
            // `std::to_chars` writes hexadecimal without "0x", so it is added after the sign.
            r.prefix += "0x";
            r.body = replaceDecimalPoint(
                doubleDigits(magnitude, std::chars_format::hex,
                             c.precision ? std::optional<int>(static_cast<int>(*c.precision)) : std::nullopt),
                numbers);
            break;
    }
    if (uppercase) {
        r.prefix = upper(std::move(r.prefix));
        r.body = upper(std::move(r.body));
    }
    r.zeroPaddable = true;
    return r;
}

// A number in its shortest form, for a number under a conversion of another kind.
Rendered renderNaturalDouble(double value, const LocaleNumbers& numbers) {
    Rendered r;
    r.prefix = std::signbit(value) ? numbers.minusSign : std::string();
    if (!std::isfinite(value)) {
        r.body = std::isnan(value) ? "nan" : "inf";
        return r;
    }
    const std::string digits = doubleDigits(std::fabs(value), std::chars_format::general, std::nullopt);
    // Very large or small values come with an exponent, such as 1e-05, and are not given to the
    // ICU formatter.
    if (digits.find('e') != std::string::npos) {
        r.body = replaceDecimalPoint(digits, numbers);
    } else {
        const auto point = digits.find('.');
        // Counts the decimals so that the formatter neither adds nor rounds any: "2.5" has length
        // 3 and its point at 1, which leaves 1.
        const std::size_t fraction = point == std::string::npos ? 0 : digits.size() - point - 1;
        r.body = localizedDecimal(digits, fraction, 1, true, numbers);
    }
    return r;
}

// Uses a blank conversion so that the flags and precision written for another kind do not apply;
// the width still does, in `appendPadded`.
Rendered renderNaturalInteger(std::int64_t value, const LocaleNumbers& numbers) {
    Conversion plain;
    plain.conversion = 'd';
    Rendered r = renderDecimal(value, true, plain, numbers);
    // `renderDecimal` allows zeros when there is no precision, so this is reset: 7 under "%05s" is
    // padded with spaces.
    r.zeroPaddable = false;
    return r;
}

// Each case returns only if the argument suits the conversion; otherwise the argument is written
// in its natural form below the switch. The last return dereferences `number`, which relies on
// string, int64 and double being the only alternatives.
Rendered render(const Conversion& c, const ShellFormatArgument::Value& value, const LocaleNumbers& numbers) {
    const char conv = c.conversion;
    const std::string* text = std::get_if<std::string>(&value);
    const std::int64_t* integer = std::get_if<std::int64_t>(&value);
    const double* number = std::get_if<double>(&value);
    switch (conv) {
        case '@':
        case 's':
        case 'S':
            // For text the precision is an upper limit on its length, not a digit count.
            if (text) return Rendered{{}, c.precision ? qel::text::clipScalars(*text, *c.precision) : *text, false};
            break;
        case 'c':
        case 'C':
            if (integer) return Rendered{{}, encodeScalar(*integer), false};
            break;
        case 'd':
        case 'i':
        case 'D':
            if (integer) return renderDecimal(*integer, true, c, numbers);
            break;
        case 'u':
        case 'U':
            if (integer) return renderDecimal(*integer, false, c, numbers);
            break;
        case 'o':
        case 'O':
        case 'x':
        case 'X':
        case 'p':
            if (integer) return renderRadix(static_cast<std::uint64_t>(*integer), c);
            break;
        default:  // floating-point conversions
            if (number) return renderFloating(*number, c, numbers);
            // A whole number is accepted here and converted, so 3 under "%.1f" gives "3.0".
            if (integer) return renderFloating(static_cast<double>(*integer), c, numbers);
            break;
    }
    if (text) return Rendered{{}, *text, false};
    if (integer) return renderNaturalInteger(*integer, numbers);
    return renderNaturalDouble(*number, numbers);
}

void appendPadded(std::string& out, const Rendered& r, const Conversion& c, std::size_t width) {
    // Measured with `scalarCount` and not in bytes, since signs, separators and texts may be
    // multi-byte UTF-8.
    const std::size_t length = qel::text::scalarCount(r.prefix) + qel::text::scalarCount(r.body);
    const std::size_t fill = width > length ? width - length : 0;
    // Tested first, so `-` overrides `0` and zeros are never added on the right, where they would
    // change the number.
    if (c.leftJustify) {
        out += r.prefix;
        out += r.body;
        out.append(fill, ' ');
    } else if (c.zeroPad && r.zeroPaddable) {
        out += r.prefix;
        out.append(fill, '0');
        out += r.body;
    } else {
        out.append(fill, ' ');
        out += r.prefix;
        out += r.body;
    }
}

}  // namespace

std::string formatShellText(std::string_view format, ShellLanguage language,
                            std::span<const ShellFormatArgument> arguments) {
    const LocaleNumbers& numbers = localeNumbers(language);
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t nextSequential = 0;  // conversions without a position take the arguments in turn

    // The argument a reference stands for; nothing when it lies past the given arguments.
    const auto argument = [&](const std::optional<std::size_t>& position) -> const ShellFormatArgument::Value* {
        // Only references without a position move the counter: in "%2$s %s" the second conversion
        // takes the first argument. Positions are at least 1 after parsing, so the subtraction
        // cannot wrap.
        const std::size_t index = position ? *position - 1 : nextSequential++;
        return index < arguments.size() ? &arguments[index].value() : nullptr;
    };

    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, percent - i));
        // Handled before parsing, because `%` is not among the conversion characters.
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            out += '%';
            i = percent + 2;
            continue;
        }
        const auto parsed = parseConversion(format, percent + 1);
        if (!parsed) {
            // Writes just the percent sign and resumes right after it, so the rest is copied as
            // text and a later `%` is still found: "50%, %d" keeps its first percent sign and
            // fills the second.
            out += '%';
            i = percent + 1;
            continue;
        }
        Conversion c = *parsed;
        // Keeps the conversion as written, for output if an argument turns out missing or unfit.
        const std::string_view written = format.substr(percent, c.end - percent);
        i = c.end;

        bool usable = true;
        std::size_t width = c.width.value_or(0);
        // The order of these steps matters: width, precision and value draw on the same counter,
        // so "%*.*f" takes them from three arguments in that order.
        if (c.widthFromArgument) {
            const auto* value = argument(c.widthPosition);
            const auto* count = value ? std::get_if<std::int64_t>(value) : nullptr;
            const auto limit = static_cast<std::int64_t>(kMaxField);
            if (count == nullptr || *count < -limit || *count > limit) {
                // Noted rather than acted on at once, so that the value's argument is still
                // consumed and later conversions keep their places.
                usable = false;
            } else {
                // A negative width means left alignment, as in C: -8 gives width 8 with the fill
                // on the right.
                if (*count < 0) c.leftJustify = true;
                width = static_cast<std::size_t>(*count < 0 ? -*count : *count);
            }
        }
        if (c.precisionFromArgument) {
            const auto* value = argument(c.precisionPosition);
            const auto* count = value ? std::get_if<std::int64_t>(value) : nullptr;
            if (count == nullptr || *count > static_cast<std::int64_t>(kMaxField)) {
                usable = false;
            } else if (*count >= 0) {
                c.precision = static_cast<std::size_t>(*count);
            }
        }
        const auto* value = argument(c.position);
        // With the single argument "a", "%s and %s" becomes "a and %s".
        if (!usable || value == nullptr) {
            out.append(written);
            continue;
        }
        appendPadded(out, render(c, *value, numbers), c, width);
    }
    return out;
}

}  // namespace qel::localization
