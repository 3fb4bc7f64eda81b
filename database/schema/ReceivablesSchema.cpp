#include "ReceivablesSchema.h"

#include <stdexcept>
#include <string>

namespace dbschema {
namespace {

using sql::schema::Column;
using sql::schema::ColumnType;
using sql::schema::Definition;
using sql::schema::ForeignKey;
using sql::schema::Table;

Column Text(const char* name, int size, bool notNull = true, const char* defaultValue = "") {
    return Column{name, ColumnType::Varchar, size, 0, notNull, defaultValue};
}
Column Money(const char* name) { return Column{name, ColumnType::Numeric, 15, 2, true, ""}; }
Column Day(const char* name) { return Column{name, ColumnType::Date, 0, 0, true, ""}; }
Column Moment(const char* name) { return Column{name, ColumnType::Timestamp, 0, 0, true, ""}; }
Column Number(const char* name) { return Column{name, ColumnType::Integer, 0, 0, true, ""}; }
Column Identity(const char* name) { return Column{name, ColumnType::Identity, 0, 0, true, ""}; }

Table& TableNamed(Definition& d, const std::string& name) {
    for (Table& t : d.tables)
        if (t.name == name) return t;
    throw std::logic_error("tabela ausente da definição: " + name);
}

// Version 5, logins and idempotency. Device tokens: a desktop that has
// logged in as an operator presents its token at the next login and is
// throttled by its own failures only; only the token's hash is kept. And
// the digest of the request an idempotency key was first recorded for, so a
// key sent again with another request is refused.
void AddLoginDevicesAndRequestDigests(Definition& d) {
    d.tables.push_back(Table{.name = "DISPOSITIVOOPER",
                             .columns = {Text("DSHASHDISPOSITIVO", 64), Text("CDOPERADOR", 20), Moment("DTEXPIRA"),
                                         Moment("DTULTIMOUSO")},
                             .primaryKeyName = "PK_DISPOSITIVOOPER",
                             .primaryKey = {"DSHASHDISPOSITIVO"},
                             .foreignKeys = {ForeignKey{"FK_DISPOSITIVO_OPERADOR", {"CDOPERADOR"}, "OPERADOR",
                                                        {"CDOPERADOR"}, true}}});
    // Null in rows recorded before this version: those keys are not bound.
    TableNamed(d, "CHAMADAIDEMP").columns.push_back(Text("DSHASHPEDIDO", 64, false));
    d.indexes.push_back({.name = "IX_DISPOSITIVO_OPERADOR", .table = "DISPOSITIVOOPER", .columns = {"CDOPERADOR"},
                         .forForeignKey = true});
    d.indexes.push_back({.name = "IX_DISPOSITIVO_EXPIRA", .table = "DISPOSITIVOOPER", .columns = {"DTEXPIRA"}});
    d.grants.push_back({"SELECT, INSERT, UPDATE, DELETE", "DISPOSITIVOOPER", "REC_SERVIDOR"});
    d.upgrades.push_back({.fromVersion = 4,
                          .table = "CHAMADAIDEMP",
                          .addedColumns = {"DSHASHPEDIDO"},
                          .addedTables = {"DISPOSITIVOOPER"}});
}

Definition Make() {
    Definition d;
    d.tables = {
        Table{.name = "EMPRESA",
              .columns = {Text("CDEMPRESA", 2), Text("NMEMPRESA", 40)},
              .primaryKeyName = "PK_EMPRESA",
              .primaryKey = {"CDEMPRESA"}},
        Table{.name = "CLIENTE",
              .columns = {Text("CDCLIENTE", 21), Text("IDTPIJURCLIE", 1), Text("NRINSJURCLIE", 20),
                          Text("NMFANTCLIE", 50, false), Text("NMRAZSOCCLIE", 50)},
              .primaryKeyName = "PK_CLIENTE",
              .primaryKey = {"CDCLIENTE"},
              .checks = {{"CK_CLIENTE_TPIJUR", "IDTPIJURCLIE IN ('F', 'J')"}}},
        Table{.name = "OPERADOR",
              .columns = {Text("CDOPERADOR", 20), Text("NMOPERADOR", 40), Text("DSHASHSENHA", 128),
                          Text("IDATIVOOPER", 1, true, "'S'")},
              .primaryKeyName = "PK_OPERADOR",
              .primaryKey = {"CDOPERADOR"},
              .checks = {{"CK_OPERADOR_ATIVO", "IDATIVOOPER IN ('S', 'N')"}}},
        Table{.name = "OPERADOREMPRESA",
              .columns = {Text("CDOPERADOR", 20), Text("CDEMPRESA", 2)},
              .primaryKeyName = "PK_OPERADOREMPRESA",
              .primaryKey = {"CDOPERADOR", "CDEMPRESA"},
              .foreignKeys = {ForeignKey{"FK_OPEREMP_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}},
                              ForeignKey{"FK_OPEREMP_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}}}},
        Table{.name = "BOLETOREC",
              .columns = {Text("CDFILIBOLREC", 4), Text("NRLANBOLREC", 10), Text("IDBOLREAL", 1), Day("DTEMISBOL"),
                          Money("VRBOLETO")},
              .primaryKeyName = "PK_BOLETOREC",
              .primaryKey = {"CDFILIBOLREC", "NRLANBOLREC"},
              .checks = {{"CK_BOLETOREC_REAL", "IDBOLREAL IN ('S', 'N')"}}},
        Table{.name = "CONTAREC",
              .columns = {Text("CDFILIALNF", 4), Text("NRLANCTONF", 10), Text("NRSEQVENREC", 2), Text("CDEMPRESA", 2),
                          Text("CDCLIENTE", 21), Text("NRPARCELAREC", 2), Day("DTATUAVENREC"),
                          Text("DSCONTAREC", 200), Money("VRATUAREC"), Text("IDSTATREC", 1),
                          Text("CDFILIBOLREC", 4, false), Text("NRLANBOLREC", 10, false)},
              .primaryKeyName = "PK_CONTAREC",
              .primaryKey = {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
              .foreignKeys = {ForeignKey{"FK_CONTAREC_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}},
                              ForeignKey{"FK_CONTAREC_CLIENTE", {"CDCLIENTE"}, "CLIENTE", {"CDCLIENTE"}},
                              ForeignKey{"FK_CONTAREC_BOLETO", {"CDFILIBOLREC", "NRLANBOLREC"}, "BOLETOREC",
                                         {"CDFILIBOLREC", "NRLANBOLREC"}}},
              .checks = {{"CK_CONTAREC_STAT", "IDSTATREC IN ('A', 'B', 'R')"},
                         // A slip is named by both of its key columns or by none.
                         {"CK_CONTAREC_BOLETO", "(CDFILIBOLREC IS NULL AND NRLANBOLREC IS NULL) "
                                                "OR (CDFILIBOLREC IS NOT NULL AND NRLANBOLREC IS NOT NULL)"}}},
        Table{.name = "HISTRENEGOFIN",
              .columns = {Text("CDCLIENTE", 21), Text("NRSEQHISTRENEGO", 10), Text("CDEMPRESA", 2),
                          Moment("DTHISTRENEGOFIN"), Text("CDOPERADOR", 20), Text("DSHISTRENEGOFIN", 200),
                          Text("CDFILIALNF", 4), Text("NRLANCTONF", 10),
                          // The client's, kept by the database (copies below).
                          Text("IDTPIJURCLIE", 1, false), Text("NRINSJURCLIE", 20, false),
                          Text("NMRAZSOCCLIE", 50, false)},
              .primaryKeyName = "PK_HISTRENEGOFIN",
              .primaryKey = {"CDCLIENTE", "NRSEQHISTRENEGO"},
              .uniques = {{"UQ_HISTRENEGOFIN_LANCTO", {"CDFILIALNF", "NRLANCTONF"}}},
              .foreignKeys = {ForeignKey{"FK_HISTRENEGO_EMPRESA", {"CDEMPRESA"}, "EMPRESA", {"CDEMPRESA"}},
                              ForeignKey{"FK_HISTRENEGO_CLIENTE", {"CDCLIENTE"}, "CLIENTE", {"CDCLIENTE"}},
                              ForeignKey{"FK_HISTRENEGO_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}}}},
        // One row per account a renegotiation replaced. CDFILIALNF/NRLANCTONF/
        // NRSEQVENREC here are the replaced account's key, not the
        // renegotiation's entry; IDSTATANTREC is the status it had before,
        // restored on deletion.
        Table{.name = "HISTRENEGOCONTA",
              .columns = {Text("CDCLIENTE", 21), Text("NRSEQHISTRENEGO", 10), Text("CDFILIALNF", 4),
                          Text("NRLANCTONF", 10), Text("NRSEQVENREC", 2), Text("IDSTATANTREC", 1, true, "'A'")},
              .primaryKeyName = "PK_HISTRENEGOCONTA",
              .primaryKey = {"CDCLIENTE", "NRSEQHISTRENEGO", "CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
              .foreignKeys = {ForeignKey{"FK_HISTRENEGOCONTA_HIST", {"CDCLIENTE", "NRSEQHISTRENEGO"}, "HISTRENEGOFIN",
                                         {"CDCLIENTE", "NRSEQHISTRENEGO"}},
                              ForeignKey{"FK_HISTRENEGOCONTA_CONTA", {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"},
                                         "CONTAREC", {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"}}},
              .checks = {{"CK_HISTRENEGOCONTA_STAT", "IDSTATANTREC IN ('A', 'B', 'R')"}}},
        Table{.name = "AUDITEXCLUSAO",
              .columns = {Identity("NRSEQAUDITEXC"), Moment("DTAUDITEXC"), Text("CDOPERADOR", 20),
                          Text("NMTABELA", 31), Text("DSCHAVEAUDIT", 200), Text("DSDADOSAUDIT", 2000, false)},
              .primaryKeyName = "PK_AUDITEXCLUSAO",
              .primaryKey = {"NRSEQAUDITEXC"}},
        // Sessions of the application servers, shared by every server of the
        // database: only the token's hash, never the token.
        Table{.name = "SESSAOOPER",
              .columns = {Text("DSHASHTOKEN", 64), Text("CDOPERADOR", 20), Moment("DTEXPIRA"),
                          Moment("DTULTIMOUSO")},
              .primaryKeyName = "PK_SESSAOOPER",
              .primaryKey = {"DSHASHTOKEN"},
              .foreignKeys = {ForeignKey{"FK_SESSAOOPER_OPERADOR", {"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"},
                                         true}}},
        // The first outcome of each write sent with an idempotency key,
        // recorded in the write's own transaction.
        Table{.name = "CHAMADAIDEMP",
              .columns = {Text("DSCHAVEIDEMP", 64), Text("CDOPERADOR", 20), Text("NMMETODO", 64),
                          Number("NRSITUACAO"), Text("DSMENSAGEM", 2000, false), Moment("DTREGISTRO")},
              .primaryKeyName = "PK_CHAMADAIDEMP",
              .primaryKey = {"DSCHAVEIDEMP"}},
        Table{.name = "VERSAOESQUEMA",
              .columns = {Number("NRVERSAO")},
              .primaryKeyName = "PK_VERSAOESQUEMA",
              .primaryKey = {"NRVERSAO"}},
    };
    // forForeignKey: only there for a foreign key, which Firebird indexes itself.
    d.indexes = {
        {.name = "IX_CONTAREC_CLIENTE", .table = "CONTAREC", .columns = {"CDEMPRESA", "CDCLIENTE", "IDSTATREC"}},
        {.name = "IX_CONTAREC_BOLETO", .table = "CONTAREC", .columns = {"CDFILIBOLREC", "NRLANBOLREC"},
         .forForeignKey = true},
        // The history list walks these in the order it shows rows (date,
        // client, sequence) and, where an engine can, reads its columns from
        // them and the operator's name from IX_OPERADOR_NOME (once per
        // operator and call): no table row, no sort, no search of the
        // clients.
        {.name = "IX_HISTRENEGO_EMP_DATA", .table = "HISTRENEGOFIN",
         .columns = {"CDEMPRESA", "DTHISTRENEGOFIN", "CDCLIENTE", "NRSEQHISTRENEGO"},
         .covering = {"CDOPERADOR", "CDFILIALNF", "NRLANCTONF", "DSHISTRENEGOFIN", "NRINSJURCLIE", "NMRAZSOCCLIE",
                      "IDTPIJURCLIE"}},
        {.name = "IX_HISTRENEGO_EMP_CLI_DATA", .table = "HISTRENEGOFIN",
         .columns = {"CDEMPRESA", "CDCLIENTE", "DTHISTRENEGOFIN"},
         .covering = {"NRSEQHISTRENEGO", "CDOPERADOR", "CDFILIALNF", "NRLANCTONF", "DSHISTRENEGOFIN", "NRINSJURCLIE",
                      "NMRAZSOCCLIE", "IDTPIJURCLIE"}},
        {.name = "IX_CLIENTE_LISTA", .table = "CLIENTE", .columns = {"CDCLIENTE"},
         .covering = {"NMRAZSOCCLIE", "NRINSJURCLIE", "IDTPIJURCLIE"}, .coveringOnly = true},
        {.name = "IX_OPERADOR_NOME", .table = "OPERADOR", .columns = {"CDOPERADOR"}, .covering = {"NMOPERADOR"},
         .coveringOnly = true},
        {.name = "IX_HISTRENEGOCONTA_CONTA", .table = "HISTRENEGOCONTA",
         .columns = {"CDFILIALNF", "NRLANCTONF", "NRSEQVENREC"}, .forForeignKey = true},
        {.name = "IX_AUDITEXCLUSAO_DATA", .table = "AUDITEXCLUSAO", .columns = {"DTAUDITEXC"}},
        {.name = "IX_SESSAOOPER_OPERADOR", .table = "SESSAOOPER", .columns = {"CDOPERADOR"}, .forForeignKey = true},
        {.name = "IX_SESSAOOPER_EXPIRA", .table = "SESSAOOPER", .columns = {"DTEXPIRA"}},
        {.name = "IX_CHAMADAIDEMP_DATA", .table = "CHAMADAIDEMP", .columns = {"DTREGISTRO"}},
    };
    // Active operators without their password hashes: what the operator's
    // company access reads, on the desktops and in the server alike.
    d.views = {{"OPERADORATIVO", {"CDOPERADOR"}, "SELECT CDOPERADOR FROM OPERADOR WHERE IDATIVOOPER = 'S'"}};
    // A new password or a block ends the operator's sessions, whoever makes it.
    d.triggers = {{"TR_OPERADOR_REVOGA", "OPERADOR",
                   "NEW.DSHASHSENHA IS DISTINCT FROM OLD.DSHASHSENHA OR NEW.IDATIVOOPER <> 'S'", "SESSAOOPER",
                   "CDOPERADOR = NEW.CDOPERADOR"}};
    // The history list shows each row's client without searching the
    // clients: the row carries the client's type, document and name.
    d.copies = {{.table = "HISTRENEGOFIN",
                 .key = {"CDCLIENTE"},
                 .source = "CLIENTE",
                 .sourceKey = {"CDCLIENTE"},
                 .columns = {"IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"},
                 .onInsert = "TR_HISTRENEGO_CLIENTE_INS",
                 .onUpdate = "TR_HISTRENEGO_CLIENTE_ALT",
                 .onSourceUpdate = "TR_CLIENTE_HISTRENEGO"}};
    // Desktop sessions read companies, clients and access rights directly;
    // the application server reads and writes the rest. Password hashes stay
    // with the server role. Engines without users and roles skip these.
    d.roles = {{"REC_CLIENTE"}, {"REC_SERVIDOR"}};
    d.grants = {
        {"SELECT", "EMPRESA", "REC_CLIENTE"},
        {"SELECT", "CLIENTE", "REC_CLIENTE"},
        {"SELECT", "OPERADOREMPRESA", "REC_CLIENTE"},
        {"SELECT", "OPERADORATIVO", "REC_CLIENTE"},
        {"SELECT", "VERSAOESQUEMA", "REC_CLIENTE"},
        {"SELECT", "EMPRESA", "REC_SERVIDOR"},
        {"SELECT", "CLIENTE", "REC_SERVIDOR"},
        {"SELECT", "OPERADOR", "REC_SERVIDOR"},
        {"SELECT", "OPERADOREMPRESA", "REC_SERVIDOR"},
        {"SELECT", "OPERADORATIVO", "REC_SERVIDOR"},
        {"SELECT", "BOLETOREC", "REC_SERVIDOR"},
        {"SELECT, UPDATE, DELETE", "CONTAREC", "REC_SERVIDOR"},
        {"SELECT, DELETE", "HISTRENEGOFIN", "REC_SERVIDOR"},
        {"SELECT, DELETE", "HISTRENEGOCONTA", "REC_SERVIDOR"},
        {"SELECT, INSERT", "AUDITEXCLUSAO", "REC_SERVIDOR"},
        {"SELECT", "VERSAOESQUEMA", "REC_SERVIDOR"},
        {"SELECT, INSERT, UPDATE, DELETE", "SESSAOOPER", "REC_SERVIDOR"},
        {"SELECT, INSERT, DELETE", "CHAMADAIDEMP", "REC_SERVIDOR"},
    };
    d.version = kSchemaVersion;
    d.rows = {{"VERSAOESQUEMA", {"NRVERSAO"}, {std::to_string(d.version)}}};
    d.upgrades = {{.fromVersion = 2,
                   .table = "HISTRENEGOFIN",
                   .addedColumns = {"IDTPIJURCLIE", "NRINSJURCLIE", "NMRAZSOCCLIE"},
                   .coveringChanged = {"IX_HISTRENEGO_EMP_DATA", "IX_HISTRENEGO_EMP_CLI_DATA"}},
                  // The server reads the access rule through OPERADORATIVO too.
                  {.fromVersion = 3}};
    AddLoginDevicesAndRequestDigests(d);
    return d;
}

}  // namespace

const Definition& ReceivablesSchema() {
    static const Definition definition = Make();
    return definition;
}

}  // namespace dbschema
