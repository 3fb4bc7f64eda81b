#pragma once
#include <QPointer>

#include "vcl/Interaction.h"

#include <QWidget>

namespace vcl {

// The real windows: message boxes and questions in Portuguese, a lookup
// window with a search box, a list-picking window with check boxes, modal
// display in a nested event loop and a busy indicator over the main window.
class DesktopInteraction : public Interaction {
public:
    DesktopInteraction();
    ~DesktopInteraction() override;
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

    // The indicator while busy (null otherwise); tests read its state.
    QWidget* BusyIndicator() const { return busy_; }

private:
    QPointer<QWidget> busy_;
    int busyDepth_ = 0;
};

// The desktop's instance (the seam's default).
DesktopInteraction& Desktop();

}  // namespace vcl
