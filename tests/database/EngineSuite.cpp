/*
 * Runs one set of database tests against each engine registered by name. RegisterEngine stores a
 * factory per name, and EngineTest::SetUp calls that factory once, keeps the database it returns
 * and opens a new connection for each test. The tests of an engine therefore share one database
 * and its fixture rows, and what one test leaves behind is seen by the next; several tests count
 * on exact row numbers. WriteFixture supplies those rows through a sink, while the upgrade tests
 * build older databases of their own through NewEmptyDatabase. An engine has to be registered
 * before its first test starts, since SetUp looks it up by the test's parameter.
 */
#include "EngineSuite.h"

#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "ReceivablesSchema.h"
#include "SchemaVersion.h"
#include "Upgrade.h"
#include "rtl/Exceptions.h"
#include "sql/DBGeral.h"
#include "sql/Values.h"

namespace dbtest {
namespace {

using rtl::Variant;

// State kept per engine name for the whole run. Once tried is true, a null database means that the
// engine could not be had, and unavailable is what SetUp prints as the reason.
struct Engine {
    TestDatabaseFactory factory = nullptr;
    std::unique_ptr<TestDatabase> database;
    // Handed to the factory by reference, so the factory can leave the reason here when it returns
    // no database.
    std::string unavailable;
    // Keeps an engine that failed to start from being started again for each of its tests.
    bool tried = false;
};

// A static inside the function is built on the first call, so registration works even from the
// initialiser of a global, whatever order the globals are set up in. The map also keeps its
// elements in place when others are added, which lets SetUp hold a reference to one.
std::map<std::string, Engine>& Engines() {
    static std::map<std::string, Engine> engines;
    return engines;
}

// Drops the databases after the last test.
class DatabasesEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        // Only the databases go; the entries stay. Doing it here destroys them before the
        // program's static objects are torn down, while the application object still exists.
        for (auto& [name, engine] : Engines()) engine.database.reset();
    }
};

// Qt allows one application object per process, so each caller gets the same static one.
// QCoreApplication keeps references to argc and argv, which is why they are static too and not
// locals that would be gone after the call.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// QtSql loads its drivers through the application object.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // EngineTest::SetUp calls App() as well; whichever comes first builds the object and the other
    // call finds it ready.
    void SetUp() override { App(); }
};
// The variable exists so that its initialiser registers the environment before main runs.
// GoogleTest takes ownership of the object, so it is not deleted here.
[[maybe_unused]] ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

// Returning a value lets a caller register from the initialiser of a global. Giving a name a
// second time replaces its factory and leaves the rest of its entry as it was.
bool RegisterEngine(const std::string& name, TestDatabaseFactory factory) {
    // The static's initialiser runs on the first call alone, so the clean-up environment is added
    // once however many engines register. The comma expression just gives the static a value to
    // hold.
    static const bool environment = (::testing::AddGlobalTestEnvironment(new DatabasesEnvironment), true);
    (void)environment;
    Engines()[name].factory = factory;
    return true;
}

// Companies and operators are written before the rows that relate them, because the foreign keys
// of OPERADOREMPRESA are enforced. Tests depend on the exact content: three companies, three
// clients, and five operator-company pairs.
void WriteFixture(seed::Sink& sink) {
    using seed::Table;
    // The codes go in as 10, 01, 02, out of order, so a query that returns 01, 02, 10 has really
    // sorted them. The clients below follow the same idea with 2, 1, 10.
    sink.Insert(Table::Empresa, {Variant("10"), Variant("Açúcar & Café — Comércio Ltda")});
    sink.Insert(Table::Empresa, {Variant("01"), Variant("Comercial Paulista de Alimentos Ltda")});
    sink.Insert(Table::Empresa, {Variant("02"), Variant("Indústria Gaúcha de Calçados Ltda")});
    sink.Insert(Table::Cliente, {Variant("2"), Variant("J"), Variant("11222333000181"), Variant("Pão Quente"),
                                 Variant("Panificadora São João Ltda")});
    // The empty Variant stores a null trade name, which the client query test tells apart from an
    // empty text.
    sink.Insert(Table::Cliente, {Variant("1"), Variant("F"), Variant("52998224725"), Variant(),
                                 Variant("José da Conceição Araújo")});
    sink.Insert(Table::Cliente, {Variant("10"), Variant("F"), Variant("11144477735"), Variant("Tião"),
                                 Variant("Sebastião Magalhães")});
    // The comparison builds a std::string because op is a char pointer, and comparing two pointers
    // would not compare their text. Only inativo gets the status N.
    for (const char* op : {"maria", "joao", "inativo"})
        sink.Insert(Table::Operador, {Variant(op), Variant(std::string("Operador ") + op), Variant("$argon2id$x"),
                                      Variant(std::string(op) == "inativo" ? "N" : "S")});
    // joao is tied to 01 alone, which makes 02 a company that exists but is not his. inativo is
    // tied to 01, so a refusal there can come only from the operator's status. The first element
    // fixes the pair type, so the others can be plain braces.
    for (const auto& [op, company] : {std::pair{"maria", "01"}, {"maria", "02"}, {"maria", "10"},
                                      {"joao", "01"}, {"inativo", "01"}})
        sink.Insert(Table::OperadorEmpresa, {Variant(op), Variant(company)});
}

namespace {

// The statements of a script made by rec-schema-script, for either engine.
std::vector<std::string> ScriptStatements(const std::string& script) {
    // A script that switches its terminator to ^ may hold trigger bodies with semicolons at line
    // ends, so it must not be cut at those. Otherwise a semicolon before a line break ends a
    // statement.
    const std::string terminator = script.find("SET TERM ^ ;") != std::string::npos ? "^\n" : ";\n";
    std::vector<std::string> statements;
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find(terminator, at);
        // The last statement may lack a terminator; the rest of the text is then taken as one
        // piece.
        if (end == std::string::npos) end = script.size();
        std::istringstream lines(script.substr(at, end - at));
        std::string statement, line;
        // Lines that direct a script tool, comments and blank lines are dropped, since the engine
        // is given statements alone. The other lines keep their breaks. For example, the closing
        // line "SET TERM ; ^" is cut at ^, and the piece left still starts with SET TERM and
        // vanishes.
        while (std::getline(lines, line))
            if (!line.empty() && line.rfind("--", 0) != 0 && line.rfind("SET TERM", 0) != 0 && line != "COMMIT;")
                statement += (statement.empty() ? "" : "\n") + line;
        // A piece made up of dropped lines, such as a lone COMMIT;, leaves nothing to run.
        if (!statement.empty()) statements.push_back(statement);
        // After an unterminated last piece this goes past the end of the script, which ends the
        // loop.
        at = end + terminator.size();
    }
    return statements;
}

}  // namespace

// Builds a version 2 database from the stored script for the engine's dialect, then adds two
// clients, one operator, three history rows, two accounts and one link. The upgrade test counts on
// these numbers. The settings must name a database without these tables, and REC_SOURCE_DIR must
// point at the source tree; both a missing variable and an unreadable script throw before a
// connection is opened.
void MakeVersion2Database(const sql::ConnectionSettings& settings) {
    const char* root = std::getenv("REC_SOURCE_DIR");
    if (!root) throw std::runtime_error("REC_SOURCE_DIR not set");
    const std::string path = std::string(root) + "/tests/database/data/schema-version-2-" +
                             sql::DialectOf(settings).Name() + ".sql";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream script;
    script << in.rdbuf();
    sql::Connection db(settings, QStringLiteral("version-2"));
    // Statements run one at a time in script order, without parameters.
    for (const std::string& statement : ScriptStatements(script.str())) db.Execute(statement, {});
    const rtl::TDateTime day = rtl::TDateTime::FromDateTime(2026, 12, 18, 10, 0, 0);
    db.Execute("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Comercial Paulista')", {});
    db.Execute("INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE) VALUES"
               " ('1', 'F', '52998224725', 'José da Conceição Araújo')", {});
    db.Execute("INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE) VALUES"
               " ('2', 'J', '11222333000181', 'Panificadora São João Ltda')", {});
    db.Execute("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSHASHSENHA) VALUES ('maria', 'Maria', 'h')", {});
    // Gives rows 1/1, 1/2 and 2/1. The entry number joins client and sequence, so they get entries
    // 11, 12 and 21. Sequence 1 occurs under two clients, so a history row is known only by both
    // parts of its key.
    for (const auto& [client, seq] : {std::pair{"1", "1"}, {"1", "2"}, {"2", "1"}})
        db.Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
                   " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES (?, ?, '01', ?, 'maria', ?, '0101', ?)",
                   {Variant(client), Variant(seq), Variant(day), Variant(std::string("Renegociação ") + client + "/" + seq),
                    Variant(std::string(client) + seq)});
    // Row 1/1 generated one account and replaced another.
    for (const auto& [branch, entry, amount, status] :
         {std::tuple{"0101", "11", 123.45, "A"}, std::tuple{"0102", "7", 50.5, "R"}})
        db.Execute("INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC,"
                   " DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC) VALUES (?, ?, '01', '01', '1', '01', ?, 'Parcela',"
                   " ?, ?)",
                   {Variant(branch), Variant(entry), Variant(day.DateOnly()), Variant(amount), Variant(status)});
    // Ties account 0102/7 to history row 1/1 as replaced, while account 0101/11 belongs to that
    // row by sharing its entry. After an upgrade the row should thus total 50.50 replaced and
    // 123.45 generated.
    db.Execute("INSERT INTO HISTRENEGOCONTA (CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF, NRSEQVENREC)"
               " VALUES ('1', '1', '0102', '7', '01')", {});
}

// The query is a child of owner, which owns it, so the reference must not outlive owner. Each text
// falls back to comparing CDEMPRESA with itself when the parameter is null, and so matches every
// company; the tests ask for that with an empty text.
sql::TADOIBQuery& MakeCompanyQuery(QObject& owner, sql::Connection& connection) {
    auto* q = new sql::TADOIBQuery(&owner, QStringLiteral("qryEmpresa"));
    q->SQL_ORACLE = {"SELECT CDEMPRESA, NMEMPRESA", "FROM EMPRESA",
                     "WHERE CDEMPRESA = NVL(:P_CDEMPRESA, CDEMPRESA)", "ORDER BY CDEMPRESA"};
    q->SQL_MSSQL = {"SELECT CDEMPRESA, NMEMPRESA", "   FROM EMPRESA",
                    "WHERE CDEMPRESA = ISNULL(:P_CDEMPRESA, CDEMPRESA)", "ORDER BY CDEMPRESA"};
    // The same fallback in another form: the parameter enters through the row source P1 in the
    // FROM clause, and NVLSTR picks between its value and the column.
    q->SQL_IB = {"SELECT CDEMPRESA, NMEMPRESA", "FROM EMPRESA,", "     PARAM(:P_CDEMPRESA)P1",
                 "WHERE CDEMPRESA = NVLSTR(P1.PARAM, CDEMPRESA)", "ORDER BY CDEMPRESA"};
    // The field components are children of owner too and carry the query's name as a prefix, which
    // is how a test finds one with findChild. Nothing needs to hold the pointers.
    new sql::TADOIBStringField(&owner, QStringLiteral("qryEmpresaCDEMPRESA"), *q, "CDEMPRESA", 2);
    new sql::TADOIBStringField(&owner, QStringLiteral("qryEmpresaNMEMPRESA"), *q, "NMEMPRESA", 40);
    // The connection is set after the texts and fields are in place, and the query is returned
    // closed: callers set the parameter and call Open themselves.
    q->SetConnection(&connection);
    return *q;
}

// One SQL text serves all engines here, and there is no parameter. The text lists the columns in
// another order than the fixture writes them, so callers should read fields by name and not by
// position.
sql::TADOIBQuery& MakeClientQuery(QObject& owner, sql::Connection& connection) {
    auto* q = new sql::TADOIBQuery(&owner, QStringLiteral("qryCliente"));
    q->SQL = {"SELECT IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE,", "       NMRAZSOCCLIE, CDCLIENTE", "FROM CLIENTE",
              "ORDER BY CDCLIENTE", " "};
    new sql::TADOIBStringField(&owner, QStringLiteral("qryClienteIDTPIJURCLIE"), *q, "IDTPIJURCLIE", 1);
    new sql::TADOIBStringField(&owner, QStringLiteral("qryClienteNRINSJURCLIE"), *q, "NRINSJURCLIE");
    new sql::TADOIBStringField(&owner, QStringLiteral("qryClienteNMFANTCLIE"), *q, "NMFANTCLIE", 50);
    new sql::TADOIBStringField(&owner, QStringLiteral("qryClienteNMRAZSOCCLIE"), *q, "NMRAZSOCCLIE", 50);
    new sql::TADOIBStringField(&owner, QStringLiteral("qryClienteCDCLIENTE"), *q, "CDCLIENTE", 21);
    q->SetConnection(&connection);
    return *q;
}

// Joins the field's value from each row with commas, as in "01,02,10", and gives an empty text for
// no rows. The walk leaves the cursor past the last row, so a caller must call First or Last
// before reading fields again.
std::string Codes(sql::TADOIBQuery& query, const char* field) {
    std::string codes;
    for (query.First(); !query.Eof(); query.Next()) {
        if (!codes.empty()) codes += ',';
        codes += query.FieldByName(field).AsString();
    }
    return codes;
}

// A test body runs only when this ends without FAIL or GTEST_SKIP, both of which return at once
// and leave connection_ unset.
void EngineTest::SetUp() {
    // The application object has to exist before the factory, which may need a QtSql driver.
    App();
    // at() throws for a name nobody registered, where operator[] would quietly add an entry with
    // no factory.
    Engine& engine = Engines().at(GetParam());
    if (!engine.tried) {
        // Set before the call, so a factory that throws is not called again by the next test.
        engine.tried = true;
        engine.database = engine.factory(engine.unavailable);
    }
    // Under CI a missing engine is a failure, because a skip could pass unnoticed; elsewhere the
    // engine's tests are skipped so that the others can still be run.
    if (!engine.database) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << GetParam() << " is required under CI: " << engine.unavailable;
        GTEST_SKIP() << GetParam() << " not available: " << engine.unavailable;
    }
    settings_ = engine.database->Settings();
    // The counter gives each test its own connection name, engine-test-0, engine-test-1 and so on.
    // QtSql keeps connections by name, and opening a second one under a name in use would displace
    // the first.
    static std::atomic<int> counter{0};
    connection_ = std::make_unique<sql::Connection>(settings_, QStringLiteral("engine-test-%1").arg(counter++));
}

void EngineTest::TearDown() {
    // Queries go before the connection they run on.
    for (QObject* child : owner_.children()) delete child;
    connection_.reset();
}

// Each call makes a new set of components in owner_ under the same names. A test should call this
// once and keep the reference, or findChild by name becomes ambiguous.
sql::TADOIBQuery& EngineTest::CompanyQuery() { return MakeCompanyQuery(owner_, Db()); }
sql::TADOIBQuery& EngineTest::ClientQuery() { return MakeClientQuery(owner_, Db()); }

// For tests that build or upgrade a whole schema, so that the database shared by the other tests
// is left alone. It comes from the same engine as the running test.
sql::ConnectionSettings EngineTest::NewEmptyDatabase(const std::string& name) {
    return Engines().at(GetParam()).database->NewEmptyDatabase(name);
}

// A table name cannot be a bound parameter, so it is joined into the text. Pass literal names
// only.
long long EngineTest::CountRows(const char* table) {
    const db::RowTable rows = Db().Select(std::string("SELECT COUNT(*) FROM ") + table, {});
    return rows.Integer(0, 0);
}

// --- company query -------------------------------------------------------

TEST_P(EngineTest, CompanyQuerySelectsByCodeOrEverythingForTheEmptyText) {
    struct Case {
        const char* parameter;
        // The codes expected, in the form Codes gives them; an empty text means no rows.
        const char* codes;
    };
    const Case cases[] = {
        {"", "01,02,10"},  // the lookup: every company, in code order
        {"02", "02"},
        {"10", "10"},
        {"99", ""},
        {"1", ""},  // not normalised: no company has code "1"
    };
    sql::TADOIBQuery& q = CompanyQuery();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Open does nothing on a query that is already open, so without this the second case would
        // still see the rows of the first.
        q.Close();
        q.ParamByName("P_CDEMPRESA").SetAsString(c.parameter);
        q.Open();
        EXPECT_TRUE(q.Active());
        EXPECT_EQ(Codes(q, "CDEMPRESA"), c.codes);
        // The empty list of codes doubles as the expected answer of IsEmpty.
        EXPECT_EQ(q.IsEmpty(), std::string(c.codes).empty());
    }
}

TEST_P(EngineTest, CompanyNamesRoundTripUnpadded) {
    sql::TADOIBQuery& q = CompanyQuery();
    q.ParamByName("P_CDEMPRESA").SetAsString(std::string());
    q.Open();
    // An ASSERT, as the moves below mean nothing unless the three fixture companies are there.
    ASSERT_EQ(q.RecordCount(), 3u);
    q.Last();
    EXPECT_EQ(q.FieldByName("NMEMPRESA").AsString(), "Açúcar & Café — Comércio Ltda");
    // In code order the rows are 01, 02, 10, so First and Next lead to 02. The names hold letters
    // of more than one byte, which also checks that text is encoded the same way in both
    // directions.
    q.First();
    q.Next();
    EXPECT_EQ(q.FieldByName("NMEMPRESA").AsString(), "Indústria Gaúcha de Calçados Ltda");
    EXPECT_EQ(q.FieldByName("CDEMPRESA").AsString(), "02");
    // Found through the declared field component, too.
    auto* field = owner_.findChild<db::TField*>(QStringLiteral("qryEmpresaNMEMPRESA"));
    ASSERT_NE(field, nullptr);
    // The component shows the row the cursor is on, so it must agree with the name just read
    // through FieldByName.
    EXPECT_EQ(field->AsString(), "Indústria Gaúcha de Calçados Ltda");
}

TEST_P(EngineTest, HostileParameterTextFindsNothingAndChangesNothing) {
    // Joined into the SQL, several of these would match all companies or change the table; bound
    // as a value, each is just a code that no company has. NULL and % check that a word is not
    // taken for a null, nor a sign for a wildcard.
    const char* hostile[] = {"' OR 1=1 --", "01' OR '1'='1", "'; DELETE FROM EMPRESA; --",
                             "01'); DROP TABLE EMPRESA; --", "NULL", "%"};
    sql::TADOIBQuery& q = CompanyQuery();
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        q.Close();
        q.ParamByName("P_CDEMPRESA").SetAsString(text);
        q.Open();
        EXPECT_TRUE(q.IsEmpty());
    }
    // Counted by a separate statement, so the answer does not rest on the query under test.
    EXPECT_EQ(CountRows("EMPRESA"), 3);
    EXPECT_EQ(Codes(q, "CDEMPRESA"), "");
    // Running the lookup again shows that the query still works after the odd values and that the
    // three companies are unchanged.
    q.Close();
    q.ParamByName("P_CDEMPRESA").SetAsString("");
    q.Open();
    EXPECT_EQ(Codes(q, "CDEMPRESA"), "01,02,10");
}

TEST_P(EngineTest, OpenOnAnOpenQueryKeepsItsRowsUntilClosed) {
    sql::TADOIBQuery& q = CompanyQuery();
    q.ParamByName("P_CDEMPRESA").SetAsString("01");
    q.Open();
    // A new parameter value does not touch the rows already read; it waits for the next Open after
    // a Close.
    q.ParamByName("P_CDEMPRESA").SetAsString("");
    q.Open();  // already open: no new run
    EXPECT_EQ(Codes(q, "CDEMPRESA"), "01");
    q.Close();
    // A closed query reports itself as empty and not as an error.
    EXPECT_TRUE(q.IsEmpty());
    q.Open();
    EXPECT_EQ(Codes(q, "CDEMPRESA"), "01,02,10");
    // The name is given in lower case on purpose: parameters are found whatever their case.
    EXPECT_EQ(q.ParamByName("p_cdempresa").AsString(), "");
}

TEST_P(EngineTest, QueryIsReadOnlyAndNamesItsMissingParameters) {
    sql::TADOIBQuery& q = CompanyQuery();
    q.ParamByName("P_CDEMPRESA").SetAsString("01");
    q.Open();
    // The refusal must also leave the row in place, which the count after it confirms.
    EXPECT_THROW(q.Delete(), rtl::EDatabaseError);
    EXPECT_EQ(q.RecordCount(), 1u);
    // An unknown name raises an error and does not create a parameter, so a typing mistake shows
    // up at once.
    EXPECT_THROW(q.ParamByName("P_OUTRO"), rtl::EDatabaseError);
}

TEST_P(EngineTest, FailedOpenLeavesTheQueryClosed) {
    sql::TADOIBQuery& q = CompanyQuery();
    q.SQL_IB = {"SELECT CDEMPRESA FROM TABELA_QUE_NAO_EXISTE"};
    // All three texts get the broken statement, so the test fails to open in the same way
    // whichever one the engine picks.
    q.SQL_ORACLE = q.SQL_MSSQL = q.SQL_IB;
    EXPECT_THROW(q.Open(), rtl::EDatabaseError);
    EXPECT_FALSE(q.Active());
}

// --- client query --------------------------------------------------------

TEST_P(EngineTest, ClientQueryListsEveryClientInCodeOrderWithRawNumbers) {
    sql::TADOIBQuery& q = ClientQuery();
    q.Open();
    // Codes are text: "10" sorts before "2".
    EXPECT_EQ(Codes(q, "CDCLIENTE"), "1,10,2");
    // Codes has just left the cursor past the end, so it is moved back before fields are read.
    q.First();
    EXPECT_EQ(q.FieldByName("IDTPIJURCLIE").AsString(), "F");
    // The document comes back as bare digits, as stored, without punctuation.
    EXPECT_EQ(q.FieldByName("NRINSJURCLIE").AsString(), "52998224725");
    EXPECT_TRUE(q.FieldByName("NMFANTCLIE").IsNull());
    EXPECT_EQ(q.FieldByName("NMRAZSOCCLIE").AsString(), "José da Conceição Araújo");
    q.Last();
    EXPECT_EQ(q.FieldByName("IDTPIJURCLIE").AsString(), "J");
    EXPECT_EQ(q.FieldByName("NRINSJURCLIE").AsString(), "11222333000181");
    EXPECT_EQ(q.FieldByName("NMFANTCLIE").AsString(), "Pão Quente");
}

// --- access --------------------------------------------------------------

TEST_P(EngineTest, OperatorCompanyAccess) {
    // The module is configured from the same settings and does not use the fixture's Db(), so it
    // sees the rows that are committed in the database.
    sql::TdtmDBGeral module;
    module.Configure(Settings());
    struct Case {
        const char* op;
        const char* company;
        bool allowed;
    };
    // Access needs an active operator and a row that ties operator to company. Each refused case
    // lacks just one thing where possible, so a failure points at the broken part of the rule. The
    // quoted text must count as the name of an operator who does not exist.
    const Case cases[] = {
        {"maria", "01", true},   {"maria", "10", true},  {"joao", "01", true},
        {"joao", "02", false},   // exists, not related
        {"joao", "99", false},   // no such company
        {"inativo", "01", false},  // blocked operator
        {"ninguem", "01", false},
        {"maria' OR '1'='1", "01", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + "/" + c.company);
        EXPECT_EQ(module.AcessoOperEmpresa(c.op, c.company), c.allowed);
    }
    module.CloseThreadConnection();
}

// The access version moves with every write that may change what the
// access rule gives (whoever writes), and with nothing else.
TEST_P(EngineTest, TheAccessVersionMovesWithEveryChangeOfAccess) {
    // Reads the number afresh on each call, so it can be compared before and after a write.
    auto version = [&] { return Db().Select("SELECT NRVERSAOACESSO FROM VERSAOACESSO", {}).Integer(0, 0); };
    struct Case {
        const char* write;
        bool moves;
    };
    // The cases run in order and build on one another: joao gains 02, has it changed to 10 and
    // loses it, then is blocked and unblocked. The next to last sets S where S already stands, so
    // it counts as no change. At the end joao has his fixture rows again.
    const Case cases[] = {
        {"INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES ('joao', '02')", true},
        {"UPDATE OPERADOREMPRESA SET CDEMPRESA = '10' WHERE CDOPERADOR = 'joao' AND CDEMPRESA = '02'", true},
        {"DELETE FROM OPERADOREMPRESA WHERE CDOPERADOR = 'joao' AND CDEMPRESA = '10'", true},
        {"UPDATE OPERADOR SET IDATIVOOPER = 'N' WHERE CDOPERADOR = 'joao'", true},
        {"UPDATE OPERADOR SET IDATIVOOPER = 'S' WHERE CDOPERADOR = 'joao'", true},
        {"UPDATE OPERADOR SET NMOPERADOR = NMOPERADOR WHERE CDOPERADOR = 'joao'", false},
        {"UPDATE OPERADOR SET IDATIVOOPER = 'S' WHERE CDOPERADOR = 'joao'", false},  // as it was
        {"UPDATE EMPRESA SET NMEMPRESA = NMEMPRESA", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        const std::int64_t before = version();
        Db().Execute(c.write, {});
        // A moving write need only raise the number; by how much is left open. The other writes
        // must leave it exactly as it was.
        if (c.moves)
            EXPECT_GT(version(), before);
        else
            EXPECT_EQ(version(), before);
    }
}

// --- values --------------------------------------------------------------

TEST_P(EngineTest, PaddedTextComesBackTrimmed) {
    // Firebird pads CHAR(n); SQLite keeps what was stored. Both must read unpadded.
    Db().Execute(GetParam() == "firebird"
                     ? "CREATE TABLE T_PADDED (CODIGO CHAR(10) CHARACTER SET UTF8, NOME CHAR(20) CHARACTER SET UTF8)"
                     : "CREATE TABLE T_PADDED (CODIGO CHAR(10), NOME CHAR(20))",
                 {});
    // The texts are shorter than their columns. "7" in CHAR(10) leaves room for 9 blanks, and
    // "Conceição", 9 characters in CHAR(20), for 11; none may come back.
    Db().Execute("INSERT INTO T_PADDED (CODIGO, NOME) VALUES (?, ?)", {Variant("7"), Variant("Conceição")});
    const db::RowTable rows = Db().Select("SELECT CODIGO, NOME FROM T_PADDED", {});
    // Dropped before the checks, because a failed ASSERT returns at once and would leave the table
    // in the shared database.
    Db().Execute("DROP TABLE T_PADDED", {});
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.AsString(0, 0), "7");
    EXPECT_EQ(rows.AsString(0, 1), "Conceição");
}

TEST_P(EngineTest, DatesRoundTripAndSelectAHalfOpenPeriod) {
    // The period tested runs from 18 December 00:00 up to, but not including, 19 December 00:00.
    // 09:30:15 and 23:59:59 fall inside it, and midnight of the 19th falls on the open end and
    // must be left out.
    const rtl::TDateTime morning = rtl::TDateTime::FromDateTime(2026, 12, 18, 9, 30, 15);
    const rtl::TDateTime lastMinute = rtl::TDateTime::FromDateTime(2026, 12, 18, 23, 59, 59);
    const rtl::TDateTime nextDay = rtl::TDateTime::FromDate(2026, 12, 19);
    // Numbers the rows 901 to 903, apart from the numbers other tests use, so the DELETE below can
    // name exactly these.
    int seq = 0;
    for (rtl::TDateTime when : {morning, lastMinute, nextDay}) {
        ++seq;
        Db().Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN,"
                     " CDOPERADOR, DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     {Variant("1"), Variant(std::to_string(900 + seq)), Variant("01"), Variant(when), Variant("maria"),
                      Variant("Teste de período"), Variant("0101"), Variant(std::to_string(900 + seq))});
    }
    const db::RowTable rows = Db().Select(
        "SELECT DTHISTRENEGOFIN FROM HISTRENEGOFIN WHERE CDEMPRESA = ? AND DTHISTRENEGOFIN >= ?"
        " AND DTHISTRENEGOFIN < ? ORDER BY DTHISTRENEGOFIN",
        {Variant("01"), Variant(rtl::TDateTime::FromDate(2026, 12, 18)), Variant(nextDay)});
    // Removed before the ASSERT, which would return early and leave the rows for later tests. The
    // SELECT above looks at all of company 01, so leftovers of that day would spoil it on another
    // run.
    Db().Execute("DELETE FROM HISTRENEGOFIN WHERE NRSEQHISTRENEGO IN (?, ?, ?)",
                 {Variant("901"), Variant("902"), Variant("903")});
    ASSERT_EQ(rows.RowCount(), 2u);
    EXPECT_EQ(rows.Fields()[0].type, db::FieldType::DateTime);
    // Compared for equality, so the seconds must survive the trip through the database.
    EXPECT_EQ(rows.DateTime(0, 0), morning);
    EXPECT_EQ(rows.DateTime(1, 0), lastMinute);
}

TEST_P(EngineTest, RowsHandedOverOneAtATimeAreTheSelectedOnes) {
    Db().Execute("CREATE TABLE T_STREAM (CODIGO VARCHAR(10), QUANDO TIMESTAMP, VALOR NUMERIC(15, 2), NOTA VARCHAR(20))",
                 {});
    const rtl::TDateTime when = rtl::TDateTime::FromDateTime(2026, 12, 18, 9, 30, 15);
    // The three rows cover trailing blanks, nulls in all columns but the code, and an empty note
    // beside a negative amount of less than one.
    for (const rtl::VariantArray& row : {rtl::VariantArray{Variant("1  "), Variant(when), Variant(12.5), Variant("Conceição")},
                                         rtl::VariantArray{Variant("2"), Variant(), Variant(), Variant()},
                                         rtl::VariantArray{Variant("3"), Variant(rtl::TDateTime::FromDate(2027, 1, 1)),
                                                           Variant(-0.25), Variant("")}})
        Db().Execute("INSERT INTO T_STREAM (CODIGO, QUANDO, VALOR, NOTA) VALUES (?, ?, ?, ?)", row);
    // Kept in one variable since the later parts need exactly the same text: the last one checks
    // that a statement cannot be run again while it is being read.
    const std::string sqlText = "SELECT CODIGO, QUANDO, VALOR, NOTA FROM T_STREAM WHERE CODIGO > ? ORDER BY CODIGO";
    // The empty text sorts before each of the codes, so the condition selects all three rows. The
    // table from Select is the yardstick for the rows handed over one by one.
    const db::RowTable table = Db().Select(sqlText, {Variant("")});
    std::size_t r = 0;
    Db().ForEachRow(sqlText, {Variant("")}, [&](const sql::ResultRow& row) {
        // Inside the lambda an ASSERT ends only this call, not the test. It keeps a surplus row
        // from reading beyond the table; the count after the loop catches the rest.
        ASSERT_LT(r, table.RowCount());
        EXPECT_EQ(row.Fields(), table.Fields());
        for (std::size_t c = 0; c < table.FieldCount(); ++c) EXPECT_EQ(row.IsNull(c), table.IsNull(r, c)) << r << "," << c;
        EXPECT_EQ(row.Text(0), table.Text(r, 0));
        EXPECT_EQ(row.DateTime(1), table.DateTime(r, 1));
        EXPECT_DOUBLE_EQ(row.Float(2), table.Float(r, 2));
        EXPECT_EQ(row.Text(3), table.Text(r, 3));
        const auto note = row.TextOrNull(3);
        // The optional must be empty exactly where the table says null. This holds for the empty
        // note too, however the engine reads it back.
        EXPECT_EQ(note.has_value(), !table.IsNull(r, 3));
        if (note) {
            EXPECT_EQ(*note, table.Text(r, 3));
        }
        ++r;
    });
    // Without this, a read that handed over no rows at all would pass, as the checks in the lambda
    // would never run.
    EXPECT_EQ(r, 3u);
    ASSERT_EQ(table.RowCount(), 3u);
    // The comparison so far shows only that both ways agree. These lines tie the result to what
    // was inserted: "1  " has lost its blanks, and the time and accents are intact.
    EXPECT_EQ(table.Text(0, 0), "1");
    EXPECT_EQ(table.DateTime(0, 1), when);
    EXPECT_EQ(table.Text(0, 3), "Conceição");

    // A reader that stops half way leaves the statement ready for the next run.
    std::size_t seen = 0;
    EXPECT_THROW(Db().ForEachRow(sqlText, {Variant("")},
                                 [&](const sql::ResultRow&) {
                                     // Thrown at the second of three rows, so the statement still
                                     // has a row to give when the reader leaves. The exception
                                     // must reach the caller.
                                     if (++seen == 2) throw std::runtime_error("parou");
                                 }),
                 std::runtime_error);
    seen = 0;
    // Same text with another parameter: above "2" there is only "3", so a leftover row or an old
    // parameter value would show at once.
    Db().ForEachRow(sqlText, {Variant("2")}, [&](const sql::ResultRow& row) {
        ++seen;
        EXPECT_EQ(row.Text(0), "3");
    });
    EXPECT_EQ(seen, 1u);

    // Inside a read the connection runs other statements, not the one being read.
    std::vector<std::string> codes;
    Db().ForEachRow(sqlText, {Variant("")}, [&](const sql::ResultRow& row) {
        const std::string code(row.Text(0));
        codes.push_back(code);
        // A different statement on the same connection must work in the middle of the read and see
        // all three rows.
        EXPECT_EQ(Db().Select("SELECT COUNT(*) FROM T_STREAM", {}).Integer(0, 0), 3);
        // More statements than the connection keeps prepared: the one being read stays.
        if (codes.size() == 1)
            for (int i = 0; i < 140; ++i)
                Db().Select("SELECT COUNT(*) FROM T_STREAM WHERE CODIGO <> '" + std::to_string(i) + "x'", {});
        // The text being read is refused, since running it again would reset the statement the
        // outer read still depends on.
        EXPECT_THROW(Db().Select(sqlText, {Variant("")}), rtl::EDatabaseError);
    });
    // All rows arrive once and in order, in spite of the refused runs and the 140 different
    // statements run at the first row.
    EXPECT_EQ(codes, (std::vector<std::string>{"1", "2", "3"}));
    Db().Execute("DROP TABLE T_STREAM", {});
}

TEST_P(EngineTest, ForeignKeysAreEnforced) {
    // maria exists and company 77 does not, so the refusal can only come from the key to the
    // company.
    EXPECT_THROW(Db().Execute("INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES (?, ?)",
                              {Variant("maria"), Variant("77")}),
                 rtl::EDatabaseError);
    // The five pairs of the fixture: the refused row was not kept. The count also fails when an
    // earlier test left a pair behind.
    EXPECT_EQ(CountRows("OPERADOREMPRESA"), 5);
}

}  // namespace dbtest

namespace dbtest {

// --- the generated schema ------------------------------------------------

db::FieldType ExpectedType(sql::schema::ColumnType type) {
    using T = sql::schema::ColumnType;
    // Maps a column type of the schema definition to the field type a SELECT must report. There is
    // no default, so a compiler can warn when a new column type is not handled.
    switch (type) {
    case T::Varchar: return db::FieldType::String;
    // Amounts are read as binary floating point, which is why the tests on totals round to whole
    // cents before comparing.
    case T::Numeric: return db::FieldType::Float;
    case T::Date:
    case T::Timestamp: return db::FieldType::DateTime;
    case T::Integer:
    case T::BigInt:
    case T::Identity: return db::FieldType::Integer;
    }
    return db::FieldType::String;
}

TEST_P(EngineTest, GeneratedSchemaHasEveryTableColumnAndIndexOfTheDefinition) {
    const auto& schema = dbschema::ReceivablesSchema();
    for (const auto& table : schema.tables) {
        std::string columns;
        for (const auto& c : table.columns) columns += (columns.empty() ? "" : ", ") + c.name;
        // The condition is false for any row, so nothing is fetched, but the result still
        // describes its fields. A column that is missing from the database makes the statement
        // itself fail.
        const db::RowTable rows = Db().Select("SELECT " + columns + " FROM " + table.name + " WHERE 1 = 0", {});
        ASSERT_EQ(rows.Fields().size(), table.columns.size()) << table.name;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const auto& want = table.columns[i];
            const auto& got = rows.Fields()[i];
            EXPECT_EQ(got.type, ExpectedType(want.type)) << table.name << "." << want.name;
            // Lengths are compared for text columns alone; the other types are checked by type
            // only.
            if (want.type == sql::schema::ColumnType::Varchar) {
                EXPECT_EQ(got.size, want.size) << table.name << "." << want.name;
            }
        }
    }
    const db::RowTable indexes = Db().Select(Db().DbDialect().IndexNamesSql(), {});
    std::set<std::string> names;
    for (std::size_t r = 0; r < indexes.RowCount(); ++r) names.insert(std::string(indexes.Text(r, 0)));
    for (const auto& index : schema.indexes) {
        // A dialect may leave out an index of the definition, so only those it says it creates are
        // looked for.
        if (Db().DbDialect().CreatesIndex(index)) {
            EXPECT_TRUE(names.count(index.name)) << index.name;
        }
    }
    for (const auto& view : schema.views)
        EXPECT_EQ(Db().Select("SELECT COUNT(*) FROM " + view.name, {}).RowCount(), 1u) << view.name;
    // The version stored in the database must be the one the program was built for, which is also
    // what RequireCurrentSchema accepts.
    EXPECT_EQ(Db().Select("SELECT NRVERSAO FROM VERSAOESQUEMA", {}).Integer(0, 0), dbschema::kSchemaVersion);
    EXPECT_NO_THROW(dbschema::RequireCurrentSchema(Db()));
}

TEST_P(EngineTest, GeneratedConstraintsDefaultsAndNumberingHold) {
    // Each statement breaks one rule and is otherwise filled in. The last gives CDFILIBOLREC
    // without the other column of that key, and a key given in part has to be refused.
    const struct {
        const char* what;
        const char* sql;
        std::vector<Variant> params;
    } refused[] = {
        {"check", "INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE) VALUES (?, ?, ?, ?)",
         {Variant("900"), Variant("X"), Variant("1"), Variant("Nome")}},
        {"primary key", "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, ?)", {Variant("01"), Variant("Outra")}},
        {"not null", "INSERT INTO EMPRESA (CDEMPRESA) VALUES (?)", {Variant("55")}},
        {"slip named by half its key",
         "INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC, "
         "DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC, CDFILIBOLREC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {Variant("0001"), Variant("99"), Variant("01"), Variant("01"), Variant("1"), Variant("01"),
          Variant(rtl::TDateTime::FromDate(2026, 1, 5)), Variant("x"), Variant(1.0), Variant("A"), Variant("0001")}},
    };
    for (const auto& c : refused)
        EXPECT_THROW(Db().Execute(c.sql, c.params), rtl::EDatabaseError) << c.what;
    // Neither the duplicate 01 nor the nameless 55 may have been stored.
    EXPECT_EQ(CountRows("EMPRESA"), 3);

    // Leaves out IDATIVOOPER, so the S read back has to come from the column's default.
    Db().Execute("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSHASHSENHA) VALUES (?, ?, ?)",
                 {Variant("novo"), Variant("Novo"), Variant("h")});
    EXPECT_EQ(Db().Select("SELECT IDATIVOOPER FROM OPERADOR WHERE CDOPERADOR = ?", {Variant("novo")}).AsString(0, 0),
              "S");
    // The audit key is numbered by the database.
    for (int i = 0; i < 2; ++i)
        Db().Execute("INSERT INTO AUDITEXCLUSAO (DTAUDITEXC, CDOPERADOR, NMTABELA, DSCHAVEAUDIT) VALUES (?, ?, ?, ?)",
                     {Variant(rtl::TDateTime::FromDate(2026, 1, 5)), Variant("maria"), Variant("T"), Variant("K")});
    const db::RowTable keys = Db().Select("SELECT NRSEQAUDITEXC FROM AUDITEXCLUSAO ORDER BY NRSEQAUDITEXC", {});
    // Expects the audit table to hold nothing but these two rows, so a test that writes to it must
    // empty it again, as this one does below.
    ASSERT_EQ(keys.RowCount(), 2u);
    // The numbers must rise, but gaps are allowed, as numbering by a database does not promise
    // neighbours.
    EXPECT_LT(keys.Integer(0, 0), keys.Integer(1, 0));
    Db().Execute("DELETE FROM AUDITEXCLUSAO", {});
    Db().Execute("DELETE FROM OPERADOR WHERE CDOPERADOR = ?", {Variant("novo")});
}

}  // namespace dbtest

namespace dbtest {
namespace {

using rtl::Variant;

// CLIENTE and HISTRENEGOFIN use the same names for these columns, so one list serves both. Its
// order fixes the "type|document|name" form of the helpers and the order of the values in the
// tests' inserts.
const char* const kClientColumns = "IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE";

// "type|document|name" of a client, or of the copies a history row holds.
std::string ClientOf(sql::Connection& db, const std::string& code) {
    const db::RowTable r =
        db.Select(std::string("SELECT ") + kClientColumns + " FROM CLIENTE WHERE CDCLIENTE = ?", {Variant(code)});
    // Returns a message in place of the data, so a comparison fails with a readable text and the
    // test goes on.
    if (r.RowCount() != 1) return "(no client " + code + ")";
    return r.AsString(0, 0) + "|" + r.AsString(0, 1) + "|" + r.AsString(0, 2);
}
// Looks a row up by its sequence number alone. A number used under two clients gives the message
// below, so the tests that call this use numbers that occur once.
std::string CopiesOf(sql::Connection& db, const std::string& seq) {
    const db::RowTable r = db.Select(std::string("SELECT ") + kClientColumns + ", CDCLIENTE FROM HISTRENEGOFIN"
                                     " WHERE NRSEQHISTRENEGO = ?", {Variant(seq)});
    if (r.RowCount() != 1) return "(no history row " + seq + ")";
    // Writes null as a word, so a copy that was never filled can be told from an empty text.
    auto text = [&](std::size_t c) { return r.IsNull(0, c) ? std::string("null") : r.AsString(0, c); };
    return text(0) + "|" + text(1) + "|" + text(2);
}
std::string ClientOfRow(sql::Connection& db, const std::string& seq) {
    const db::RowTable r = db.Select("SELECT CDCLIENTE FROM HISTRENEGOFIN WHERE NRSEQHISTRENEGO = ?", {Variant(seq)});
    // With no single row this gives an empty code, and ClientOf then answers that there is no such
    // client.
    return r.RowCount() == 1 ? r.AsString(0, 0) : "";
}

}  // namespace

// The history rows' copies of their client's type, document and name are
// the database's to keep: whatever a writer puts there, and whichever side
// changes, they equal the client's.
TEST_P(EngineTest, HistoryRowsCarryTheirClientsCurrentTypeDocumentAndName) {
    // Taken before the first change and compared further down with the text expected of the
    // fixture, so a client left altered by another test is noticed.
    const std::string original1 = ClientOf(Db(), "1");
    // The destructor runs on each way out, a failed ASSERT or an exception included. It removes
    // the four history rows and sets client 1's type, document and name back to the fixture's
    // values.
    struct Cleanup {
        sql::Connection& db;
        ~Cleanup() {
            try {
                db.Execute("DELETE FROM HISTRENEGOFIN WHERE NRSEQHISTRENEGO IN ('801', '802', '803', '804')", {});
                db.Execute("UPDATE CLIENTE SET IDTPIJURCLIE = 'F', NRINSJURCLIE = '52998224725',"
                           " NMRAZSOCCLIE = 'José da Conceição Araújo' WHERE CDCLIENTE = '1'", {});
            } catch (const std::exception& e) {
                // An exception must not leave a destructor, as that would end the program, so it
                // is recorded as a test failure.
                ADD_FAILURE() << e.what();
            }
        }
    } cleanup{Db()};
    const rtl::TDateTime day = rtl::TDateTime::FromDateTime(2026, 12, 18, 9, 0, 0);
    // With no copies given, the three columns are not named at all, so the database has to fill
    // them by itself. With copies given, they are written like any other value and the database
    // has to overrule them.
    auto insert = [&](const char* client, const char* seq, std::vector<Variant> copies) {
        std::string columns = "CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, DSHISTRENEGOFIN,"
                              " CDFILIALNF, NRLANCTONF";
        std::string marks = "?, ?, '01', ?, 'maria', 'Teste', '0101', ?";
        std::vector<Variant> values{Variant(client), Variant(seq), Variant(day), Variant(seq)};
        if (!copies.empty()) {
            columns += std::string(", ") + kClientColumns;
            marks += ", ?, ?, ?";
            values.insert(values.end(), copies.begin(), copies.end());
        }
        Db().Execute("INSERT INTO HISTRENEGOFIN (" + columns + ") VALUES (" + marks + ")", values);
    };
    insert("1", "801", {});
    insert("1", "802", {});
    insert("2", "803", {});
    // Copies given by the writer, wrong ones: the client's win.
    insert("10", "804", {Variant("J"), Variant("0"), Variant("Outro nome")});
    const std::vector<std::string> rows{"801", "802", "803", "804"};
    // Compares each row with its client as it is in the database now, not with a fixed text.
    for (const auto& seq : rows) EXPECT_EQ(CopiesOf(Db(), seq), ClientOf(Db(), ClientOfRow(Db(), seq))) << seq;
    EXPECT_EQ(CopiesOf(Db(), "804"), "F|11144477735|Sebastião Magalhães");

    const std::string jose = "F|52998224725|José da Conceição Araújo", padaria = "J|11222333000181|Panificadora São João Ltda",
                      tiao = "F|11144477735|Sebastião Magalhães";
    const std::string filho = "F|52998224725|José Araújo Filho", filhoCpf = "F|39053344705|José Araújo Filho",
                      filhoCnpj = "J|11444777000161|José Araújo Filho";
    struct Change {
        const char* what;
        const char* sql;
        std::vector<Variant> params;
        std::vector<std::string> after;  // copies of rows 801..804
    };
    // The changes add up, and each expected list starts from the state the previous one left. Once
    // row 802 has been given to client 10 it keeps that client's data in all later lists, while
    // 801 goes on following client 1.
    const Change changes[] = {
        {"client's name", "UPDATE CLIENTE SET NMRAZSOCCLIE = ? WHERE CDCLIENTE = '1'", {Variant("José Araújo Filho")},
         {filho, filho, padaria, tiao}},
        {"client's document", "UPDATE CLIENTE SET NRINSJURCLIE = ? WHERE CDCLIENTE = '1'", {Variant("39053344705")},
         {filhoCpf, filhoCpf, padaria, tiao}},
        {"client's type and document", "UPDATE CLIENTE SET IDTPIJURCLIE = 'J', NRINSJURCLIE = ? WHERE CDCLIENTE = '1'",
         {Variant("11444777000161")}, {filhoCnpj, filhoCnpj, padaria, tiao}},
        {"client set to what it was", "UPDATE CLIENTE SET NMRAZSOCCLIE = NMRAZSOCCLIE WHERE CDCLIENTE = '1'", {},
         {filhoCnpj, filhoCnpj, padaria, tiao}},
        {"client's trade name only", "UPDATE CLIENTE SET NMFANTCLIE = ? WHERE CDCLIENTE = '1'", {Variant("Zé")},
         {filhoCnpj, filhoCnpj, padaria, tiao}},
        {"a row given another client", "UPDATE HISTRENEGOFIN SET CDCLIENTE = '10' WHERE NRSEQHISTRENEGO = '802'", {},
         {filhoCnpj, tiao, padaria, tiao}},
        {"a row's copies written over by hand",
         "UPDATE HISTRENEGOFIN SET NMRAZSOCCLIE = ?, IDTPIJURCLIE = 'F' WHERE NRSEQHISTRENEGO = '803'",
         {Variant("Nome errado")}, {filhoCnpj, tiao, padaria, tiao}},
        {"a row's description only", "UPDATE HISTRENEGOFIN SET DSHISTRENEGOFIN = ? WHERE NRSEQHISTRENEGO = '801'",
         {Variant("Outra")}, {filhoCnpj, tiao, padaria, tiao}},
    };
    EXPECT_EQ(original1, jose);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Db().Execute(c.sql, c.params);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Two checks per row: the first against the text written in the table, the second
            // against the client itself. The first notices a client that did not change when it
            // should have, which the second alone would miss.
            EXPECT_EQ(CopiesOf(Db(), rows[i]), c.after[i]) << rows[i];
            EXPECT_EQ(CopiesOf(Db(), rows[i]), ClientOf(Db(), ClientOfRow(Db(), rows[i]))) << rows[i];
        }
    }
}

// A history row's totals of its accounts are the database's to keep: the
// generated ones follow every write of its entry's accounts, the replaced
// ones every link to an account, and a writer's own figures give way.
TEST_P(EngineTest, HistoryRowsCarryTheTotalsOfTheirAccounts) {
    // Undoes the rows on each way out. Links go first, then accounts, then the history row, so no
    // link is left naming a row that is gone.
    struct Cleanup {
        sql::Connection& db;
        ~Cleanup() {
            try {
                db.Execute("DELETE FROM HISTRENEGOCONTA WHERE NRSEQHISTRENEGO = '811'", {});
                db.Execute("DELETE FROM CONTAREC WHERE NRLANCTONF = '811'", {});
                db.Execute("DELETE FROM HISTRENEGOFIN WHERE NRSEQHISTRENEGO = '811'", {});
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    } cleanup{Db()};
    const Variant day(rtl::TDateTime::FromDate(2026, 12, 18));
    // Entry 811 is used under two branches: 0199 for the accounts the history row generated, 0198
    // for those it replaced. The sequence also serves as the instalment number.
    auto account = [&](const char* branch, const char* seq, double amount) {
        Db().Execute("INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC,"
                     " DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC) VALUES (?, '811', ?, '01', '1', ?, ?, 'Teste', ?,"
                     " 'A')",
                     {Variant(branch), Variant(seq), Variant(seq), day, Variant(amount)});
    };
    // Ties an account of branch 0198 to the history row, which makes its amount count as replaced.
    auto link = [&](const char* seq) {
        Db().Execute("INSERT INTO HISTRENEGOCONTA (CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF, NRSEQVENREC)"
                     " VALUES ('1', '811', '0198', '811', ?)",
                     {Variant(seq)});
    };
    auto totals = [&] {
        const db::RowTable r =
            Db().Select("SELECT VRSUBSTITUIDO, VRGERADO FROM HISTRENEGOFIN WHERE NRSEQHISTRENEGO = '811'", {});
        if (r.RowCount() != 1) return std::string("(no history row 811)");
        // Gives "replaced|generated" in whole cents. An amount such as 100.10 has no exact binary
        // form, so the product is rounded and not cut off, which could lose a cent.
        return std::to_string(std::llround(r.Float(0, 0) * 100)) + "|" + std::to_string(std::llround(r.Float(0, 1) * 100));
    };
    // Accounts written before the row count from its first write, whatever the writer puts there.
    account("0199", "01", 100.10);
    account("0198", "01", 10.01);
    account("0198", "02", 20.02);
    Db().Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
                 " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF, VRSUBSTITUIDO, VRGERADO)"
                 " VALUES ('1', '811', '01', ?, 'maria', 'Teste', '0199', '811', 7, 7)",
                 {day});
    // The writer gave 7 for both totals. No account is linked yet, so replaced is 0, and the one
    // account under 0199 gives 100.10, or 10010 cents; the accounts under 0198 do not count.
    EXPECT_EQ(totals(), "0|10010");
    struct Step {
        const char* what;
        // A function and not a text, because one step needs a parameter for its amount and another
        // makes two writes.
        std::function<void()> write;
        const char* after;  // replaced|generated, in cents
    };
    // The pointer is captured by value, since the parameter it comes from is gone when the
    // returned function runs.
    auto sql = [&](const char* text) { return [&, text] { Db().Execute(text, {}); }; };
    // Each step starts from the totals of the one before. Generated goes 100.10 + 200.20 = 300.30,
    // then 100.10 + 50.05 = 150.15, then 50.05 once the first account is removed. Replaced goes
    // 10.01 + 20.02 = 30.03, then 10.01. In the last step the row takes the entry of branch 0198,
    // so generated becomes 30.03 while the link still gives 10.01.
    const Step steps[] = {
        {"a generated account added", [&] { account("0199", "02", 200.20); }, "0|30030"},
        {"a generated amount changed",
         sql("UPDATE CONTAREC SET VRATUAREC = 50.05 WHERE CDFILIALNF = '0199' AND NRSEQVENREC = '02'"), "0|15015"},
        {"a generated account's status only",
         sql("UPDATE CONTAREC SET IDSTATREC = 'B' WHERE CDFILIALNF = '0199' AND NRSEQVENREC = '02'"), "0|15015"},
        {"a generated account removed", sql("DELETE FROM CONTAREC WHERE CDFILIALNF = '0199' AND NRSEQVENREC = '01'"),
         "0|5005"},
        {"replaced accounts linked", [&] { link("01"), link("02"); }, "3003|5005"},
        {"a link removed", sql("DELETE FROM HISTRENEGOCONTA WHERE NRSEQHISTRENEGO = '811' AND NRSEQVENREC = '02'"),
         "1001|5005"},
        {"totals written over by hand",
         sql("UPDATE HISTRENEGOFIN SET VRSUBSTITUIDO = 1, VRGERADO = 2 WHERE NRSEQHISTRENEGO = '811'"), "1001|5005"},
        {"the row given another entry", sql("UPDATE HISTRENEGOFIN SET CDFILIALNF = '0198' WHERE NRSEQHISTRENEGO = '811'"),
         "1001|3003"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        EXPECT_EQ(totals(), step.after);
    }
}

namespace {

// The names of the triggers a database holds, in order.
std::string TriggerNames(sql::Connection& db) {
    // Firebird lists its own triggers in the same table, so those with a system flag are left out.
    // It also pads names with blanks, hence the TRIM. Both queries sort, so two databases can be
    // compared as plain text.
    const char* sqlText = db.GetEngine() == sql::Engine::Firebird
                              ? "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
                                " ORDER BY 1"
                              : "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name";
    const db::RowTable r = db.Select(sqlText, {});
    std::string names;
    for (std::size_t i = 0; i < r.RowCount(); ++i) names += r.AsString(i, 0) + ",";
    return names;
}

}  // namespace

// A database made by version 2 of the schema, or by a later one, is brought
// to this one with every row kept and the new columns filled, also when an
// earlier upgrade stopped half way; the database then behaves like a new
// one, its triggers included.
TEST_P(EngineTest, UpgradeFromVersion2KeepsEveryRowAndFillsTheCopies) {
    struct Case {
        const char* name;
        int from;
        std::vector<std::string> doneBefore;  // as if an upgrade had stopped there
    };
    // The starting points are version 2 and several later ones, with two upgrades that broke off
    // after their first statement. In those two the stored version is still the old one, so the
    // upgrade must find out for itself what is already there.
    const Case cases[] = {
        {"upgrade-v2", 2, {}},
        {"upgrade-stopped", 2, {"ALTER TABLE HISTRENEGOFIN ADD IDTPIJURCLIE VARCHAR(1)"}},
        {"upgrade-v4", 4, {}},
        {"upgrade-v5", 5, {}},
        {"upgrade-v6", 6, {}},
        {"upgrade-v7", 7, {}},
        // Firebird commits each statement: the table made, not yet its row.
        {"upgrade-v7-stopped", 7, {"CREATE TABLE VERSAOACESSO (NRVERSAOACESSO INTEGER NOT NULL PRIMARY KEY)"}},
    };
    // The shared database has the current schema, so its triggers are the measure for the upgraded
    // ones.
    const std::string newTriggers = TriggerNames(Db());
    // Two empty lists would compare as equal, so this makes sure that the list really holds
    // triggers.
    ASSERT_NE(newTriggers.find("TR_OPEREMP_ACESSO_INS"), std::string::npos) << newTriggers;
    // Names only columns that version 2 already has, so the same statement runs before and after
    // the upgrade and the two results can be compared as text.
    const char* const kOldRows =
        "SELECT CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR, DSHISTRENEGOFIN, CDFILIALNF,"
        " NRLANCTONF FROM HISTRENEGOFIN ORDER BY CDCLIENTE, NRSEQHISTRENEGO";
    // Each row becomes one line with its fields parted by a bar, so counting the line breaks
    // counts the rows.
    auto text = [](const db::RowTable& t) {
        std::string all;
        for (std::size_t r = 0; r < t.RowCount(); ++r)
            for (std::size_t c = 0; c < t.FieldCount(); ++c) all += t.AsString(r, c) + (c + 1 < t.FieldCount() ? "|" : "\n");
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sql::ConnectionSettings settings = NewEmptyDatabase(c.name);
        MakeVersion2Database(settings);
        // Later versions are reached by upgrading the version 2 database to the definition as it
        // stood then. Rows written under version 2 thus pass through the versions between.
        if (c.from > 2) seed::UpgradeDatabase(settings, seed::AsOfVersion(dbschema::ReceivablesSchema(), c.from));
        std::string oldRows;
        {
            // The connection lives in a block of its own, so it is closed before the upgrade opens
            // the database.
            sql::Connection db(settings, QStringLiteral("before-upgrade"));
            for (const auto& statement : c.doneBefore) db.Execute(statement, {});
            oldRows = text(db.Select(kOldRows, {}));
            try {
                dbschema::RequireCurrentSchema(db);
                // Reached only if no exception came; the program must refuse to work on an older
                // schema. The message has to name both the version found and the command that
                // brings it up to date.
                ADD_FAILURE() << "an older database was accepted";
            } catch (const rtl::EDatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("versão " + std::to_string(c.from) + " do esquema"), std::string::npos)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find("rec-seed --upgrade"), std::string::npos) << e.what();
            }
        }
        // The three history rows of MakeVersion2Database. Checked here so that the comparison
        // after the upgrade is not one of two empty texts.
        ASSERT_EQ(std::count(oldRows.begin(), oldRows.end(), '\n'), 3) << oldRows;

        const seed::UpgradeResult done = seed::UpgradeDatabase(settings);
        EXPECT_EQ(done.from, c.from);
        EXPECT_EQ(done.to, dbschema::kSchemaVersion);
        {
            sql::Connection db(settings, QStringLiteral("after-upgrade"));
            EXPECT_NO_THROW(dbschema::RequireCurrentSchema(db));
            EXPECT_EQ(text(db.Select(kOldRows, {})), oldRows);
            EXPECT_EQ(db.Select("SELECT COUNT(*) FROM CLIENTE", {}).Integer(0, 0), 2);
            // Sequence 2 exists for client 1 alone, so CopiesOf can be used here; sequence 1
            // belongs to two clients, and the loop below therefore looks rows up by both parts of
            // the key.
            EXPECT_EQ(CopiesOf(db, "2"), "F|52998224725|José da Conceição Araújo");
            const db::RowTable all = db.Select(std::string("SELECT NRSEQHISTRENEGO, CDCLIENTE FROM HISTRENEGOFIN"), {});
            for (std::size_t r = 0; r < all.RowCount(); ++r) {
                const db::RowTable one = db.Select(std::string("SELECT ") + kClientColumns +
                                                       " FROM HISTRENEGOFIN WHERE CDCLIENTE = ? AND NRSEQHISTRENEGO = ?",
                                                   {Variant(all.AsString(r, 1)), Variant(all.AsString(r, 0))});
                EXPECT_EQ(one.AsString(0, 0) + "|" + one.AsString(0, 1) + "|" + one.AsString(0, 2),
                          ClientOf(db, all.AsString(r, 1)));
            }
            // The totals are filled: each row's amounts are its accounts'.
            const db::RowTable sums = db.Select(
                "SELECT H.VRGERADO, (SELECT COALESCE(SUM(A.VRATUAREC), 0) FROM CONTAREC A WHERE A.CDFILIALNF = H.CDFILIALNF"
                " AND A.NRLANCTONF = H.NRLANCTONF), H.VRSUBSTITUIDO, (SELECT COALESCE(SUM(A.VRATUAREC), 0) FROM"
                " HISTRENEGOCONTA L JOIN CONTAREC A ON A.CDFILIALNF = L.CDFILIALNF AND A.NRLANCTONF = L.NRLANCTONF AND"
                " A.NRSEQVENREC = L.NRSEQVENREC WHERE L.CDCLIENTE = H.CDCLIENTE AND L.NRSEQHISTRENEGO = H.NRSEQHISTRENEGO)"
                " FROM HISTRENEGOFIN H",
                {});
            // Zero would equal zero in the checks below even if nothing had been filled, so the
            // totals are added up as well: 123.45 generated and 50.50 replaced must show up in
            // them.
            double filled = 0;
            for (std::size_t r = 0; r < sums.RowCount(); ++r) {
                EXPECT_EQ(std::llround(sums.Float(r, 0) * 100), std::llround(sums.Float(r, 1) * 100)) << r;
                EXPECT_EQ(std::llround(sums.Float(r, 2) * 100), std::llround(sums.Float(r, 3) * 100)) << r;
                filled += sums.Float(r, 0) + sums.Float(r, 2);
            }
            EXPECT_GT(filled, 0) << "the old database's rows have accounts";
            // Every column and index of the definition, as on a new database.
            const auto& schema = dbschema::ReceivablesSchema();
            for (const auto& table : schema.tables) {
                std::string columns;
                for (const auto& col : table.columns) columns += (columns.empty() ? "" : ", ") + col.name;
                // No rows are needed: a column or table missing after the upgrade makes the
                // statement fail.
                EXPECT_NO_THROW(db.Select("SELECT " + columns + " FROM " + table.name + " WHERE 1 = 0", {})) << table.name;
            }
            const db::RowTable indexes = db.Select(db.DbDialect().IndexNamesSql(), {});
            std::set<std::string> names;
            for (std::size_t r = 0; r < indexes.RowCount(); ++r) names.insert(std::string(indexes.Text(r, 0)));
            for (const auto& index : schema.indexes) {
                if (db.DbDialect().CreatesIndex(index)) {
                    EXPECT_TRUE(names.count(index.name)) << index.name;
                }
            }
            EXPECT_EQ(TriggerNames(db), newTriggers);
            // The access version has its one row and moves with the access.
            auto accessVersion = [&] {
                const db::RowTable v = db.Select("SELECT NRVERSAOACESSO FROM VERSAOACESSO", {});
                // Returns -1 unless there is exactly one row, which the check below reports as a
                // missing or doubled row.
                return v.RowCount() == 1 ? v.Integer(0, 0) : std::int64_t(-1);
            };
            const std::int64_t before = accessVersion();
            EXPECT_GE(before, 0) << "VERSAOACESSO has no single row";
            // The old database has maria and company 01 but no pair of them, so this is a real
            // change of access and must raise the number.
            db.Execute("INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES ('maria', '01')", {});
            EXPECT_GT(accessVersion(), before);
            // The copies are kept from now on.
            db.Execute("UPDATE CLIENTE SET NMRAZSOCCLIE = 'Padaria São João' WHERE CDCLIENTE = '2'", {});
            // Names no copies, so the new row shows whether an insert fills them in the upgraded
            // database. Row 2/1, there since before, shows whether a change of the client's name
            // reaches existing rows.
            db.Execute("INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
                       " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF) VALUES ('2', '9', '01', ?, 'maria', 'Nova', '0101', '29')",
                       {Variant(rtl::TDateTime::FromDate(2026, 12, 19))});
            const db::RowTable client2 = db.Select("SELECT NMRAZSOCCLIE FROM HISTRENEGOFIN WHERE CDCLIENTE = '2'"
                                                   " ORDER BY NRSEQHISTRENEGO", {});
            ASSERT_EQ(client2.RowCount(), 2u);
            EXPECT_EQ(client2.AsString(0, 0), "Padaria São João");
            EXPECT_EQ(client2.AsString(1, 0), "Padaria São João");
        }
        // Run again: nothing left to do.
        const seed::UpgradeResult again = seed::UpgradeDatabase(settings);
        // Both numbers are the current version, which means that the second run found no step to
        // take.
        EXPECT_EQ(again.from, dbschema::kSchemaVersion);
        EXPECT_EQ(again.to, dbschema::kSchemaVersion);
    }
}

// Upgrades that add tables: several blocks of one step made together, each
// table with its index, foreign key and rights (a block before the one that
// makes a table must not grant on it), the version moved once; a step that
// stopped after making a table (Firebird commits each statement) makes only
// what is missing when run again.
TEST_P(EngineTest, UpgradeBlocksOfOneStepAddTablesWithTheirIndexesAndRights) {
    using namespace sql::schema;
    // A small schema made for this test, so it can combine upgrade steps freely and does not
    // change when the real definition does.
    Definition schema;
    schema.tables = {
        Table{.name = "CONTA",
              .columns = {Column{"CDCONTA", ColumnType::Varchar, 4}, Column{"DSOBS", ColumnType::Varchar, 20, 0, false}},
              .primaryKeyName = "PK_CONTA",
              .primaryKey = {"CDCONTA"}},
        Table{.name = "VERSAOESQUEMA",
              .columns = {Column{"NRVERSAO", ColumnType::Integer}},
              .primaryKeyName = "PK_VERSAOESQUEMA",
              .primaryKey = {"NRVERSAO"}},
        Table{.name = "NOTA",
              .columns = {Column{"CDCONTA", ColumnType::Varchar, 4}, Column{"NRNOTA", ColumnType::Integer}},
              .primaryKeyName = "PK_NOTA",
              .primaryKey = {"CDCONTA", "NRNOTA"},
              .foreignKeys = {ForeignKey{"FK_NOTA_CONTA", {"CDCONTA"}, "CONTA", {"CDCONTA"}}}},
        Table{.name = "MARCA",
              .columns = {Column{"CDMARCA", ColumnType::Varchar, 4}},
              .primaryKeyName = "PK_MARCA",
              .primaryKey = {"CDMARCA"}}};
    schema.indexes = {{.name = "IX_NOTA_NUMERO", .table = "NOTA", .columns = {"NRNOTA"}}};
    schema.roles = {{"REC_LEITOR"}};
    // Each of the three tables has a grant of its own, including the two that version 1 does not
    // have yet.
    schema.grants = {{"SELECT", "CONTA", "REC_LEITOR"}, {"SELECT", "NOTA", "REC_LEITOR"}, {"SELECT", "MARCA", "REC_LEITOR"}};
    schema.version = 2;
    // Three blocks all start from version 1 and together lead to version 2: one adds a column, the
    // other two a table each. A grant on MARCA made while the second block runs would fail, as
    // that table comes with the third.
    schema.upgrades = {{.fromVersion = 1, .table = "CONTA", .addedColumns = {"DSOBS"}},
                       {.fromVersion = 1, .addedTables = {"NOTA"}},
                       {.fromVersion = 1, .addedTables = {"MARCA"}}};
    // Works backwards from the definition: the added tables go, and with them their index and
    // grants. What is left describes the database the upgrade starts from.
    const Definition first = seed::AsOfVersion(schema, 1);
    EXPECT_EQ(first.FindTable("NOTA"), nullptr);
    EXPECT_EQ(first.FindTable("MARCA"), nullptr);
    EXPECT_EQ(first.FindIndex("IX_NOTA_NUMERO"), nullptr);
    ASSERT_EQ(first.grants.size(), 1u) << "only the table version 1 has";

    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped after making a table" : "from version 1");
        const sql::ConnectionSettings settings = NewEmptyDatabase(stopped ? "upgrade-tables-stopped" : "upgrade-tables");
        {
            sql::Connection db(settings, QStringLiteral("upgrade-tables-1"));
            db.DbDialect().RunSchemaChange(db, db.DbDialect().SchemaStatements(first));
            db.Execute("INSERT INTO VERSAOESQUEMA (NRVERSAO) VALUES (1)", {});
            db.Execute("INSERT INTO CONTA (CDCONTA) VALUES ('0001')", {});
            // Leaves the database as a broken-off step would: NOTA is there without its separate
            // index and rights, and the stored version is still 1. Running CREATE TABLE for it
            // again would fail.
            if (stopped) db.Execute(db.DbDialect().CreateTableSql(*schema.FindTable("NOTA")), {});
        }
        const seed::UpgradeResult done = seed::UpgradeDatabase(settings, schema);
        EXPECT_EQ(done.from, 1);
        EXPECT_EQ(done.to, 2);
        sql::Connection db(settings, QStringLiteral("upgrade-tables-2"));
        // The one row must be updated once for all three blocks, not once per block and not joined
        // by a second row.
        EXPECT_EQ(db.Select("SELECT COUNT(*) FROM VERSAOESQUEMA", {}).Integer(0, 0), 1) << "the version moved once";
        EXPECT_EQ(db.Select("SELECT MAX(NRVERSAO) FROM VERSAOESQUEMA", {}).Integer(0, 0), 2);
        // The account from before the upgrade is still there, and the new column is null in it.
        EXPECT_EQ(db.Select("SELECT COUNT(*) FROM CONTA WHERE CDCONTA = '0001' AND DSOBS IS NULL", {}).Integer(0, 0), 1);
        EXPECT_EQ(db.Execute("INSERT INTO NOTA (CDCONTA, NRNOTA) VALUES ('0001', 1)", {}), 1);
        // Account 9999 does not exist, so the refusal shows that NOTA has its foreign key, also
        // when the table was made before the upgrade ran.
        EXPECT_THROW(db.Execute("INSERT INTO NOTA (CDCONTA, NRNOTA) VALUES ('9999', 1)", {}), rtl::EDatabaseError)
            << "the foreign key";
        EXPECT_EQ(db.Execute("INSERT INTO MARCA (CDMARCA) VALUES ('M1')", {}), 1);
        const db::RowTable indexes = db.Select(db.DbDialect().IndexNamesSql(), {});
        std::set<std::string> names;
        for (std::size_t r = 0; r < indexes.RowCount(); ++r) names.insert(std::string(indexes.Text(r, 0)));
        EXPECT_TRUE(names.count("IX_NOTA_NUMERO"));
        // The privileges are read from Firebird's own system tables, so a file database is left
        // out of this part.
        if (!db.DbDialect().IsFileDatabase()) {
            const db::RowTable granted = db.Select("SELECT DISTINCT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES"
                                                   " WHERE RDB$USER = 'REC_LEITOR' ORDER BY 1", {});
            std::string tables;
            for (std::size_t r = 0; r < granted.RowCount(); ++r) tables += std::string(granted.Text(r, 0)) + " ";
            // Sorted by name with a blank after each. All three tables must be there, NOTA too
            // when it was made before the upgrade and still lacked its grant.
            EXPECT_EQ(tables, "CONTA MARCA NOTA ");
        }
        // The second run starts at version 2, so the first one has stored the version it reached.
        EXPECT_EQ(seed::UpgradeDatabase(settings, schema).from, 2) << "nothing left to do";
    }
}

}  // namespace dbtest
