// Every dialog file of qml/base: loads cleanly, meets the common root contract, and shows
// without QML warnings (broken bindings, unknown properties).
#include "AboutDialog.h"
#include "ChangePinVorlenDialog.h"
#include "ConfirmRegCodeDialog.h"
#include "DialogTestSupport.h"
#include "EnterCodeDialog.h"
#include "MsgBox.h"
#include "PrintPinCodeDialog.h"
#include "PrintRegCodeDialog.h"
#include "RegAgentDialog.h"
#include "RegVorlenDialog.h"
#include "UnlockVorlenDialog.h"
#include "VorlenAgentDialog.h"
#include "WaitDialog.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {

// Collects the QML warnings of one case. The loop clears it before each dialog is made and reads
// it only after the previous handler is back, so one dialog's warnings never count against the
// next.
QStringList g_warnings;

// Warnings of the QML engine name the file they come from; the platform's own notices
// (the offscreen plugin) do not concern the files.
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // context.file may be null, so an empty string takes its place. A message counts as coming
    // from QML when its source file ends in .qml or its text names a .qml file.
    const bool fromQml = QString::fromUtf8(context.file ? context.file : "").endsWith(QLatin1String(".qml")) ||
                         message.contains(QLatin1String(".qml"));
    // Debug and info messages are dropped. Warnings, critical and fatal messages from QML are
    // kept.
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        g_warnings.append(message);
}

class DialogFilesTest : public QmlDialogTest {};

} // namespace

// Each case builds one dialog, shows it and records the root, the contract and the size. It then
// destroys the dialog and only afterwards checks the records, labelled with the case name.
TEST_F(DialogFilesTest, EveryFileLoadsMeetsTheCommonContractAndShowsWithoutWarnings)
{
    // One string fills every title and text argument; only that the dialogs accept it matters
    // here.
    const QString t = QStringLiteral("Заголовок");
    // make returns a new dialog, which the loop takes over in a unique_ptr.
    const struct {
        const char *name;
        std::function<BaseDialog *()> make;
    } cases[] = {
        {"MessageBoxInformation", [&] { return new MsgBoxInformation(t, t); }},
        {"MessageBoxWarning", [&] { return new MsgBoxWarning(t, t); }},
        {"MessageBoxError", [&] { return new MsgBoxCritical(t, t); }},
        {"MessageBoxQuestion", [&] { return new MsgBoxQuestion(t, t); }},
        {"WaitDialog", [&] { return new WaitDialog(t, t, nullptr); }},
        {"VorlenAgentDialog", [&] {
             // Two devices with opposite flags are added before showing, so the dialog is shown
             // with content and not empty.
             auto *d = new VorlenAgentDialog;
             d->deviceConnected(device(7, 0x44, "a"), true);
             d->deviceConnected(device(8, 0x02, "b"), false);
             return d;
         }},
        {"EnterCodeDialog", [&] { return new EnterPinCodeDialog(t, t, t); }},
        {"RegVorlenDialog", [&] { return new RegVorlenDialog(t); }},
        {"ConfirmRegCodeDialog", [&] { return new ConfirmRegCodeDialog(t, t, t); }},
        {"UnlockVorlenDialog", [&] { return new UnlockVorlenDialog(t); }},
        {"ChangePinVorlenDialog", [&] { return new ChangePinVorlenDialog(t); }},
        {"PrintRegCodeDialog", [&] { return new PrintRegCodeDialog(t, t, t, t, QString()); }},
        {"PrintPinCodeDialog", [&] { return new PrintPinCodeDialog(t, t, t, t, false); }},
        {"AboutDialog", [&] { return new AboutDialog(t, t, t); }},
        {"RegAgentDialog", [&] { return new RegAgentDialog(t, t, t); }},
    };
    for (const auto &c : cases) {
        g_warnings.clear();
        // The handler is installed before the dialog is constructed, so warnings raised while its
        // QML loads are caught as well.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        std::unique_ptr<BaseDialog> dialog(c.make());
        dialog->show();
        // Runs the queued events of show, such as the first layout and binding updates, before
        // root and size are read.
        QCoreApplication::processEvents();
        QObject *root = dialog->rootObject();
        const bool hasRoot = root != nullptr;
        // The contract is that the root declares both signals with exactly these signatures.
        // Without a root the check short-circuits to false.
        const bool contract = hasRoot && root->metaObject()->indexOfSignal("positionChanged(int,int)") >= 0 &&
                              root->metaObject()->indexOfSignal("closeClicked()") >= 0;
        const int width = dialog->width();
        const int height = dialog->height();
        dialog.reset(); // a print dialog would ask before closing; destroying it does not
        // The previous handler is restored before any expectation runs, so each case leaves the
        // message handling as it found it.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(hasRoot) << c.name;
        EXPECT_TRUE(contract) << c.name;
        // A dialog that came up collapsed or unsized fails these lower bounds.
        EXPECT_GT(width, 200) << c.name;
        EXPECT_GT(height, 80) << c.name;
        EXPECT_TRUE(g_warnings.isEmpty()) << c.name << ": " << g_warnings.join(QLatin1Char('\n')).toStdString();
    }
}
