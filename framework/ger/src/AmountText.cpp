/*
 * Turns amounts into text in two ways: through the data sets' number formatter, or through a fixed
 * Brazilian locale with grouping switched off.
 */
#include "ger/AmountText.h"

#include <QLocale>

#include "db/DataSet.h"

namespace ger {

QString FormatAmount(double value) { return db::FormatFloat(QString::fromLatin1(kFormatoValor), value); }

QString FormatAmountUngrouped(double value) {
    static const QLocale brazilian = [] {
        QLocale locale(QLocale::Portuguese, QLocale::Brazil);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    return brazilian.toString(value, 'f', 2);
}

}  // namespace ger
