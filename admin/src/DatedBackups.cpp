/*
 * Names, finds and prunes the dated copies of one database in a folder. PathFor writes the pattern
 * that Existing recognizes, so a change to one needs the same change in the other, or KeepNewest
 * stops seeing the copies. No list of copies is stored: the folder is read again at each pruning.
 */
#include "DatedBackups.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "FileFailure.h"

namespace admin {
namespace {

constexpr std::size_t kStampLength = 15;  // AAAAMMDD-HHMMSS

// Only the shape is tested, eight digits, a dash and six digits, as in 20240305-140709; whether
// the digits form a real date is not.
bool IsStamp(const std::string& text) {
    if (text.size() != kStampLength || text[8] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

DatedBackups::DatedBackups(std::string folder, const std::string& database, std::string suffix)
    : folder_(std::move(folder)), stem_(std::filesystem::path(database).stem().string()), suffix_(std::move(suffix)) {
    if (stem_.empty()) stem_ = "banco";
}

void DatedBackups::MakeFolder() const {
    // Only the last level is created: a missing parent fails with ENOENT. A folder that already
    // exists is accepted.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) FailOnFile(errno, folder_, FileUse::WriteBackup);
}

std::string DatedBackups::PathFor(std::time_t when) const {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[kStampLength + 1];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return (std::filesystem::path(folder_) / (stem_ + "-" + stamp + suffix_)).string();
}

std::vector<std::string> DatedBackups::Existing() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t stampAt = stem_.size() + 1;
        // The length is compared first, which keeps the later positions in range. For stem "rec"
        // and suffix ".db" it must be 3 + 1 + 15 + 3 = 22, so the longer names of a database
        // "rec-old" are not taken for copies of "rec".
        if (name.size() != stampAt + kStampLength + suffix_.size() || name.compare(0, stem_.size(), stem_) != 0 ||
            name[stem_.size()] != '-' || name.compare(stampAt + kStampLength, std::string::npos, suffix_) != 0 ||
            !IsStamp(name.substr(stampAt, kStampLength)))
            continue;
        if (entry.is_regular_file(error)) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> DatedBackups::KeepNewest(int keep) const {
    std::vector<std::string> existing = Existing();
    std::vector<std::string> removed;
    const std::size_t kept = static_cast<std::size_t>(std::max(keep, 1));
    // Adding to i, instead of subtracting from size(), avoids unsigned wraparound when there are
    // fewer copies than kept. With 9 copies and 7 kept, indexes 0 and 1 go, the oldest.
    for (std::size_t i = 0; i + kept < existing.size(); ++i) {
        if (::unlink(existing[i].c_str()) != 0) FailOnFile(errno, existing[i], FileUse::WriteBackup);
        removed.push_back(existing[i]);
    }
    return removed;
}

}  // namespace admin
