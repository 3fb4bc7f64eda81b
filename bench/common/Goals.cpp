/*
 * Prints a verdict as each figure comes and keeps the tallies and failed names for a closing line.
 * Check and Missing both add to failures_, while Skip only counts. Finish turns the tallies into
 * an exit status, given the flag that TakeCheckFlag found.
 */
#include "Goals.h"

#include <cstdio>
#include <cstring>

namespace bench {

bool Goals::Check(const std::string& figure, double measured, Bound bound, double goal, const std::string& unit) {
    // A figure equal to its goal passes either way; NaN compares false and fails.
    const bool ok = bound == Bound::AtMost ? measured <= goal : measured >= goal;
    std::printf("%s %s: %.3g%s (goal %s %.3g%s)\n", ok ? "PASS" : "FAIL", figure.c_str(), measured, unit.c_str(),
                bound == Bound::AtMost ? "<=" : ">=", goal, unit.c_str());
    std::fflush(stdout);
    if (ok) {
        ++passed_;
    } else {
        ++failed_;
        failures_.push_back(figure);
    }
    return ok;
}

void Goals::Missing(const std::string& figure, const std::string& why) {
    std::printf("FAIL %s: not measured (%s)\n", figure.c_str(), why.c_str());
    std::fflush(stdout);
    ++failed_;
    failures_.push_back(figure);
}

void Goals::Skip(const std::string& figure, const std::string& why) {
    std::printf("SKIP %s: %s\n", figure.c_str(), why.c_str());
    std::fflush(stdout);
    ++skipped_;
}

int Goals::Finish(bool check) const {
    std::printf("goals: %d passed, %d failed", passed_, failed_);
    if (skipped_) std::printf(", %d skipped", skipped_);
    // Two failures a and b print as " (a, b)".
    for (std::size_t i = 0; i < failures_.size(); ++i) std::printf("%s%s", i ? ", " : " (", failures_[i].c_str());
    std::printf("%s\n", failures_.empty() ? "" : ")");
    std::fflush(stdout);
    return check && failed_ > 0 ? 1 : 0;
}

bool TakeCheckFlag(int& argc, char** argv) {
    bool found = false;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            found = true;
            continue;
        }
        // out never passes i, so each argument moves to a slot already read.
        argv[out++] = argv[i];
    }
    argc = out;
    // Keeps argv ending in a null pointer at its new length.
    argv[argc] = nullptr;
    return found;
}

}  // namespace bench
