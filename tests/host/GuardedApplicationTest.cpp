/*
 * Posts events to objects whose handlers throw, and checks that the failures end up as recorded
 * messages instead of escaping from the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>

#include "GuiApp.h"
#include "rtl/Exceptions.h"
#include "vcl/testing/ScriptedInteraction.h"

namespace {

// Something whose event handler lets a failure escape, as a careless handler
// of a screen might.
class Throwing : public QObject {
public:
    explicit Throwing(std::function<void()> raise) : raise_(std::move(raise)) {}
    bool event(QEvent* e) override {
        // Reacts to the posted user event alone; other events Qt sends the object take the normal
        // path.
        if (e->type() == QEvent::User) raise_();
        return QObject::event(e);
    }

private:
    std::function<void()> raise_;
};

TEST(GuardedApplicationTest, AFailureEscapingAHandlerIsShownAndTheLoopCarriesOn) {
    hosttest::GuiApp();
    vcl::ScriptedInteraction ui;

    Throwing shown([] { throw rtl::Exception("Falha no tratador"); });
    Throwing foreign([] { throw std::runtime_error("falha de biblioteca"); });
    Throwing silent([] { rtl::Abort(); });
    QCoreApplication::postEvent(&shown, new QEvent(QEvent::User));
    // Posted between the two others: Abort must leave no message, and the one after it must still
    // be delivered.
    QCoreApplication::postEvent(&silent, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&foreign, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(ui.Errors(), (QStringList{"Falha no tratador", "falha de biblioteca"}));
}

}  // namespace
