#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace db {
class TDataSource;
}

namespace vcl {

class TForm;

enum class MessageKind { Error, Warning, Information };

// A lookup window: one row picked from a data source's set.
struct PickRequest {
    QString title;
    db::TDataSource* source = nullptr;
};

// A list-picking window: several rows picked; `preselected` holds the row
// indexes that start ticked.
struct MultiPickRequest {
    QString title;
    db::TDataSource* source = nullptr;
    std::vector<std::size_t> preselected;
};

// Everything that waits for a person goes through here: message boxes,
// confirmations, lookup and list-picking windows, modal display and the busy
// indicator. The desktop installs the real windows; tests install a script
// that answers without timers and records what it was shown.
class Interaction {
public:
    virtual ~Interaction() = default;

    virtual void ShowMessage(MessageKind kind, const QString& text) = 0;
    // A message with details for whoever supports the system, shown only on
    // asking ("Mostrar detalhes"); without details it is a plain message.
    virtual void ShowDetailedMessage(MessageKind kind, const QString& text, const QString& details);
    virtual bool Confirm(const QString& text) = 0;
    // Row index (0-based, in the set's order) or nothing when cancelled.
    virtual std::optional<std::size_t> PickRow(const PickRequest& request) = 0;
    // Picked row indexes, or nothing when cancelled.
    virtual std::optional<std::vector<std::size_t>> PickRows(const MultiPickRequest& request) = 0;
    // Shows `form` modally and returns when it has closed; returns its modal
    // result. The desktop runs a nested event loop.
    virtual int RunModal(TForm& form) = 0;
    // The busy indicator on the main window switched on or off.
    virtual void BusyChanged(bool on) = 0;
    // Asks the person for a line of text; nothing when cancelled.
    virtual std::optional<QString> AskText(const QString& title, const QString& prompt,
                                           const QString& initial) = 0;
    // Asks where to save a file (filter as "Planilha (*.xlsx)"); the chosen
    // path, or nothing when cancelled.
    virtual std::optional<QString> AskSaveFileName(const QString& title, const QString& suggestedPath,
                                                   const QString& filter) = 0;
};

Interaction& CurrentInteraction();
// Installs `interaction` (not owned); null restores the desktop's windows.
void SetInteraction(Interaction* interaction);

}  // namespace vcl
