// The four message boxes and the helpers that show them modally.
#pragma once

#include "BaseDialog.h"

#include <QMessageBox>

namespace Vorlen::Shared::Gui2 {

// Result codes (the values of QMessageBox's standard buttons); any other way of closing a
// box gives 0.
enum MsgBoxResult : int {
    MsgBoxClosed = 0,
    MsgBoxOk = QMessageBox::Ok,         // 0x400
    MsgBoxYes = QMessageBox::Yes,       // 0x4000
    MsgBoxNo = QMessageBox::No,         // 0x10000
    MsgBoxCancel = QMessageBox::Cancel, // 0x400000
};

// Root contract: "messageText" (written, shown as plain text), "captionText" (optional).
class MsgBox : public BaseDialog {
    Q_OBJECT
public:
    MsgBox(const QString &title, const QString &message, QWidget *parent = nullptr);

protected:
    void initialize() override;

    QString title;
    QString message;
};

// A box with the one button "okButtonClicked()", which gives Ok. qmlFile is the file name
// under the QML folder ("/File.qml").
class MsgBoxOkOnly : public MsgBox {
    Q_OBJECT
public slots:
    void okClicked();
protected:
    MsgBoxOkOnly(const QString &title, const QString &message, const QString &qmlFile, QWidget *parent);
    void initialize() override;
};

// "/MessageBoxInformation.qml".
class MsgBoxInformation : public MsgBoxOkOnly {
    Q_OBJECT
public:
    MsgBoxInformation(const QString &title, const QString &message, QWidget *parent = nullptr);
};

// "/MessageBoxWarning.qml".
class MsgBoxWarning : public MsgBoxOkOnly {
    Q_OBJECT
public:
    MsgBoxWarning(const QString &title, const QString &message, QWidget *parent = nullptr);
};

// "/MessageBoxError.qml".
class MsgBoxCritical : public MsgBoxOkOnly {
    Q_OBJECT
public:
    MsgBoxCritical(const QString &title, const QString &message, QWidget *parent = nullptr);
};

// "/MessageBoxQuestion.qml": "yesButtonClicked()", "noButtonClicked()",
// "cancelButtonClicked()" give Yes, No, Cancel. The wanted buttons are written to the root
// property "buttons" (int, QMessageBox::StandardButtons) when the file declares it; the file
// decides which buttons it offers.
class MsgBoxQuestion : public MsgBox {
    Q_OBJECT
public:
    MsgBoxQuestion(const QString &title, const QString &message, QWidget *parent = nullptr,
                   QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No |
                                                          QMessageBox::Cancel);
public slots:
    void yesClicked();
    void noClicked();
    void cancelClicked();
protected:
    void initialize() override;
private:
    QMessageBox::StandardButtons buttons_;
};

// Show a box modally and return its result. Callers pass the program name
// "Revuvidov Avuzu" as the title, or inside a dialog that dialog's own title.
// They throw QmlFileError when the box's QML file is missing.
int showCritical(QWidget *parent, const QString &title, const QString &text);
int showInformation(QWidget *parent, const QString &title, const QString &text);
int showWarning(QWidget *parent, const QString &title, const QString &text);
int showQuestion(QWidget *parent, const QString &title, const QString &text,
                 QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);

} // namespace Vorlen::Shared::Gui2
