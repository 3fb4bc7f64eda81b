/*
 * Makes up a list for the export benchmark from word tables and a generator with a fixed start.
 * MadeUpList takes the book's layout from ListBook and fills one item per row, while Account
 * builds the replaced and generated entries within it. All draws come from one generator in
 * sequence, so each row depends on those before it.
 */
#include "ExportBookMaker.h"

#include <cmath>
#include <cstdint>

#include "ListCollection.h"

namespace bench {

namespace {

const char* const kNames[] = {"Comercial Andrade", "Distribuidora São João", "Padaria Pão de Açúcar",
                              "Mercado Três Irmãos", "Auto Peças Conceição", "Farmácia Popular Ribeirão",
                              "Construtora Ipê Amarelo", "Confecções Maré Alta"};
const char* const kKinds[] = {"Ltda.", "S.A.", "ME", "EIRELI"};
const char* const kOperators[] = {"Maria Aparecida", "José Carlos", "Ana Beatriz", "Luís Fernando"};
const char* const kWhy[] = {"Renegociação de títulos vencidos a pedido do cliente",
                            "Parcelamento em três vezes com entrada", "Troca de boleto por cheque pré-datado",
                            "Acordo após protesto, juros reduzidos"};

// A small fixed generator: the same list every run, whatever the library.
struct Lcg {
    std::uint64_t state = 3;
    std::uint32_t Next() {
        // Unsigned overflow wraps modulo 2^64, which the generator relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits: the low bits of such a generator repeat after short periods.
        return std::uint32_t(state >> 33);
    }
    template <std::size_t N>
    const char* Pick(const char* const (&from)[N]) { return from[Next() % N]; }
    // Whole cents, from 0.00 to 49,999.99.
    double Amount() { return double(Next() % 5'000'000) / 100.0; }
};

TExportValues Account(Lcg& g, double day, int parcel, double amount) {
    // Braces evaluate left to right, which fixes the order of the three draws.
    return {day + double(g.Next() % 120), QString::number(100000 + g.Next() % 900000), QString::number(parcel),
            QString::fromUtf8(g.Pick(kWhy)), amount};
}

}  // namespace

TExportBook MadeUpList(std::size_t rows) {
    TExportBook book = ListBook();
    book.items.resize(rows);
    // A draw added or moved changes every value after it.
    Lcg g;
    for (std::size_t r = 0; r < rows; ++r) {
        TExportItem& item = book.items[r];
        // Dates repeat every 1,500 rows, with a time of day drawn for each: row 1501 falls on day
        // 45,001.
        const double day = 45'000.0 + double(r % 1500) + double(g.Next() % 86'400) / 86'400.0;
        const double replaced = g.Amount();
        // 55% in whole cents, then 50% more: 200.02 gives 110.01 and 100.01, so 210.02 in all and
        // a difference of 10.00.
        const double first = std::round(replaced * 55.0) / 100.0;
        const double generated = first + std::round(replaced * 50.0) / 100.0;
        item.replaced = {Account(g, std::floor(day), 1, replaced)};
        // The second parcel is the remainder, so the two add up to generated.
        item.generated = {Account(g, std::floor(day), 1, first), Account(g, std::floor(day), 2, generated - first)};
        item.values = {day,
                       QStringLiteral("%1 %2").arg(QString::fromUtf8(g.Pick(kNames)), QString::fromUtf8(g.Pick(kKinds))),
                       QStringLiteral("%1.%2.%3/0001-%4")
                           .arg(g.Next() % 100, 2, 10, QLatin1Char('0'))
                           .arg(g.Next() % 1000, 3, 10, QLatin1Char('0'))
                           .arg(g.Next() % 1000, 3, 10, QLatin1Char('0'))
                           .arg(g.Next() % 100, 2, 10, QLatin1Char('0')),
                       QString::fromUtf8(g.Pick(kOperators)),
                       QString::fromUtf8(g.Pick(kWhy)),
                       replaced,
                       generated,
                       std::round((generated - replaced) * 100.0) / 100.0};
    }
    return book;
}

}  // namespace bench
