/*
 * Converts 16-byte UUIDs to canonical text and back, fills new ones from the kernel's random
 * source and hashes them. The JSON pair has no format of its own: decoding goes through parse and
 * encoding through text, so a change to either changes the JSON too. Calls share nothing but the
 * constant digit table.
 */
#include "platform/uuid/Uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "platform/json/DecodingError.h"
#include "platform/json/Keyed.h"

namespace qel::uuid {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Text positions of the hyphens in the canonical form.
constexpr bool isHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, such as a misplaced hyphen.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenAt(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading i + 1 stays in range: every group has an even number of digits, so a pair never
        // straddles a hyphen and the last pair sits at 34 and 35.
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return id;
}

Uuid Uuid::random() {
    Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so each
        // round asks only for the part still unfilled.
        const ssize_t got = ::getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    // Only the top four bits are replaced: 0xE7 becomes 0x47.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::size_t UuidHash::operator()(const Uuid& id) const noexcept {
    // The bytes are already uniform for random ids; FNV-1a keeps hand-made ids spread too.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::uint8_t b : id.bytes) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(h);
}

Uuid Uuid::decodeJson(json::Value v, const json::Path& path) {
    auto id = parse(json::readStringView(v, path));
    // The dereference below relies on json::fail not returning.
    if (!id) json::fail(json::ErrorKind::dataCorrupted, path, "Attempted to decode UUID from invalid UUID string.");
    return *id;
}

void Uuid::encodeJson(json::Writer& w) const { w.string(text()); }

}  // namespace qel::uuid
