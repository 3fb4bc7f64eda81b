// The history list's statements read indexes only, in the order they are
// shown, on a seeded database: SQLite's query plan and Firebird's.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <regex>
#include <ibase.h>

#include "ListQuery.h"
#include "ServerSuite.h"
#include "sql/ConnectionSettings.h"

namespace servertest {
namespace {

// The table or one of its indexes (PK_CLIENTE, IX_CLIENTE_LISTA, the
// engine's own), not the CDCLIENTE column of another table's index.
bool ReadsClients(const std::string& plan) {
    // The underscore counts as a word character, so the first branch finds the bare table name and
    // the second is needed for PK_CLIENTE and IX_CLIENTE_LISTA. CDCLIENTE matches neither: a D
    // stands before CLIENTE, which is no word boundary and no underscore.
    static const std::regex clients(R"(\bCLIENTE\b|_CLIENTE)");
    return std::regex_search(plan, clients);
}

// The tests compare pieces of the plan's text, so a renamed index or a reworded plan line fails
// them even when the access path is as good.
class ListPlan : public ServerSuite {
protected:
    // The statement's plan as the engine reports it, one step a line.
    std::string Plan(const std::string& sqlText) {
        if (Db().settings.engine == sql::Engine::SQLite) {
            // One value is bound for each question mark, because the statement needs all its
            // parameters filled. EXPLAIN QUERY PLAN describes the steps without running the list,
            // so "01" will do even for dates.
            std::vector<rtl::Variant> params(std::count(sqlText.begin(), sqlText.end(), '?'), rtl::Variant("01"));
            db::RowTable steps = Query("EXPLAIN QUERY PLAN " + sqlText, params);
            std::string plan;
            // Column 3 of SQLite's answer holds the step's description; the columns before it are
            // numbers.
            for (std::size_t r = 0; r < steps.RowCount(); ++r) plan += std::string(steps.Text(r, 3)) + "\n";
            return plan;
        }
        return FirebirdPlan(sqlText);
    }

    // The plan is asked for through Firebird's C interface, on a connection of its own opened by
    // Qt. An engine error is reported as a test failure and leaves the plan empty, so the searches
    // for an index name fail as well.
    static std::string FirebirdPlan(const std::string& sqlText) {
        QSqlDatabase db = sql::OpenDatabase(Db().settings, QStringLiteral("list-plan"));
        std::string plan, failure;
        {
            const QVariant handle = db.driver()->handle();
            isc_db_handle dbh = *static_cast<const isc_db_handle*>(handle.constData());
            ISC_STATUS_ARRAY status{};
            isc_tr_handle tr = 0;
            isc_stmt_handle stmt = 0;
            char info[4096];
            const char items[] = {isc_info_sql_get_plan};
            // Each call returns nonzero on error, so the first failure ends the chain with its
            // cause still in status. Preparing is enough to get a plan: nothing is executed and no
            // parameter is bound.
            if (isc_start_transaction(status, &tr, 1, &dbh, 0, nullptr) || isc_dsql_allocate_statement(status, &dbh, &stmt) ||
                isc_dsql_prepare(status, &tr, &stmt, 0, sqlText.c_str(), 3, nullptr) ||
                isc_dsql_sql_info(status, &stmt, sizeof items, items, sizeof info, info)) {
                char text[512];
                // fb_interpret writes one message per call and moves p along the status vector,
                // returning zero when none is left.
                const ISC_STATUS* p = status;
                while (fb_interpret(text, sizeof text, &p)) failure += std::string(text) + "; ";
            } else if (info[0] == isc_info_sql_get_plan) {
                // The answer is one item byte, a two-byte length and then the text, hence the
                // offsets 1 and 3. The minimum keeps the copy within the 4093 bytes that follow
                // those three.
                const auto length = static_cast<std::size_t>(isc_vax_integer(info + 1, 2));
                plan.assign(info + 3, std::min(length, sizeof info - 3));
            }
            // Handles still zero were never obtained and are skipped. These calls write to status
            // again, so the error text has to be collected before them.
            if (stmt) isc_dsql_free_statement(status, &stmt, DSQL_drop);
            if (tr) isc_rollback_transaction(status, &tr);
        }
        db.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed; emptying db
        // first lets the name be used again by the next call.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("list-plan"));
        EXPECT_EQ(failure, "");
        return plan;
    }
};

TEST_F(ListPlan, CompanyListReadsIndexesInShownOrder) {
    const std::string plan = Plan(srv::ListSql(0));
    if (Db().settings.engine == sql::Engine::SQLite) {
        // Covering means the history table itself is not read. With the company fixed by equality,
        // the index yields its rows by date, so no temporary B-tree is needed to sort them.
        EXPECT_NE(plan.find("SEARCH H USING COVERING INDEX IX_HISTRENEGO_EMP_DATA (CDEMPRESA=? AND DTHISTRENEGOFIN>? AND DTHISTRENEGOFIN<?)"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        EXPECT_FALSE(ReadsClients(plan)) << plan;  // no search of the clients per row
        EXPECT_EQ(plan.find("OPERADOR"), std::string::npos) << plan;  // nor of the operators
    } else {
        // Walked in index order, the range taken from the same index.
        EXPECT_NE(plan.find("H ORDER IX_HISTRENEGO_EMP_DATA"), std::string::npos) << plan;
        EXPECT_FALSE(ReadsClients(plan)) << plan;
        EXPECT_EQ(plan.find("OPERADOR"), std::string::npos) << plan;
        // NATURAL is Firebird's word for reading a whole table, SORT for a separate sorting step.
        EXPECT_EQ(plan.find("NATURAL"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SORT"), std::string::npos) << plan;
    }
}

TEST_F(ListPlan, ListedClientsAreFoundByIndex) {
    const std::string plan = Plan(srv::ListSql(3));
    if (Db().settings.engine == sql::Engine::SQLite) {
        EXPECT_NE(plan.find("SEARCH H USING COVERING INDEX IX_HISTRENEGO_EMP_CLI_DATA (CDEMPRESA=? AND CDCLIENTE=? AND DTHISTRENEGOFIN>? AND DTHISTRENEGOFIN<?)"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        EXPECT_FALSE(ReadsClients(plan)) << plan;
        EXPECT_EQ(plan.find("OPERADOR"), std::string::npos) << plan;
    } else {
        // The index name is left open after EMP, so any history index whose name begins that way
        // is accepted.
        EXPECT_NE(plan.find("H INDEX (IX_HISTRENEGO_EMP"), std::string::npos) << plan;
        EXPECT_FALSE(ReadsClients(plan)) << plan;
        EXPECT_EQ(plan.find("OPERADOR"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("NATURAL"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SORT"), std::string::npos) << plan;
    }
}

}  // namespace
}  // namespace servertest
