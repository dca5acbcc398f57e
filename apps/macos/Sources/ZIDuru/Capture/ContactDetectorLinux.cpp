// The Linux contact detector: libphonenumber's matcher for phone numbers, an address pattern for mail.

#include <map>
#include <mutex>
#include <string>

#include "Capture/ContactDetector.h"
#include "platform/text/Text.h"

#if defined(QEL_HAVE_PHONENUMBER)
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>
#endif

namespace qel {

#if defined(QEL_HAVE_PHONENUMBER)
namespace {

constexpr std::string_view kMailAddress =
    "(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}(?![A-Za-z0-9\\-])";

class LinuxContactDetector final : public ContactDetector {
public:
    explicit LinuxContactDetector(std::string region) : region_(std::move(region)), mail_(*text::Regex::compile(kMailAddress)) {}

    std::vector<DetectedContact> detect(std::u16string_view utf16) const override {
        std::vector<DetectedContact> out;
        const std::string utf8 = text::fromUtf16(utf16);
        i18n::phonenumbers::PhoneNumberMatcher matcher(*i18n::phonenumbers::PhoneNumberUtil::GetInstance(), utf8, region_,
                                                       i18n::phonenumbers::PhoneNumberMatcher::VALID, 65535);
        while (matcher.HasNext()) {
            i18n::phonenumbers::PhoneNumberMatch match;
            if (!matcher.Next(&match)) break;
            // Offsets are UTF-8 bytes; one that does not frame the reported text is not trusted.
            const auto start = static_cast<std::size_t>(match.start());
            const std::string& raw = match.raw_string();
            if (match.start() < 0 || start > utf8.size() || utf8.compare(start, raw.size(), raw) != 0) continue;
            const std::size_t from = text::utf16Length(std::string_view(utf8).substr(0, start));
            out.push_back({DetectedContact::Kind::phoneNumber, {from, from + text::utf16Length(raw)}, {}});
        }
        const auto mail = mail_.findAll(utf16);
        if (mail.failed()) {
            // The text may hold addresses the search could not see: it is reported whole, so that a caller
            // that hides what was found hides it all.
            out.push_back({DetectedContact::Kind::link, {0, utf16.size()}, "mailto:"});
            return out;
        }
        for (const text::Utf16Range& r : mail.value()) {
            out.push_back({DetectedContact::Kind::link, r, "mailto:" + text::fromUtf16(utf16.substr(r.start, r.length()))});
        }
        return out;
    }

private:
    std::string region_;
    text::Regex mail_;
};

}  // namespace

std::shared_ptr<const ContactDetector> systemContactDetector(std::string_view region) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const ContactDetector>, std::less<>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto it = made.find(region);
    if (it == made.end()) it = made.emplace(std::string(region), std::make_shared<LinuxContactDetector>(std::string(region))).first;
    return it->second;
}

#else

std::shared_ptr<const ContactDetector> systemContactDetector(std::string_view) { return nullptr; }

#endif

}  // namespace qel
