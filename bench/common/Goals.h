#pragma once
#include <string>
#include <vector>

namespace bench {

// The goals a benchmark states. Each measured figure is printed with its goal
// and PASS or FAIL; with --check the run exits non-zero when any failed.
class Goals {
public:
    enum class Bound { AtMost, AtLeast };

    // Records and prints one figure against its goal; returns whether it met it.
    bool Check(const std::string& figure, double measured, Bound bound, double goal, const std::string& unit = "");
    bool AtMost(const std::string& figure, double measured, double goal, const std::string& unit = "") {
        return Check(figure, measured, Bound::AtMost, goal, unit);
    }
    bool AtLeast(const std::string& figure, double measured, double goal, const std::string& unit = "") {
        return Check(figure, measured, Bound::AtLeast, goal, unit);
    }
    // A goal that could not be measured in this run counts as failed.
    void Missing(const std::string& figure, const std::string& why);
    // A goal this machine cannot measure (too few CPUs, say): neither met
    // nor missed, and said so.
    void Skip(const std::string& figure, const std::string& why);

    int Failed() const { return failed_; }
    // Prints the summary; the exit status for main (non-zero on a FAIL under --check).
    int Finish(bool check) const;

private:
    int passed_ = 0, failed_ = 0, skipped_ = 0;
    std::vector<std::string> failures_;
};

// Removes "--check" from argv (so other flag parsers do not see it) and says
// whether it was there.
bool TakeCheckFlag(int& argc, char** argv);

}  // namespace bench
