#include "ModalAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace desktoptest {

ModalAnswers::ModalAnswers() {
    // Polls like eyes on the screen: the nested loop of a modal window keeps
    // the timer running while the window waits for its answer.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswers::Look);
    timer_.start();
}

ModalAnswers::~ModalAnswers() = default;

void ModalAnswers::Clear() {
    messages_.clear();
    titles_.clear();
    unexpected_.clear();
}

bool ModalAnswers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide)
        std::erase_if(answered_, [watched](const QPointer<QWidget>& w) { return !w || w == watched; });
    return QObject::eventFilter(watched, event);
}

void ModalAnswers::Look() {
    std::erase_if(answered_, [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || QApplication::activeWindow() != modal)
        return;
    for (const auto& w : answered_)
        if (w == modal) {
            // Answered and still waiting: the answer did not close it. Like a
            // person giving up, Esc, so the test fails instead of hanging.
            if (modal->property("answeredAt").isValid() &&
                modal->property("answeredAt").toLongLong() + 3000 < QDateTime::currentMSecsSinceEpoch()) {
                unexpected_.append(modal->windowTitle() + QStringLiteral(": ficou aberta após a resposta"));
                modal->setProperty("answeredAt", QVariant());
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Escape);
            }
            return;
        }
    answered_.emplace_back(modal);
    modal->setProperty("answeredAt", QVariant());
    modal->installEventFilter(this);  // a window shown again is a new question
    titles_.append(modal->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        messages_.append(box->text());
    if (answers_.empty()) {
        unexpected_.append(modal->windowTitle() + QStringLiteral(": ") +
                           (qobject_cast<QMessageBox*>(modal) ? qobject_cast<QMessageBox*>(modal)->text()
                                                              : modal->objectName()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Escape);
        return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    // Answered from a timer of its own: a timer's handler is not run again
    // while it is still running, and an answer may open the next window.
    QPointer<QWidget> window(modal);
    QTimer::singleShot(0, this, [window, answer = std::move(answer)] {
        if (!window)
            return;
        answer(*window);
        if (window && window->isVisible())
            window->setProperty("answeredAt", QDateTime::currentMSecsSinceEpoch());
    });
}

ModalAnswers::Answer PressKey(int key, Qt::KeyboardModifiers modifiers) {
    return [key, modifiers](QWidget& window) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &window)
            target = &window;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    };
}

ModalAnswers::Answer ClickButton(const QString& caption) {
    return [caption](QWidget& window) {
        for (auto* button : window.findChildren<QAbstractButton*>())
            if (button->text() == caption && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString() << " on " << window.windowTitle().toStdString();
        QTest::keyClick(&window, Qt::Key_Escape);
    };
}

}  // namespace desktoptest
