#pragma once
// A renegotiation list as the application server sends it: the fields of
// the history screen's list, with texts of realistic length.
#include <QObject>
#include <cstddef>
#include <memory>
#include <vector>

#include "db/DataSet.h"
#include "db/Packet.h"

namespace benchpacket {

std::vector<db::FieldDef> RenegotiationFields();
rtl::Bytes MakeRenegotiationPacket(std::size_t rows);

// The history screen's list with its declared fields.
struct RenegotiationList {
    QObject owner;
    db::TClientDataSet cds{&owner, "cdsRenegociacao"};
    std::vector<std::unique_ptr<db::TField>> fields;
    RenegotiationList() {
        for (const auto& def : RenegotiationFields()) {
            const QString name = "cdsRenegociacao" + QString::fromStdString(def.name);
            if (def.type == db::FieldType::DateTime)
                fields.push_back(std::make_unique<db::TDateTimeField>(&owner, name, cds, def.name));
            else if (def.type == db::FieldType::Float)
                fields.push_back(std::make_unique<db::TFloatField>(&owner, name, cds, def.name));
            else
                fields.push_back(std::make_unique<db::TStringField>(&owner, name, cds, def.name, def.size));
        }
    }
};

}  // namespace benchpacket
