/*
 * Holds the INSERT text for each Table, with one placeholder per column. SQLiteSink prepares each
 * text once and binds the value at index i to placeholder i + 1, so the column order here is the
 * order callers must give values in.
 */
#include "Sink.h"

namespace seed {

const char* InsertText(Table table) {
    switch (table) {
    case Table::Empresa: return "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, ?)";
    case Table::Cliente:
        return "INSERT INTO CLIENTE (CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMFANTCLIE, NMRAZSOCCLIE)"
               " VALUES (?, ?, ?, ?, ?)";
    case Table::Operador:
        return "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSHASHSENHA, IDATIVOOPER) VALUES (?, ?, ?, ?)";
    case Table::OperadorEmpresa: return "INSERT INTO OPERADOREMPRESA (CDOPERADOR, CDEMPRESA) VALUES (?, ?)";
    case Table::OperadorDireito: return "INSERT INTO OPERADORDIREITO (CDOPERADOR, CDDIREITO) VALUES (?, ?)";
    case Table::Boleto:
        return "INSERT INTO BOLETOREC (CDFILIBOLREC, NRLANBOLREC, IDBOLREAL, DTEMISBOL, VRBOLETO)"
               " VALUES (?, ?, ?, ?, ?)";
    case Table::Conta:
        // Twelve columns, twelve placeholders. The last two share their names with the first two
        // of BOLETOREC, which the enum places earlier.
        return "INSERT INTO CONTAREC (CDFILIALNF, NRLANCTONF, NRSEQVENREC, CDEMPRESA, CDCLIENTE, NRPARCELAREC,"
               " DTATUAVENREC, DSCONTAREC, VRATUAREC, IDSTATREC, CDFILIBOLREC, NRLANBOLREC)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    case Table::Hist:
        // The client's copies too, so that the database's triggers find
        // them right and write nothing more.
        return "INSERT INTO HISTRENEGOFIN (CDCLIENTE, NRSEQHISTRENEGO, CDEMPRESA, DTHISTRENEGOFIN, CDOPERADOR,"
               " DSHISTRENEGOFIN, CDFILIALNF, NRLANCTONF, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    case Table::HistConta:
        return "INSERT INTO HISTRENEGOCONTA (CDCLIENTE, NRSEQHISTRENEGO, CDFILIALNF, NRLANCTONF, NRSEQVENREC,"
               " IDSTATANTREC) VALUES (?, ?, ?, ?, ?, ?)";
    }
    // Reached only by a value outside the enum. A new table needs its enumerator, its case here
    // and a higher kTableCount, which sizes the sinks' arrays.
    return "";
}

}  // namespace seed
