/*
 * Checks that with the default locale set to Brazilian Portuguese, installing the toolkit
 * translation makes Qt's own "Cancel" button text come back as "Cancelar".
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "GuiApp.h"

#include "host/HostStartup.h"

namespace {

TEST(ToolkitTranslationTest, TheToolkitsOwnDialogsSpeakPortuguese) {
    hosttest::GuiApp();
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("pt_BR")));
    ASSERT_TRUE(host::InstallToolkitTranslation()) << "qt6-translations-l10n is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    QLocale::setDefault(previous);
}

}  // namespace
