/*
 * Compares a certificate's end with the given time and words the notice in Portuguese, with the
 * end in UTC. The caller passes `now`, so the result does not depend on reading the clock here.
 */
#include "CertificateLife.h"

namespace srv {

CertificateNotice NoticeFor(const std::string& file, std::time_t notAfter, std::time_t now) {
    std::tm end{};
    gmtime_r(&notAfter, &end);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &end);
    CertificateNotice notice;
    // The very second of `notAfter` already counts as ended.
    if (now >= notAfter) {
        notice.level = CertificateNotice::Level::Ended;
        notice.text = "O certificado TLS " + file + " venceu em " + when + ": os desktops recusam a conexão.";
        return notice;
    }
    const long long left = static_cast<long long>(notAfter - now);
    // The limit is 30 × 86400 = 2592000 seconds; exactly that much left still gives no notice.
    if (left >= kCertificateWarningDays * 86400LL) return notice;
    // Whole days, rounded down: 172799 seconds left gives 1, and anything under 86400 gives 0,
    // worded as less than a day.
    const long long days = left / 86400;
    notice.level = CertificateNotice::Level::EndsSoon;
    notice.text = "O certificado TLS " + file + " vence em " + when + " (" +
                  (days == 0 ? std::string("menos de um dia") : "faltam " + std::to_string(days) +
                                                                    (days == 1 ? " dia" : " dias")) +
                  "): instale um novo antes disso e envie SIGHUP ao servidor (systemctl reload rec-server).";
    return notice;
}

}  // namespace srv
