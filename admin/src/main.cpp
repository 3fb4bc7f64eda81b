// rec-admin: backup, restore and check of the receivables database.
#include <QCoreApplication>
#include <cstdio>

#include "AdminCommands.h"
#include "AdminRequest.h"
#include "rtl/Version.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // QtSql loads its drivers through it
    admin::AdminRequest request;
    try {
        request = admin::ParseAdminRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const admin::HelpRequested&) {
        std::fputs(admin::AdminUsage().c_str(), stdout);
        return 0;
    } catch (const admin::VersionRequested&) {
        std::fputs(rtl::VersionText("rec-admin").c_str(), stdout);
        return 0;
    } catch (const admin::EUsage& e) {
        std::fprintf(stderr, "rec-admin: %s Use --help para ver os comandos e as opções.\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rec-admin: %s\n", e.what());
        return 2;
    }
    try {
        std::printf("%s\n", admin::RunAdminRequest(request).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rec-admin: %s\n", e.what());
        return 1;
    }
    return 0;
}
