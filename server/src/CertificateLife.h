#pragma once
#include <ctime>
#include <string>

namespace srv {

// A certificate is said to end soon this many days before its end.
inline constexpr int kCertificateWarningDays = 30;

// What is to be said of the certificate in `file`, valid until `notAfter`,
// at `now`: nothing while more than kCertificateWarningDays remain.
struct CertificateNotice {
    enum class Level { None, EndsSoon, Ended };
    Level level = Level::None;
    std::string text;
};
CertificateNotice NoticeFor(const std::string& file, std::time_t notAfter, std::time_t now);

}  // namespace srv
