#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/DataSet.h"

namespace korvane_test {

// A client data set of text columns with the given rows, behind a data source.
struct TextSet {
    db::TClientDataSet set;
    db::TDataSource source;

    TextSet(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
        std::vector<db::FieldDef> defs;
        for (const auto& c : columns) defs.push_back({c, db::FieldType::String, 40});
        db::RowTable table(defs);
        for (const auto& row : rows) {
            const auto r = table.AppendRow();
            for (std::size_t col = 0; col < row.size(); ++col) table.SetText(r, col, row[col]);
        }
        set.AssignTable(std::move(table));
        source.SetDataSet(&set);
    }
};

}  // namespace korvane_test

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace korvane_test {

// Offscreen windows get no focus until made active.
inline bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 2000);
}

}  // namespace korvane_test
