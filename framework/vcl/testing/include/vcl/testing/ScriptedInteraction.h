#pragma once
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "vcl/Interaction.h"
#include "vcl/Types.h"

namespace vcl {

// Raised when the code under test asks something no answer was queued for.
class UnexpectedInteraction : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Answers what the code asks from a queue, without windows, loops or timers,
// and records everything it was shown. Installs itself on construction and
// puts the previous seam back on destruction.
//
//   ScriptedInteraction ui;
//   ui.QueueConfirm(false);
//   ui.QueueModal([](TForm& f) { f.findChild<TSpeedButton*>("sbtConfirma")->click(); });
//   ...
//   EXPECT_EQ(ui.Errors(), QStringList{"Empresa deve ser informada."});
class ScriptedInteraction : public Interaction {
public:
    struct Message {
        MessageKind kind;
        QString text;
        QString details;  // what only "Mostrar detalhes" shows
        bool operator==(const Message&) const = default;
    };
    // What happened, in order: "message", "confirm", "pick", "picks",
    // "modal", "busy", "ask", "save", each with its title or text.
    struct Event {
        QString what;
        QString text;
    };

    ScriptedInteraction();
    ~ScriptedInteraction() override;
    ScriptedInteraction(const ScriptedInteraction&) = delete;
    ScriptedInteraction& operator=(const ScriptedInteraction&) = delete;

    // --- answers --------------------------------------------------------
    void QueueConfirm(bool yes) { confirms_.push_back(yes); }
    // A row index, or nothing for a cancelled lookup.
    void QueuePickRow(std::optional<std::size_t> row) { picks_.push_back(row); }
    void QueuePickRows(std::optional<std::vector<std::size_t>> rows) { multiPicks_.push_back(std::move(rows)); }
    void QueueText(std::optional<QString> text) { texts_.push_back(std::move(text)); }
    // A path chosen in a save dialog, or nothing for a cancelled one.
    void QueueSaveFileName(std::optional<QString> path) { savePaths_.push_back(std::move(path)); }
    // Acts on a modally shown form as its person would (set fields, click
    // confirm). When the form is still open afterwards it is closed as
    // cancelled, as by Esc. With nothing queued, a modal form is cancelled at
    // once (recorded all the same).
    void QueueModal(std::function<void(TForm&)> act) { modals_.push_back(std::move(act)); }
    // Answers every later confirmation the same way once the queue is empty.
    void SetDefaultConfirm(std::optional<bool> yes) { defaultConfirm_ = yes; }

    // --- the record -----------------------------------------------------
    const std::vector<Message>& Messages() const { return messages_; }
    QStringList Texts(MessageKind kind) const;
    QStringList Errors() const { return Texts(MessageKind::Error); }
    const QStringList& Confirmations() const { return confirmations_; }
    // Titles of lookup windows, list-picking windows and modal forms.
    const QStringList& Titles() const { return titles_; }
    const std::vector<PickRequest>& PickRequests() const { return pickRequests_; }
    const std::vector<MultiPickRequest>& MultiPickRequests() const { return multiPickRequests_; }
    // Busy indicator switches, in order (true on, false off).
    const std::vector<bool>& Busy() const { return busy_; }
    const std::vector<Event>& Events() const { return events_; }
    int ModalCount() const { return modalCount_; }
    // Answers still queued, so a test can check they were all used.
    std::size_t PendingAnswers() const;
    void ClearRecord();

    // --- Interaction ------------------------------------------------------
    void ShowMessage(MessageKind kind, const QString& text) override;
    void ShowDetailedMessage(MessageKind kind, const QString& text, const QString& details) override;
    bool Confirm(const QString& text) override;
    std::optional<std::size_t> PickRow(const PickRequest& request) override;
    std::optional<std::vector<std::size_t>> PickRows(const MultiPickRequest& request) override;
    int RunModal(TForm& form) override;
    void BusyChanged(bool on) override;
    std::optional<QString> AskText(const QString& title, const QString& prompt,
                                   const QString& initial) override;
    std::optional<QString> AskSaveFileName(const QString& title, const QString& suggestedPath,
                                           const QString& filter) override;

private:
    Interaction* previous_;
    std::deque<bool> confirms_;
    std::deque<std::optional<std::size_t>> picks_;
    std::deque<std::optional<std::vector<std::size_t>>> multiPicks_;
    std::deque<std::optional<QString>> texts_;
    std::deque<std::optional<QString>> savePaths_;
    std::deque<std::function<void(TForm&)>> modals_;
    std::optional<bool> defaultConfirm_;
    QString pendingDetails_;

    std::vector<Message> messages_;
    QStringList confirmations_;
    QStringList titles_;
    std::vector<PickRequest> pickRequests_;
    std::vector<MultiPickRequest> multiPickRequests_;
    std::vector<bool> busy_;
    std::vector<Event> events_;
    int modalCount_ = 0;
};

}  // namespace vcl
