#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "vcl/Types.h"

class QWidget;

namespace vcl {

class TForm;
class TMdiMainForm;

// The application object, one per process: host and modules share it because
// the windowing layer is one shared library. It owns the windows created with
// it as owner and disposes of those still alive when the application ends.
// Needs a QApplication to exist.
class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    TMdiMainForm* MainForm() const { return mainForm_; }
    void SetMainForm(TMdiMainForm* form);

    // The system's name. It is not Qt's display name: the window system
    // would append that to every window title, which already names it.
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    // Forms owned by the application; it deletes those left when it ends.
    void AdoptForm(TForm* form);
    std::vector<TForm*> OwnedForms() const;
    void DestroyOwnedForms();

    void ProcessMessages();

    // Starts listening to the QApplication once there is one.
    void AttachToQt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFocusChanged(QWidget* old, QWidget* now);

    bool attached_ = false;
    QString title_;
    int lastFocusReason_ = 0;  // Qt::FocusReason of the latest focus-in

    QPointer<TMdiMainForm> mainForm_;
    std::vector<QPointer<TForm>> owned_;
};

TApplication& Application();

// The application-wide cursor. Reading it gives what was last set; setting a
// wait cursor puts an override cursor on the whole application, and
// crDefault removes every override.
class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    // Forms alive in the process, in creation order.
    std::vector<TForm*> Forms() const;

private:
    TCursor cursor_ = crDefault;
};

TScreen& Screen();

// Number and date formats follow this locale: `name` such as "pt_BR"; empty
// takes the environment variable REC_LOCALE, then "pt_BR".
void SetApplicationLocale(const QString& name = {});

// The interface font's size in points: `pointSize`, or when negative the
// setting REC_UI_FONT_SIZE, else 8; 0 keeps the system's font. Needs the
// QApplication.
void SetApplicationFont(int pointSize = -1);

}  // namespace vcl
