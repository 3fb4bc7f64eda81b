#pragma once
// A screen's persistent fields of a data set that a packet fills: each one
// named, typed and sized by the packet's field, its component named after
// the data set and the field, its title and visibility the screen's own.
#include <QString>

#include "contract/FieldList.h"
#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace contract {

template <Packet P>
class DataSetFields {
public:
    DataSetFields(QObject* owner, db::TDataSet& set) : owner_(owner), set_(set) {}

    db::TStringField* Text(FieldName<P> field, const char* title = nullptr, bool visible = true) {
        const db::FieldDef& def = Checked(field, db::FieldType::String);
        return Shown(new db::TStringField(owner_, ComponentName(def), set_, def.name, def.size), title, visible);
    }
    db::TDateTimeField* DateTime(FieldName<P> field, const char* title = nullptr, bool visible = true) {
        const db::FieldDef& def = Checked(field, db::FieldType::DateTime);
        return Shown(new db::TDateTimeField(owner_, ComponentName(def), set_, def.name), title, visible);
    }
    db::TFloatField* Float(FieldName<P> field, const char* title = nullptr, bool visible = true) {
        const db::FieldDef& def = Checked(field, db::FieldType::Float);
        return Shown(new db::TFloatField(owner_, ComponentName(def), set_, def.name), title, visible);
    }

private:
    static const db::FieldDef& Checked(FieldName<P> field, db::FieldType type) {
        const db::FieldDef& def = field.Def();
        if (def.type != type)
            throw rtl::Exception("O campo " + def.name + " do pacote é " + db::FieldTypeName(def.type) + ", não " +
                                 db::FieldTypeName(type) + ".");
        return def;
    }
    QString ComponentName(const db::FieldDef& def) const { return set_.objectName() + QString::fromStdString(def.name); }
    template <class F>
    static F* Shown(F* f, const char* title, bool visible) {
        if (title) f->SetDisplayLabel(QString::fromUtf8(title));
        f->SetVisible(visible);
        return f;
    }

    QObject* owner_;
    db::TDataSet& set_;
};

}  // namespace contract
