#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Packet.h"
#include "db/RowTable.h"
#include "rtl/DateTime.h"
#include "rtl/Variant.h"

namespace db {

class TDataSet;
class TDataSource;

enum class TDataSetState { Inactive, Browse };

// Ownership, for data sets, fields, data sources and data links alike:
// - every component belongs to the QObject it was created with (its owner,
//   usually the form that declares it) and dies with it;
// - the one exception are the fields a data set makes for itself from its
//   table when none are declared: the data set owns those;
// - every other link between them (set to fields and sources, source to set
//   and links, field to set) is a plain, non-owning pointer that the side
//   going away clears on the other side, so components of one owner may be
//   destroyed in any order. A field or source whose set went first reads as
//   closed and empty.

// A field component: one column of a data set, declared by a screen and
// named after its data set and column (e.g. cdsRenegociacaoNRLANCTONF).
// Reads the data set's current row.
class TField : public QObject {
    Q_OBJECT
public:
    // Attaches itself to `dataSet` as its next field, in declaration order.
    TField(QObject* owner, const QString& componentName, TDataSet& dataSet, std::string fieldName,
           FieldType type, int size = 0);
    ~TField() override;

    // Only while its set exists (see Ownership above).
    TDataSet& DataSet() const { return *dataSet_; }
    const std::string& FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    const FieldDef& Def() const { return def_; }

    // Title shown in grids; the field name when none is set.
    QString DisplayLabel() const;
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // A format such as "#,##0.00", applied with the locale's separators.
    const QString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
    // Width in characters a grid derives its default column width from.
    int DisplayWidth() const;
    void SetDisplayWidth(int chars) { displayWidth_ = chars; }

    // Values of the current row. A set that is closed or has no rows reads as
    // null: the empty text, 0, day 0.
    bool IsNull() const;
    std::string AsString() const;
    double AsFloat() const;
    rtl::TDateTime AsDateTime() const;
    rtl::Variant Value() const;

    // Values of any row (0-based, in the set's current order) without moving
    // the current row; grids use these.
    std::string AsStringAt(std::size_t row) const;
    QString DisplayTextAt(std::size_t row) const;
    // The text a grid or editor shows for the current row: OnGetText when
    // set, otherwise the value formatted for the locale.
    QString DisplayText() const;

    // (field, text to produce, display flag)
    std::function<void(TField&, QString&, bool)> OnGetText;

    // Index of this field's column in the set's storage, -1 while unmatched.
    int ColumnIndex() const { return column_; }

private:
    friend class TDataSet;
    QString FormatValue(std::size_t row) const;

    TDataSet* dataSet_;
    FieldDef def_;
    QString displayLabel_;
    QString displayFormat_;
    bool visible_ = true;
    int displayWidth_ = 0;
    int column_ = -1;
};

class TStringField : public TField {
    Q_OBJECT
public:
    TStringField(QObject* owner, const QString& componentName, TDataSet& dataSet,
                 std::string fieldName, int size = 20)
        : TField(owner, componentName, dataSet, std::move(fieldName), FieldType::String, size) {}
};

class TDateTimeField : public TField {
    Q_OBJECT
public:
    TDateTimeField(QObject* owner, const QString& componentName, TDataSet& dataSet,
                   std::string fieldName)
        : TField(owner, componentName, dataSet, std::move(fieldName), FieldType::DateTime) {}
};

class TFloatField : public TField {
    Q_OBJECT
public:
    TFloatField(QObject* owner, const QString& componentName, TDataSet& dataSet,
                std::string fieldName)
        : TField(owner, componentName, dataSet, std::move(fieldName), FieldType::Float) {}
};

// Something that follows a data set through a data source: grids, data-bound
// text, navigators. Notifications arrive after the data set has changed.
class TDataLink {
public:
    virtual ~TDataLink();
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);

    virtual void ActiveChanged() {}    // opened or closed
    virtual void DataSetChanged() {}   // content replaced, rows added or removed
    virtual void RecordChanged() {}    // current row moved

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

// The base data set: fields, rows, a current row and the events that follow
// it. Query results are plain data sets; client data sets add the change log.
class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr, const QString& componentName = {});
    ~TDataSet() override;

    // --- state ---------------------------------------------------------
    bool Active() const { return state_ == TDataSetState::Browse; }
    TDataSetState State() const { return state_; }
    void Close();  // drops rows and pending changes; fires no after-scroll
    // True when closed or without rows.
    bool IsEmpty() const;
    std::size_t RecordCount() const;  // 0 when closed

    // --- navigation (each change of the current row fires AfterScroll) ---
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    // 1-based current row number, 0 when empty.
    std::size_t RecNo() const;
    void SetRecNo(std::size_t recNo);
    bool Eof() const;
    bool Bof() const;

    // --- fields -------------------------------------------------------
    const std::vector<TField*>& Fields() const { return fields_; }
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;  // throws rtl::Exception

    // --- rows ---------------------------------------------------------
    // Deletes the current row. The base set is read-only and throws.
    virtual void Delete();
    // Row storage, in the set's current order.
    const RowTable& Table() const { return table_; }
    // Orders the rows by one field (ascending or descending) and keeps that
    // order for content assigned later; an empty name keeps the order rows
    // come in. The current row stays current, so no after-scroll fires.
    void SortBy(std::string_view fieldName, bool descending = false);
    const std::string& SortField() const { return sortField_; }
    bool SortDescending() const { return sortDescending_; }

    // Replaces content (and anything pending), opens, makes the first row
    // current, tells data sources (state change only when it was closed),
    // fires AfterOpen, then AfterScroll once when there are rows. A failure
    // of a handler leaves the new content in place. Fields declared
    // on the set are matched to the table's columns by name (without case);
    // a declared field the table lacks reads as null; one whose type cannot
    // present its column throws rtl::Exception and leaves the set unchanged.
    // When the set has no declared fields, fields are made from the table's
    // definitions.
    void AssignTable(RowTable table);

    // --- events ---------------------------------------------------------
    std::function<void(TDataSet&)> AfterOpen;
    std::function<void(TDataSet&)> AfterClose;
    std::function<void(TDataSet&)> BeforeDelete;
    std::function<void(TDataSet&)> AfterDelete;
    std::function<void(TDataSet&)> AfterScroll;

protected:
    friend class TField;
    friend class TDataSource;
    virtual void DoClose() {}
    // Runs when new content has replaced the old, before any notification or
    // event, so handlers already see the new state.
    virtual void ContentReplaced() {}
    void CheckActive() const;  // throws rtl::Exception on a closed set
    // Removes the current row from the storage without events; the client
    // data set calls it after it has logged the deletion.
    void RemoveCurrentRow();
    // Fires AfterDelete, then AfterScroll for the row that became current.
    void FinishDelete();
    void NotifyDataSetChanged();
    void NotifyRecordChanged();
    void NotifyActiveChanged();
    std::size_t CurrentIndex() const { return current_; }
    // Puts the current row back at the start without events (after emptying).
    void SetCurrentToStart();
    // Makes row `index` current without events (after putting rows back).
    void SetCurrentQuietly(std::size_t index);
    RowTable& MutableTable() { return table_; }
    void MatchFields();

private:
    void ApplySort(bool keepCurrent);
    // Moves the current row; fires AfterScroll only when the row changes.
    void SetCurrent(std::size_t index, bool bof, bool eof);
    // The row field reads use: the current row, or the row a grid is drawing.
    std::size_t ReadIndex() const { return readRow_ ? *readRow_ : current_; }
    void RebuildOwnFields();
    void AddField(TField* field);
    void RemoveField(TField* field);
    void AddSource(TDataSource* source);
    void RemoveSource(TDataSource* source);

    RowTable table_;
    std::vector<TField*> fields_;
    std::vector<std::unique_ptr<TField>> ownFields_;  // made from the table's definitions
    std::vector<TDataSource*> sources_;
    TDataSetState state_ = TDataSetState::Inactive;
    std::size_t current_ = 0;
    std::optional<std::size_t> readRow_;
    bool bof_ = true;
    bool eof_ = true;
    bool buildingOwnFields_ = false;
    std::string sortField_;
    bool sortDescending_ = false;
};

// An in-memory data set filled by assigning whole data packets, with a change
// log of local deletions that can be sent as a change packet.
class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* owner = nullptr, const QString& componentName = {});
    ~TClientDataSet() override;

    // Gives the set a data packet as its new content.
    void SetData(const rtl::Bytes& packet);
    // Opens the set empty, with its declared fields as columns.
    void CreateDataSet();
    // Removes every row (and pending change) of an open set; stays open and
    // fires no after-scroll, since no row becomes current.
    void EmptyDataSet();

    // Deletes the current row, logging it while LogChanges is on.
    void Delete() override;
    int ChangeCount() const;
    // The pending changes as a change packet (db::EncodeChangePacket).
    rtl::Bytes Delta() const;
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool on) { logChanges_ = on; }
    // Makes pending changes part of the base content.
    void MergeChangeLog();
    // Undoes the pending changes: each deleted row goes back to the place it
    // had, the row that was current before the first of them is current
    // again and the change log is empty. Data sources are told; no
    // after-scroll fires, as the row is the one handlers last scrolled to
    // before the deletion.
    void CancelUpdates();

protected:
    void DoClose() override;
    void ContentReplaced() override;

private:
    void ClearChangeLog();

    ChangePacket log_;
    std::vector<std::size_t> deletedAt_;  // index each logged row had when deleted
    bool logChanges_ = true;
};

// Connects data-aware controls to a data set.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr, const QString& componentName = {});
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const;

    // Runs when the data set opens or closes.
    std::function<void(TDataSource&)> OnStateChange;

private:
    friend class TDataSet;
    friend class TDataLink;
    void ActiveChanged();
    void DataSetChanged();
    void RecordChanged();
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

// Applies a format such as "#,##0.00" or "0.0" to a number with the default
// locale's separators.
QString FormatFloat(const QString& format, double value);

}  // namespace db
