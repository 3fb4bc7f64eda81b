/*
 * Stands in for the user in tests: each question is written to the record and then answered from
 * the front of a queue filled beforehand. Recording comes first, so a question that ends in
 * UnexpectedInteraction still shows up in the events. Each kind of question has its own queue, so
 * order matters within a kind but not between kinds. Modal forms differ: they are driven by a
 * queued function and cancelled when none is left.
 */
#include "vcl/testing/ScriptedInteraction.h"

#include <QPointer>
#include <QStringList>
#include <utility>

#include "vcl/Form.h"

namespace vcl {
namespace {
// Remembers the seam installed before so that nested scripts unwind.
Interaction* g_current = nullptr;
}  // namespace

// Scripts nest like a stack through g_current, so they must be destroyed in reverse order of
// construction.
ScriptedInteraction::ScriptedInteraction() : previous_(g_current) {
    g_current = this;
    SetInteraction(this);
}

ScriptedInteraction::~ScriptedInteraction() {
    g_current = previous_;
    SetInteraction(previous_);
}

QStringList ScriptedInteraction::Texts(MessageKind kind) const {
    QStringList texts;
    for (const auto& m : messages_)
        if (m.kind == kind)
            texts.append(m.text);
    return texts;
}

// A default set for confirmations is not counted, since it is never used up.
std::size_t ScriptedInteraction::PendingAnswers() const {
    return confirms_.size() + picks_.size() + multiPicks_.size() + texts_.size() + modals_.size() +
           savePaths_.size();
}

// Queued answers and the default confirmation stay, so a test can clear between steps without
// queueing again.
void ScriptedInteraction::ClearRecord() {
    messages_.clear();
    confirmations_.clear();
    titles_.clear();
    pickRequests_.clear();
    multiPickRequests_.clear();
    busy_.clear();
    events_.clear();
    modalCount_ = 0;
}

void ScriptedInteraction::ShowMessage(MessageKind kind, const QString& text) {
    // Taking the details out empties pendingDetails_, so a later plain message does not inherit
    // them.
    messages_.push_back({kind, text, std::exchange(pendingDetails_, QString())});
    events_.push_back({QStringLiteral("message"), text});
}

void ScriptedInteraction::ShowDetailedMessage(MessageKind kind, const QString& text, const QString& details) {
    // Through ShowMessage, so a script that watches messages sees this one too.
    pendingDetails_ = details;
    ShowMessage(kind, text);
}

bool ScriptedInteraction::Confirm(const QString& text) {
    confirmations_.append(text);
    events_.push_back({QStringLiteral("confirm"), text});
    // Queued answers come before the default: with false queued and a default of true, the first
    // question gets false and the next true.
    if (confirms_.empty()) {
        if (defaultConfirm_)
            return *defaultConfirm_;
        throw UnexpectedInteraction("no answer queued for the question: " + text.toStdString());
    }
    const bool yes = confirms_.front();
    confirms_.pop_front();
    return yes;
}

std::optional<std::size_t> ScriptedInteraction::PickRow(const PickRequest& request) {
    pickRequests_.push_back(request);
    titles_.append(request.title);
    events_.push_back({QStringLiteral("pick"), request.title});
    // An empty queue throws, whereas a queued nullopt is a valid answer meaning cancelled. The row
    // is not checked against the request.
    if (picks_.empty())
        throw UnexpectedInteraction("no answer queued for the lookup: " + request.title.toStdString());
    auto row = picks_.front();
    picks_.pop_front();
    return row;
}

std::optional<std::vector<std::size_t>> ScriptedInteraction::PickRows(const MultiPickRequest& request) {
    multiPickRequests_.push_back(request);
    titles_.append(request.title);
    events_.push_back({QStringLiteral("picks"), request.title});
    if (multiPicks_.empty())
        throw UnexpectedInteraction("no answer queued for the list: " + request.title.toStdString());
    auto rows = multiPicks_.front();
    multiPicks_.pop_front();
    return rows;
}

int ScriptedInteraction::RunModal(TForm& form) {
    ++modalCount_;
    titles_.append(form.Caption());
    events_.push_back({QStringLiteral("modal"), form.Caption()});
    QPointer<TForm> guard(&form);
    form.BeginModal();
    std::function<void(TForm&)> act;
    if (!modals_.empty()) {
        // Removed before it runs, so if this function opens a second modal form, that form takes
        // the next entry.
        act = std::move(modals_.front());
        modals_.pop_front();
    }
    // Whatever the script does, the form leaves the modal state.
    struct Finish {
        QPointer<TForm>& form;
        void operator()() const {
            if (form && form->Modal())
                form->SetModalResult(mrCancel);
        }
        // Covers the script throwing. Being declared after guard, this object is destroyed first,
        // so its reference is still valid here.
        ~Finish() { (*this)(); }
    } finish{guard};
    // BeginModal may already have ended the modal state or destroyed the form; the queued function
    // is then used up without running.
    if (act && guard && guard->Modal())
        act(*guard);
    // Called explicitly because the return value is read before the destructor runs. A result the
    // script set by closing the form is kept.
    finish();
    return guard ? guard->ModalResult() : mrCancel;
}

void ScriptedInteraction::BusyChanged(bool on) {
    busy_.push_back(on);
    events_.push_back({QStringLiteral("busy"), on ? QStringLiteral("on") : QStringLiteral("off")});
}

// The title goes to titles_ and the prompt to the event; the initial text is ignored, so accepting
// it unchanged means queueing that same text.
std::optional<QString> ScriptedInteraction::AskText(const QString& title, const QString& prompt,
                                                    const QString&) {
    titles_.append(title);
    events_.push_back({QStringLiteral("ask"), prompt});
    if (texts_.empty())
        throw UnexpectedInteraction("no answer queued for the prompt: " + prompt.toStdString());
    auto text = texts_.front();
    texts_.pop_front();
    return text;
}

// The event holds the suggested path, which lets a test check the proposed file name.
std::optional<QString> ScriptedInteraction::AskSaveFileName(const QString& title, const QString& suggestedPath,
                                                            const QString&) {
    titles_.append(title);
    events_.push_back({QStringLiteral("save"), suggestedPath});
    if (savePaths_.empty())
        throw UnexpectedInteraction("no answer queued for the save dialog: " + title.toStdString());
    auto path = savePaths_.front();
    savePaths_.pop_front();
    return path;
}

}  // namespace vcl
