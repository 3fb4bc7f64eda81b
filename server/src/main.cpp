#include <QCoreApplication>
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "Authenticator.h"
#include "Log.h"
#include "ReadOnlyCheck.h"
#include "Server.h"
#include "ServerModules.h"
#include "ServerSettings.h"
#include "ServiceNotify.h"
#include "StartRefusal.h"
#include "TlsMemory.h"
#include "sql/DatabaseFileLock.h"
#include "sql/EngineDialect.h"
#include "sql/SQLiteDialect.h"

int main(int argc, char** argv) {
    // Before OpenSSL allocates anything: a connection's TLS state counts in
    // what it may hold before it logs in.
    const bool tlsCounted = srv::CountTlsMemory();
    // Before anything touches SQLite: its memory statistics serialise threads.
    sql::InitSQLiteForThreads();
    // An answer's buffers are freed once it is sent: they stay in the
    // workers' arenas for the next call, rather than going back to the
    // system and being faulted in again (a few microseconds a page).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    // Signals are taken by sigwait below; every thread started later
    // inherits the mask. SIGHUP rereads what may change while serving.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails with EFBIG: the call that
    // made it fails with a message and the server goes on.
    std::signal(SIGXFSZ, SIG_IGN);

    if (sodium_init() < 0) {
        srv::LogError("libsodium não pôde ser iniciada");
        return 1;
    }
    // QtSql loads its drivers through the application object. It is never
    // destroyed: QtSql's clean-up routine, run from its destructor, now and
    // then spins forever in Qt 6.4, and every connection is closed by then.
    new QCoreApplication(argc, argv);

    const std::vector<std::string> args(argv + 1, argv + argc);
    srv::ServerSettings settings;
    try {
        settings = srv::ParseServerSettings(args);
    } catch (const srv::HelpRequested& help) {
        std::fputs(help.text.c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        srv::LogError(e.what());
        return static_cast<int>(srv::ExitCode::Settings);
    }

    // A core of this process would hold live session tokens and passwords
    // that were being checked.
    if (!settings.allowCoreDumps) {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_CORE, &none) != 0 || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
            srv::LogWarning(std::string("não foi possível desativar core dumps: ") + std::strerror(errno));
    }
    if (!tlsCounted)
        srv::LogWarning("a memória do TLS de cada conexão não pode ser contada: só o número de negociações a limita");
    // Made now so that no login waits for it (its time would tell that the
    // operator does not exist).
    if (!srv::PrepareDummyHash()) {
        srv::LogError("não foi possível preparar a verificação de senhas (memória insuficiente para argon2id)");
        return 1;
    }

    // Held until the server is gone: it tells a restore the file is in use.
    std::unique_ptr<sql::DatabaseFileLock> inUse;
    srv::Server server(settings, srv::ServerModules(settings));
    try {
        inUse = sql::HoldDatabaseForServing(settings.database);
        server.Start();
    } catch (const std::exception& e) {
        srv::LogError(e.what());
        return static_cast<int>(srv::ExitCodeOf(e));
    }
    srv::LogInfo("REC22000.rdmRenegociacao em " + server.ListenAddress() + ", " + std::to_string(settings.workers) +
                 " workers, banco " + settings.database.Describe().toStdString());
    if (auto why = srv::ReadOnlyReason(settings.database))
        srv::LogWarning("banco de dados somente leitura (" + *why + "): as exclusões vão falhar");
    std::printf("listening on %s\n", server.ListenAddress().c_str());
    std::fflush(stdout);
    const std::string serving = "atendendo em " + server.ListenAddress();
    srv::NotifyReady(serving);

    int signal = 0;
    for (;;) {
        sigwait(&handled, &signal);
        if (signal != SIGHUP) break;
        srv::NotifyReloading();
        srv::LogInfo("sinal SIGHUP recebido: relendo o certificado, a chave e log-calls");
        try {
            server.Reload(srv::ParseServerSettings(args));
        } catch (const std::exception& e) {
            srv::LogError(std::string("configuração não relida, nada mudou: ") + e.what());
        }
        srv::NotifyReady(serving);
    }
    srv::NotifyStopping();
    srv::LogInfo(std::string("sinal ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                 " recebido: terminando as chamadas em andamento");
    server.Stop();
    server.Wait();
    // Every connection is closed: a copy of the file alone holds every commit.
    try {
        sql::DialectOf(settings.database).FoldIntoDatabase(settings.database);
    } catch (const std::exception& e) {
        srv::LogWarning(e.what());
    }
    srv::LogInfo("servidor encerrado");
    return static_cast<int>(srv::ExitCode::Stopped);
}
