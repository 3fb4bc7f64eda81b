#pragma once
#include <string>
#include <vector>

#include "Desktop.h"
#include "Goals.h"
#include "Placement.h"

namespace bench {

// Where the servers find the database: its REC_DB_* settings.
struct OfficeDatabase {
    std::string name;  // "sqlite", "firebird"
    std::vector<std::string> env;
    int enginePid = 0;  // the database server's process, when there is one
};

struct OfficeLoad {
    int desktops = 1000;
    double seconds = 60;  // after the desktops' first calls have started
    int workers = 4;      // each server's, as installed
    DesktopHabits habits;
    double singleSeconds = 6;  // the one desktop without think time
    std::vector<Month> months;
    std::string work;          // logs
    std::string bin;           // rec-server's folder
    std::string password;      // the operators'
    CpuSet serverCpus, clientCpus;
};

// Two servers on one database, a single desktop calling without pause for
// the cost of a call, then the whole office; prints the figures and checks
// them in `goals`.
void RunOffice(Goals& goals, const OfficeLoad& load, const OfficeDatabase& database);

}  // namespace bench
