/*
 * Builds a packet of made-up renegotiation rows for measuring packet work at a chosen size. The
 * field list is handed to the writer, and each row then writes its values one after another
 * without naming them. Values come from a generator with a fixed seed that starts afresh on each
 * call, so repeated calls in one program give the same rows.
 */
#include "RenegotiationPacket.h"

#include <cstdio>
#include <random>
#include <string>

namespace benchpacket {

namespace {

const char* const kCompanies[] = {
    "Comercial de Alimentos São João Ltda.", "Padaria e Confeitaria Pão de Mel ME",
    "Distribuidora Irmãos Araújo S.A.", "Açougue e Mercearia Boi Gordo Ltda.",
    "Farmácia Popular Saúde & Vida EIRELI", "Maria José da Conceição",
    "Auto Peças Três Corações Ltda.", "Supermercado União Familiar Ltda. EPP",
    "João Batista Gonçalves", "Materiais de Construção Pedreira Ltda."};
const char* const kOperators[] = {"Ana Paula Ferreira", "Carlos Eduardo Lima",
                                  "Fernanda Rodrigues", "José Antônio Souza",
                                  "Luíza Helena Martins", "Rafael Nogueira"};
// Each format must take exactly two integers, since one snprintf call serves them all, and a
// literal percent sign has to be doubled.
const char* const kDescriptions[] = {
    "Renegociação de %d parcelas vencidas, entrada de 30%% e saldo em %d vezes",
    "Acordo de pagamento: %d títulos em atraso reparcelados em %d prestações mensais",
    "Renegociação solicitada pelo cliente, %d contas substituídas por %d boletos",
    "Parcelamento de débito com desconto de juros: %d contas, %d parcelas"};

}  // namespace

// This order is the order of the writes in MakeRenegotiationPacket; a field added or moved here
// needs the same change there.
std::vector<db::FieldDef> RenegotiationFields() {
    return {{"DTHISTRENEGOFIN", db::FieldType::DateTime, 0},
            {"NRINSJURCLIE", db::FieldType::String, 20},
            {"NMRAZSOCCLIE", db::FieldType::String, 50},
            {"NMOPERADOR", db::FieldType::String, 40},
            {"DSHISTRENEGOFIN", db::FieldType::String, 200},
            {"IDTPIJURCLIE", db::FieldType::String, 1},
            {"CDCLIENTE", db::FieldType::String, 21},
            {"NRSEQHISTRENEGO", db::FieldType::String, 10},
            {"CDFILIALNF", db::FieldType::String, 4},
            {"NRLANCTONF", db::FieldType::String, 10},
            {"VRSUBSTITUIDO", db::FieldType::Float, 0},
            {"VRGERADO", db::FieldType::Float, 0},
            {"VRDIFERENCA", db::FieldType::Float, 0}};
}

rtl::Bytes MakeRenegotiationPacket(std::size_t rows) {
    std::mt19937 rng(4242);
    // Gives 0 to n - 1, so n must not be zero.
    const auto r = [&rng](unsigned n) { return unsigned(rng() % n); };
    db::PacketWriter w(RenegotiationFields());
    char buf[256];
    for (std::size_t i = 0; i < rows; ++i) {
        // True for two rows in three. It picks both the number's format and the J or F written
        // later, while the name is drawn independently of it.
        const bool company = r(3) != 0;
        // The whole part is the day, within 730 days from the base, and the fraction is the second
        // of that day: 21600 / 86400 adds 0.25, six in the morning.
        w.DateTime(rtl::TDateTime(44927.0 + double(r(730)) + r(86400) / 86400.0));
        if (company)
            std::snprintf(buf, sizeof buf, "%02u.%03u.%03u/0001-%02u", r(100), r(1000),
                          r(1000), r(100));
        else
            std::snprintf(buf, sizeof buf, "%03u.%03u.%03u-%02u", r(1000), r(1000),
                          r(1000), r(100));
        w.Text(buf);
        w.Text(kCompanies[r(unsigned(std::size(kCompanies)))]);
        w.Text(kOperators[r(unsigned(std::size(kOperators)))]);
        std::snprintf(buf, sizeof buf, kDescriptions[r(unsigned(std::size(kDescriptions)))],
                      int(2 + r(10)), int(2 + r(22)));
        w.Text(buf);
        w.Text(company ? "J" : "F");
        // The offset keeps the number at six digits, from 100000 to 999999.
        w.Text(std::to_string(100000 + r(900000)));
        w.Text(std::to_string(1 + r(300)));
        std::snprintf(buf, sizeof buf, "%04u", 1 + r(12));
        w.Text(buf);
        w.Text(std::to_string(1000000 + r(9000000)));
        // The replaced value runs from 150.00 to 20149.99 and the generated one adds 0 to 11
        // percent: 1000.00 with a draw of 5 gives 1050.00 and a difference of 50.00.
        const double replaced = double(15000 + r(2000000)) / 100.0, generated = replaced * (1.0 + r(12) / 100.0);
        w.Float(replaced);
        w.Float(generated);
        w.Float(generated - replaced);
    }
    return w.Finish();
}

}  // namespace benchpacket
