#include "WaitDialog.h"

#include "GuiLibrary.h"
#include "TraceLog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QThread>

namespace Vorlen::Shared::Gui2 {

WaitDialog::WaitDialog(const QString &title, const QString &message, QThread *thread,
                       QWidget *parent)
    : BaseDialog(parent), title(title), message(message), thread(thread)
{
    setQML(qmlFolder() + QStringLiteral("/WaitDialog.qml"));
    // finished() comes from the worker thread and is queued to the dialog, so a thread that
    // ends before the modal loop runs still closes the dialog once the loop starts.
    if (thread)
        connect(thread, &QThread::finished, this, &QWidget::close);
}

void WaitDialog::initialize()
{
    if (!attachRootObject("rootObject is NULL!"))
        return;
    setWindowTitle(title);
    setRootProperty("messageText", message);
}

int WaitDialog::exec()
{
    qCDebug(lcVorlenGui) << "Vorlen::Shared::Gui2::WaitDialog::exec";
    setCursor(Qt::WaitCursor);
    if (thread)
        thread->start(QThread::InheritPriority);
    const int result = QDialog::exec();
    setCursor(Qt::ArrowCursor);
    return result;
}

void WaitDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog while the worker still runs, and the caller would read
    // results that are not there yet: the dialog ends only with its thread.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    BaseDialog::keyPressEvent(event);
}

} // namespace Vorlen::Shared::Gui2
