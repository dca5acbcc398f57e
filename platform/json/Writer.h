#pragma once
// The JSON writer. Output is exact and depends on the family of the message, so the options are few and
// explicit: key order, slash escaping. Always compact; non-ASCII written as itself; control characters
// as the short escapes or \u00xx (lower-case hex). Numbers: integers exact; doubles in the platform's
// form (see formatNumber). NaN and infinities are refused with EncodingError.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::json {

enum class KeyOrder { declaration, sorted };
enum class Slash { bare, escaped };

struct WriterOptions {
    KeyOrder keyOrder = KeyOrder::declaration;
    Slash slash = Slash::bare;
};

// Shortest text that reads back as the same double: fixed notation for 1e-4 <= |x| < 1e16 without a
// trailing ".0" (120.0 -> "120"), exponent form outside ("1e+16", "1e-05"). Throws EncodingError for
// NaN and infinities.
std::string formatNumber(double value);

// The form used inside rule texts: as formatNumber but whole numbers keep ".0" ("2.0"), and the
// infinities read "inf" and "-inf".
std::string formatRuleNumber(double value);

class Value;

class Writer {
public:
    explicit Writer(WriterOptions options = {});
    // Appends to `into`, whose bytes and capacity are kept (take() returns them with the output).
    Writer(WriterOptions options, std::string into);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void string(std::string_view text);
    void int64(std::int64_t value);
    void uint64(std::uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    // A value already written as JSON text (trusted to be one valid value).
    void raw(std::string_view json);
    // A parsed value, written again under this writer's options.
    void value(const Value& parsed);

    const WriterOptions& options() const { return options_; }
    // The finished text; the writer is empty afterwards.
    std::string take();

private:
    struct Frame {
        bool object = false;
        bool first = true;
        bool sorting = false;
        std::vector<std::pair<std::string, std::string>> members;  // sorted objects only
    };

    std::string& sink();
    void beforeValue();
    void writeEscaped(std::string& out, std::string_view text) const;

    WriterOptions options_;
    std::string out_;
    std::vector<Frame> frames_;
};

// Appends `text` as a JSON string literal.
void appendQuoted(std::string& out, std::string_view text, Slash slash = Slash::bare);

}  // namespace qel::json
