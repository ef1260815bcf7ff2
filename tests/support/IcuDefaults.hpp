#pragma once

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

namespace pondril::test {

// Sets ICU's default time zone and locale for the life of the object, then puts the previous
// ones back, so that calendar days and formatted dates do not depend on the machine.
class IcuDefaults {
public:
    explicit IcuDefaults(const std::string& zone = "Asia/Shanghai",
                         const std::string& locale = "zh_CN")
        : zone_(icu::TimeZone::createDefault()), locale_(icu::Locale::getDefault()) {
        icu::TimeZone::adoptDefault(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale.c_str()), status);
    }
    ~IcuDefaults() {
        icu::TimeZone::adoptDefault(zone_.release());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
    }
    IcuDefaults(const IcuDefaults&) = delete;
    IcuDefaults& operator=(const IcuDefaults&) = delete;

private:
    std::unique_ptr<icu::TimeZone> zone_;
    icu::Locale locale_;
};

} // namespace pondril::test
