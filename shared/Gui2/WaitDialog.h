// A modal dialog shown while a worker thread runs.
#pragma once

#include "BaseDialog.h"

class QThread;

namespace Vorlen::Shared::Gui2 {

// Loads "/WaitDialog.qml" ("messageText" written, "actualWidth"/"actualHeight" read; no root
// signals: the user can neither move nor close it). exec() starts the thread, shows the wait
// cursor and returns when the thread has finished. The caller owns the thread and reads its
// results after exec() returns.
class WaitDialog : public BaseDialog {
    Q_OBJECT
public:
    WaitDialog(const QString &title, const QString &message, QThread *thread,
               QWidget *parent = nullptr);

    int exec() override;

protected:
    void initialize() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString title;
    QString message;
    QThread *thread = nullptr;
};

} // namespace Vorlen::Shared::Gui2
