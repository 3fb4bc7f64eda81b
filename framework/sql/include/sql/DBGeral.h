#pragma once
#include <QString>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "sql/Connection.h"
#include "sql/ConnectionSettings.h"

namespace sql {

// The general data module: the one shared connection of the program, playing
// the parts of connection (adcGeral), database (dtbGeral) and transaction
// (ibtGeral). Each thread gets its own Connection on first use, opened from
// the settings given to Configure; it closes when the thread ends.
class TdtmDBGeral {
public:
    TdtmDBGeral() = default;
    // Closes the calling thread's connection; other threads close theirs when they end.
    ~TdtmDBGeral();
    TdtmDBGeral(const TdtmDBGeral&) = delete;
    TdtmDBGeral& operator=(const TdtmDBGeral&) = delete;

    // New settings apply to connections opened from now on; each thread's
    // current connection is replaced on its next use.
    void Configure(const ConnectionSettings& settings);
    void ConfigureFromEnvironment() { Configure(ConnectionSettings::FromEnvironment()); }
    bool Configured() const;
    ConnectionSettings Settings() const;  // throws when not configured
    Dialect GetDialect() const { return Settings().dialect; }

    // This thread's connection, opened on first use. Throws
    // rtl::EDatabaseError when not configured or the database cannot be opened.
    Connection& Current();
    Connection& adcGeral() { return Current(); }
    // Closes this thread's connection (it reopens on next use).
    void CloseThreadConnection();

    // True when `operatorCode` may work for `companyCode`: an access row
    // exists and the operator is active.
    bool AcessoOperEmpresa(const std::string& operatorCode, const std::string& companyCode);
    // True when `operatorCode` holds `right` (sql/OperatorRight.h) and is active.
    bool DireitoOperador(const std::string& operatorCode, const std::string& right);

private:
    mutable std::mutex mutex_;
    std::optional<ConnectionSettings> settings_;
    // Drawn from one counter for all modules, so a module made where another
    // one was never takes over that one's connections.
    std::atomic<unsigned long long> generation_{0};
};

extern TdtmDBGeral dtmDBGeral;

// The framework routine: dtmDBGeral.AcessoOperEmpresa.
bool AcessoOperEmpresa(const std::string& operatorCode, const std::string& companyCode);
// dtmDBGeral.DireitoOperador.
bool DireitoOperador(const std::string& operatorCode, const std::string& right);

}  // namespace sql
