#include <QApplication>
#include <gtest/gtest.h>

#include "vcl/Form.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left to the end of the process: windows and modules go before it.
    auto* app = new QApplication(argc, argv);
    (void)app;
    vcl::SetApplicationLocale(QStringLiteral("pt_BR"));
    vcl::SetApplicationFont();
    vcl::Application();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
