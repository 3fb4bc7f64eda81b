/*
 * Supplies the rows, the bound data set and the event log that the data set tests share. Rows are
 * encoded into packet bytes, a test hands those to `cds`, and the three fields then read their
 * columns of the current row by name. Each handler appends one string to `events` as it fires;
 * tests may clear the log or replace a handler.
 */
#pragma once
// A renegotiation list like the history screen's, with an event recorder.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "db/Packet.h"

namespace dbtest {

struct Renegotiation {
    std::string client;
    std::string key;  // NRLANCTONF
    // Defaulted so that tests that care only about client and key can leave it out.
    double date = 45000;
};

inline rtl::Bytes RenegotiationPacket(const std::vector<Renegotiation>& rows) {
    db::PacketWriter w({{"DTHISTRENEGOFIN", db::FieldType::DateTime, 0},
                        {"NMRAZSOCCLIE", db::FieldType::String, 50},
                        {"NRLANCTONF", db::FieldType::String, 10},
                        {"EXTRA", db::FieldType::String, 5}});
    for (const auto& r : rows) {
        // The writer takes cells in the order the fields were declared, one per field. "EXTRA" is
        // a column that no fixture field is bound to.
        w.DateTime(rtl::TDateTime(r.date));
        w.Text(r.client);
        w.Text(r.key);
        w.Text("x");
    }
    return w.Finish();
}

// Three renegotiations with keys "1", "2", "3".
inline rtl::Bytes ThreeRows() {
    return RenegotiationPacket({{"Padaria Pão Quente", "1", 45000},
                                {"Mercado São João", "2", 45001.5},
                                {"Açougue Boi Bom", "3", 45002}});
}

class ListFixture {
public:
    ListFixture()
        : cds(&owner, "cdsRenegociacao"),
          date(&owner, "cdsRenegociacaoDTHISTRENEGOFIN", cds, "DTHISTRENEGOFIN"),
          client(&owner, "cdsRenegociacaoNMRAZSOCCLIE", cds, "NMRAZSOCCLIE", 50),
          key(&owner, "cdsRenegociacaoNRLANCTONF", cds, "NRLANCTONF", 10) {
        cds.AfterScroll = [this](db::TDataSet& ds) {
            events.push_back("scroll:" + (ds.IsEmpty() ? std::string("-") : key.AsString()));
        };
        cds.BeforeDelete = [this](db::TDataSet&) { events.push_back("before-delete:" + key.AsString()); };
        cds.AfterDelete = [this](db::TDataSet& ds) {
            events.push_back("after-delete:" + std::to_string(static_cast<db::TClientDataSet&>(ds).ChangeCount()));
        };
        cds.AfterOpen = [this](db::TDataSet&) { events.push_back("open"); };
        cds.AfterClose = [this](db::TDataSet&) { events.push_back("close"); };
    }

    // Declaration order matters: the fields take `cds` by reference, so it must be built before
    // them, and it is destroyed after them.
    QObject owner;
    db::TClientDataSet cds;
    db::TDateTimeField date;
    db::TStringField client;
    db::TStringField key;
    std::vector<std::string> events;
};

}  // namespace dbtest
