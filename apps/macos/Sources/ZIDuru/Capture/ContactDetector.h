#pragma once
// The platform's detector of phone numbers and mail links, behind a narrow interface: ranges are UTF-16
// code units of the text given. The Linux form uses libphonenumber's matcher and a mail-address
// pattern (a text whose mail search gives up is reported whole as one mail link); where libphonenumber
// is not built in, `systemContactDetector()` answers none and callers skip the step. Tests use a fake.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Regex.h"

namespace qel {

struct DetectedContact {
    enum class Kind { phoneNumber, link };
    Kind kind = Kind::link;
    text::Utf16Range range;
    std::string url;  // links only: "mailto:..." for a mail address
};

class ContactDetector {
public:
    virtual ~ContactDetector() = default;
    virtual std::vector<DetectedContact> detect(std::u16string_view text) const = 0;
};

// Created once; none when this build has no phone-number library. Phone numbers are read for `region`
// (an ISO 3166 code) and in international form.
std::shared_ptr<const ContactDetector> systemContactDetector(std::string_view region = "US");

}  // namespace qel
