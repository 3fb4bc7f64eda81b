/*
 * Gives each thread its own database connection, opened at first use and replaced after the
 * settings change. Configure stores the settings under a fresh generation number; Current compares
 * that number with the one in the thread's slot and reconnects when they differ. The settings are
 * shared and guarded by mutex_, while the slots are thread-local and need no lock. The access
 * checks run on whatever connection Current returns.
 */
#include "sql/DBGeral.h"

#include <memory>
#include <sstream>
#include <thread>

#include "rtl/Exceptions.h"
#include "sql/EngineFailure.h"
#include "sql/OperatorCompanyAccess.h"
#include "sql/OperatorRight.h"

namespace sql {

TdtmDBGeral dtmDBGeral;

namespace {

// One per thread: the connection and the settings generation it was opened
// under. Destroyed, and the connection closed, when the thread ends.
struct ThreadConnection {
    std::unique_ptr<Connection> connection;
    unsigned long long generation = 0;
    const TdtmDBGeral* owner = nullptr;
};

// Keyed by owner so tests may run more than one data module. The flag is
// trivially destructible and outlives the list: a module destroyed after the
// thread's list (the global one, at exit) must leave it alone.
thread_local bool threadConnectionsAlive = true;
struct ThreadConnections {
    std::vector<ThreadConnection> entries;
    ~ThreadConnections() { threadConnectionsAlive = false; }
};
thread_local ThreadConnections threadConnectionList;

// The reference points into a vector, so it holds only until this thread adds a slot for another
// owner.
ThreadConnection& SlotFor(const TdtmDBGeral* owner) {
    auto& entries = threadConnectionList.entries;
    for (auto& slot : entries)
        if (slot.owner == owner) return slot;
    entries.push_back(ThreadConnection{nullptr, 0, owner});
    return entries.back();
}

// Qt connection names are shared by the whole process. The counter keeps them distinct even when
// an address or a thread id is used again.
QString ThreadConnectionName(const TdtmDBGeral* owner) {
    static std::atomic<unsigned long long> counter{0};
    std::ostringstream name;
    name << "dtmDBGeral-" << static_cast<const void*>(owner) << '-' << std::this_thread::get_id() << '-'
         << counter.fetch_add(1);
    return QString::fromStdString(name.str());
}

// One counter serves all modules and starts at 1, so a slot left in another thread under an
// address that is later reused does not match the generation of the module configured there.
std::atomic<unsigned long long> nextGeneration{1};

}  // namespace

// Reaches only the calling thread's slot; the connections of other threads close when those
// threads end.
TdtmDBGeral::~TdtmDBGeral() {
    if (!threadConnectionsAlive) return;
    auto& entries = threadConnectionList.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->owner == this) {
            entries.erase(it);
            break;
        }
    }
}

void TdtmDBGeral::Configure(const ConnectionSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // Open connections are not touched here: each thread notices the new number at its next call
    // to Current.
    generation_.store(nextGeneration.fetch_add(1));
}

bool TdtmDBGeral::Configured() const {
    std::lock_guard lock(mutex_);
    return settings_.has_value();
}

ConnectionSettings TdtmDBGeral::Settings() const {
    std::lock_guard lock(mutex_);
    if (!settings_) throw rtl::EDatabaseError("Conexão com o banco de dados não configurada.");
    return *settings_;
}

Connection& TdtmDBGeral::Current() {
    ThreadConnection& slot = SlotFor(this);
    // Must be read before Settings(). If Configure runs in between, the slot gets new settings
    // under the old number and merely reconnects next time; the other way round, old settings
    // would pass for current ones.
    const unsigned long long generation = generation_.load();
    if (slot.connection && slot.generation == generation) return *slot.connection;
    // References from earlier calls end here. If the opening below throws, the slot stays empty
    // and the next call tries again.
    slot.connection.reset();
    ConnectionSettings settings = Settings();
    slot.connection = std::make_unique<Connection>(settings, ThreadConnectionName(this));
    slot.generation = generation;
    return *slot.connection;
}

void TdtmDBGeral::CloseThreadConnection() { SlotFor(this).connection.reset(); }

bool TdtmDBGeral::AcessoOperEmpresa(const std::string& operatorCode, const std::string& companyCode) {
    // Built once and reused. The values must follow the order of its placeholders, operator and
    // then company.
    static const std::string kText = OperatorCompanyAccess("?");
    Connection& db = Current();
    return TellingTheUser(db.Settings(), [&] {
        return db.Select(kText, {rtl::Variant(operatorCode), rtl::Variant(companyCode)}).RowCount() > 0;
    });
}

bool TdtmDBGeral::DireitoOperador(const std::string& operatorCode, const std::string& right) {
    return Current().Select(kOperatorRightSql, {rtl::Variant(operatorCode), rtl::Variant(right)}).RowCount() > 0;
}

bool AcessoOperEmpresa(const std::string& operatorCode, const std::string& companyCode) {
    return dtmDBGeral.AcessoOperEmpresa(operatorCode, companyCode);
}

bool DireitoOperador(const std::string& operatorCode, const std::string& right) {
    return dtmDBGeral.DireitoOperador(operatorCode, right);
}

}  // namespace sql
