// main() for test binaries that need a QApplication (widgets, QML, queued signals).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Headless by default: no desktop, no GPU, no stack dumps from Qt's own test hooks.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
