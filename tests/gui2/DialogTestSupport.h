// Helpers for the dialog tests: driving a dialog through its QML root, answering the
// message boxes a dialog opens, and QML fixture folders.
#pragma once

#include "BaseDialog.h"
#include "DeviceView.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace DialogTest {

// Dialog files are read from the source tree's qml/base.
void useSourceQml();

// Emits a root signal of dialog's QML file; false when the root or the signal is missing.
bool emitRoot(Vorlen::Shared::Gui2::BaseDialog &dialog, const char *signal);
bool emitRoot(Vorlen::Shared::Gui2::BaseDialog &dialog, const char *signal, const QString &arg);

// Runs dialog.exec() with action queued to run inside the modal loop. A guard ends the
// loop with -100 after 10 s, so a dialog that never closes fails instead of hanging.
int execWith(QDialog &dialog, const std::function<void()> &action);

// Answers every message box that becomes modal while it lives by emitting answerSignal on
// the box's root ("okButtonClicked", "yesButtonClicked", ...) and records the boxes' texts.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(const char *answerSignal);
    void setAnswer(const char *answerSignal) { answer_ = answerSignal; }
    QStringList texts;
    QList<int> buttons; // the "buttons" root property of each box (0 when absent)
private:
    void poll();
    QByteArray answer_;
    QTimer timer_;
    int ticks_ = 0;
};

// The plain-text state of every QML Text item under root whose text is exactly text:
// true when at least one exists and all of them show it as plain text.
bool shownAsPlainText(QObject *root, const QString &text);

// A folder holding QML fixtures, selected as the dialog folder while it lives.
class QmlFixture {
public:
    QmlFixture();
    ~QmlFixture();
    void write(const QString &fileName, const QByteArray &content);
    QString path() const { return dir_.path(); }
private:
    QTemporaryDir dir_;
};

// Fixture of the dialog tests: dialog files come from the source tree.
class QmlDialogTest : public ::testing::Test {
protected:
    void SetUp() override { useSourceQml(); }
};

// A device record with the fields the dialogs read.
Vorlen::Shared::Gui2::DeviceView device(std::uint32_t serial, std::uint8_t status, const QByteArray &name);

} // namespace DialogTest
