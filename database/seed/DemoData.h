#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

namespace seed {

class Sink;

struct DemoOptions {
    std::uint64_t seed = 1;
    // Receivable accounts to reach at least (replaced, generated and ordinary).
    std::size_t accounts = 20'000;
    // Renegotiations fall between 2022-01-03 and this day; several on it.
    rtl::TDateTime today;
    // Hash to store for an operator (called once per operator).
    std::function<std::string(const std::string& operatorCode)> passwordHash;
};

struct DemoOperator {
    std::string code;
    std::string name;
    std::vector<std::string> companies;  // the ones it may work for
    std::vector<std::string> rights;     // OPERADORDIREITO
};

struct DemoSummary {
    std::size_t companies = 0;
    std::size_t clients = 0;
    std::size_t renegotiations = 0;
    std::size_t accounts = 0;
    std::size_t bankSlips = 0;
    std::vector<std::string> companyCodes;
    std::vector<DemoOperator> operators;
};

// Writes the demo database's rows into `sink`; the same options give the
// same rows.
DemoSummary GenerateDemoData(const DemoOptions& options, Sink& sink);

}  // namespace seed
