// Which text a query runs under each dialect, and what it binds. Oracle's
// and SQL Server's servers are not here: Oracle's text runs on SQLite (NVL is
// registered there too); SQL Server's does not parse on SQLite, so its test
// looks at the statement handed to the connection.
#include <gtest/gtest.h>

#include "EngineSuite.h"
#include "SQLiteSink.h"
#include "rtl/Exceptions.h"
#include "support/TempDir.h"

namespace dbtest {
namespace {

// Runs queries on one SQLite file while the connection claims another dialect, and records the
// statement and values handed to it.
class DialectTest : public ::testing::Test {
protected:
    void SetUp() override {
        seed::SQLiteSink sink(path_, false);
        WriteFixture(sink);
        sink.Commit();
    }

    // Closes the previous connection before making the next, which has the same name. A query made
    // on the old one must be deleted by then, as the loops below do at the end of each pass.
    sql::Connection& Open(sql::Dialect dialect) {
        connection_.reset();
        sql::ConnectionSettings s;
        s.path = QString::fromStdString(path_);
        s.dialect = dialect;
        connection_ = std::make_unique<sql::Connection>(s, QStringLiteral("dialect-test"));
        // Keeps just the latest statement, so a test must look at it before running another.
        connection_->OnStatement = [this](const std::string& text, const std::vector<rtl::Variant>& params) {
            seenText_ = text;
            seenParams_ = params;
        };
        return *connection_;
    }

    void TearDown() override {
        for (QObject* child : owner_.children()) delete child;
        connection_.reset();
    }

    // dir_ has to stay above path_, whose initialiser reads it.
    support::TempDir dir_;
    std::string path_ = (dir_.Path() / "dialect.db").string();
    QObject owner_;
    std::unique_ptr<sql::Connection> connection_;
    std::string seenText_;
    std::vector<rtl::Variant> seenParams_;
};

TEST_F(DialectTest, EachDialectRunsItsOwnTextWithTheParameterBound) {
    struct Case {
        sql::Dialect dialect;
        const char* fragment;  // what only that dialect's text holds
    };
    // The placeholder appears as `?` in each fragment, so a match shows both the dialect's own
    // text and the replaced parameter name.
    const Case cases[] = {
        {sql::Dialect::Oracle, "WHERE CDEMPRESA = NVL(?, CDEMPRESA)"},
        {sql::Dialect::MSSQL, "WHERE CDEMPRESA = ISNULL(?, CDEMPRESA)"},
        {sql::Dialect::InterBase, "     PARAM(?)P1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sql::DialectName(c.dialect));
        sql::TADOIBQuery& q = MakeCompanyQuery(owner_, Open(c.dialect));
        q.ParamByName("P_CDEMPRESA").SetAsString("02");
        try {
            q.Open();
        } catch (const rtl::EDatabaseError&) {
            // SQLite has no two-argument ISNULL function. The statement was recorded before it
            // failed, so the checks below hold for this dialect too.
            EXPECT_EQ(c.dialect, sql::Dialect::MSSQL);  // only this text is foreign to SQLite
        }
        EXPECT_NE(seenText_.find(c.fragment), std::string::npos) << seenText_;
        EXPECT_EQ(seenText_.find("02"), std::string::npos) << "value spliced into the text";
        // An ASSERT, because the next line reads element 0.
        ASSERT_EQ(seenParams_.size(), 1u);
        EXPECT_EQ(seenParams_[0], rtl::Variant("02"));
        delete &q;
    }
}

// A null parameter turns the condition into CDEMPRESA = CDEMPRESA, which is how the lookup returns
// 01, 02 and 10. For SQL Server only the recorded binding can be checked.
TEST_F(DialectTest, EmptyTextReachesEveryDialectAsNull) {
    for (sql::Dialect dialect : {sql::Dialect::Oracle, sql::Dialect::MSSQL, sql::Dialect::InterBase}) {
        SCOPED_TRACE(sql::DialectName(dialect));
        sql::TADOIBQuery& q = MakeCompanyQuery(owner_, Open(dialect));
        q.ParamByName("P_CDEMPRESA").SetAsString("");
        if (dialect == sql::Dialect::MSSQL) {
            EXPECT_THROW(q.Open(), rtl::EDatabaseError);
        } else {
            q.Open();
            EXPECT_EQ(Codes(q, "CDEMPRESA"), "01,02,10");
        }
        ASSERT_EQ(seenParams_.size(), 1u);
        EXPECT_TRUE(seenParams_[0].IsNull());
        delete &q;
    }
}

// MakeClientQuery fills SQL and none of the three dialect texts, so each dialect has to fall back
// on it.
TEST_F(DialectTest, CommonTextServesDialectsWithoutTheirOwn) {
    for (sql::Dialect dialect : {sql::Dialect::Oracle, sql::Dialect::MSSQL, sql::Dialect::InterBase}) {
        SCOPED_TRACE(sql::DialectName(dialect));
        sql::TADOIBQuery& q = MakeClientQuery(owner_, Open(dialect));
        q.Open();
        EXPECT_EQ(Codes(q, "CDCLIENTE"), "1,10,2");
        EXPECT_NE(seenText_.find("FROM CLIENTE"), std::string::npos);
        EXPECT_TRUE(seenParams_.empty());
        delete &q;
    }
}

TEST_F(DialectTest, RepeatedParameterIsBoundAtEveryPlace) {
    sql::TADOIBQuery& q = MakeCompanyQuery(owner_, Open(sql::Dialect::InterBase));
    // COD stands twice as a placeholder and once inside quotes, so exactly two values are bound.
    // Company 10 matches by its code, and its name differs from the literal text ':COD'.
    q.SQL_IB = {"SELECT CDEMPRESA FROM EMPRESA", "WHERE CDEMPRESA = :COD OR NMEMPRESA = :COD",
                "  AND NMEMPRESA <> ':COD'"};
    q.ParamByName("COD").SetAsString("10");
    q.Open();
    EXPECT_EQ(Codes(q, "CDEMPRESA"), "10");
    EXPECT_EQ(seenParams_.size(), 2u);
    EXPECT_NE(seenText_.find("':COD'"), std::string::npos);  // a quoted text is no placeholder
}

}  // namespace
}  // namespace dbtest
