/*
 * Runs statements with named parameters through sql::ToPositional and compares both halves of the
 * result: the text, where each recognised name becomes a question mark, and the list of names,
 * upper-cased, one per mark and in the order of the marks.
 */
#include <gtest/gtest.h>

#include "sql/NamedParameters.h"

namespace {

TEST(NamedParameters, PlaceholdersBecomePositionalOutsideQuotesAndComments) {
    struct Case {
        const char* named;
        const char* positional;
        std::vector<std::string> names;
    };
    // A repeated name gives one entry per mark, so :X twice yields X, X. An unclosed quote runs to
    // the end of the text and hides the names in it.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :p_a AND B = :P_B", "SELECT * FROM T WHERE A = ? AND B = ?", {"P_A", "P_B"}},
        {"PARAM(:P_CDEMPRESA)P1", "PARAM(?)P1", {"P_CDEMPRESA"}},
        {"WHERE A = ':NAO' AND B = :SIM", "WHERE A = ':NAO' AND B = ?", {"SIM"}},
        {"WHERE A = 'it''s :NAO' AND B = :SIM", "WHERE A = 'it''s :NAO' AND B = ?", {"SIM"}},
        {"SELECT \":NAO\" FROM T", "SELECT \":NAO\" FROM T", {}},
        {"SELECT 1 -- :NAO\nFROM T WHERE X = :SIM", "SELECT 1 -- :NAO\nFROM T WHERE X = ?", {"SIM"}},
        {"SELECT /* :NAO */ :SIM", "SELECT /* :NAO */ ?", {"SIM"}},
        {"WHERE A = :X OR B = :X", "WHERE A = ? OR B = ?", {"X", "X"}},
        {"SELECT '10:30' FROM T", "SELECT '10:30' FROM T", {}},
        {"WHERE A = 'sem fim :NAO", "WHERE A = 'sem fim :NAO", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const sql::PositionalStatement p = sql::ToPositional(c.named);
        EXPECT_EQ(p.text, c.positional);
        EXPECT_EQ(p.names, c.names);
    }
}

}  // namespace
