// Renders every dialog of the library with sample data to <out>/<Dialog>.png, so the look
// can be checked without a desktop (run under QT_QPA_PLATFORM=offscreen).
// Qt's own print dialog is rendered too, with Qt's translations loaded as the agent loads
// them; the run fails when any of its texts is still English.
//   vorlen-gui-screens <out-folder> [scale]
#include "AboutDialog.h"
#include "ChangePinVorlenDialog.h"
#include "ConfirmRegCodeDialog.h"
#include "EnterCodeDialog.h"
#include "GuiLibrary.h"
#include "MsgBox.h"
#include "PrintPinCodeDialog.h"
#include "PrintRegCodeDialog.h"
#include "QtTranslations.h"
#include "RegAgentDialog.h"
#include "RegVorlenDialog.h"
#include "UnlockVorlenDialog.h"
#include "VorlenAgentDialog.h"
#include "WaitDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextStream>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>

using namespace Vorlen::Shared::Gui2;

namespace {

// Builds a sample record whose path ends in the serial, so serial 7 gives ".../sample-7". The name
// is copied as its UTF-8 bytes, at most 64 of them, over a zeroed buffer, so a shorter name ends
// in zeros. A null name instead sets every byte to 0xFF.
DeviceView sampleDevice(std::uint32_t serial, std::uint8_t status, const char *name)
{
    DeviceView info;
    info.path = "/run/vorlen/devices/sample-" + std::to_string(serial);
    info.serialNumber = serial;
    info.status = status;
    info.name.fill(0);
    if (name)
        std::memcpy(info.name.data(), name, std::min<std::size_t>(std::strlen(name), 64));
    else
        info.name.fill(0xFF);
    return info;
}

// Spins the event loop for ms milliseconds, each pass processing events for up to 20 ms, so the
// QML views load, lay out and paint before a grab; it returns only once the time has passed, even
// with nothing to do.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pictures window, shown, to <folder>/<name>.png.
bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    settle(250);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grab() paints the widget into a pixmap, and the saved format follows the .png suffix of
    // path.
    const bool saved = window.grab().save(path);
    QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << path << '\n';
    window.hide();
    return saved;
}

bool render(const QString &folder, const QString &name, const std::function<BaseDialog *()> &make)
{
    // A constructor that throws a std::exception counts as a failed picture and does not end the
    // run; the unique_ptr deletes the dialog once it has been saved.
    std::unique_ptr<BaseDialog> dialog;
    try {
        dialog.reset(make());
    } catch (const std::exception &e) {
        QTextStream(stderr) << name << ": " << e.what() << '\n';
        return false;
    }
    return save(*dialog, folder, name);
}

// The texts a user reads on the visible controls of window: button, label, group and tab
// texts and the entries of the choice lists.
QStringList visibleTexts(const QWidget &window)
{
    QStringList texts;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
        if (button->isVisible())
            texts << button->text();
    for (const QLabel *label : window.findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    for (const QGroupBox *group : window.findChildren<QGroupBox *>())
        if (group->isVisible())
            texts << group->title();
    // The visibility test sits in the loop condition, so a hidden tab widget or list adds none of
    // its entries.
    for (const QTabWidget *tabs : window.findChildren<QTabWidget *>())
        for (int i = 0; tabs->isVisible() && i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    for (const QComboBox *box : window.findChildren<QComboBox *>())
        for (int i = 0; box->isVisible() && i < box->count(); ++i)
            texts << box->itemText(i);
    // Controls with no text, such as icon-only buttons, would leave empty entries, so these are
    // dropped.
    texts.removeAll(QString());
    return texts;
}

// Qt's print dialog as the agent shows it. Every text with a word of Latin letters fails
// (mnemonics, file names and the paper sizes' unit names aside).
bool renderQtPrintDialog(const QString &folder)
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    // Lets the dialog offer printing to a file, so the controls for that choice are part of the
    // check.
    dialog.setOption(QAbstractPrintDialog::PrintToFile);
    dialog.show();
    settle(250);
    // The options part ("Options >>") opens too, so its tabs are read and pictured as well.
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text().endsWith(QStringLiteral(">>")))
            button->click();
    // Lets the options part lay out after the click, before any text is read.
    settle(100);
    // Any run of two or more ASCII letters between word boundaries counts as a word; "A4" has one
    // letter before a digit and never matches.
    static const QRegularExpression english(QStringLiteral("\\b[A-Za-z]{2,}\\b"));
    // Each matched word is checked whole against this list. "Letter (8.5 x 11 in)" yields Letter
    // and in, both allowed, and x is too short to match; "Print" is not allowed and fails.
    static const QRegularExpression allowed(QStringLiteral("^(PDF|mm|in|pt|dpi|Letter|Legal|A\\d|B\\d|C\\d|DL|[\\w./-]+\\.pdf)$"));
    // Each page of the options is read in turn; the picture shows the first.
    QStringList texts = visibleTexts(dialog);
    for (QTabWidget *tabs : dialog.findChildren<QTabWidget *>()) {
        // The tabs are walked from the last down to the first, so the first page is current again
        // when save() pictures the dialog.
        for (int i = tabs->count() - 1; i >= 0; --i) {
            tabs->setCurrentIndex(i);
            settle(50);
            texts << visibleTexts(dialog);
        }
    }
    QStringList untranslated;
    for (const QString &text : texts) {
        // Ampersands are removed first, so a mnemonic such as "&Print" reads as "Print".
        const QString plain = QString(text).remove(QLatin1Char('&'));
        for (auto it = english.globalMatch(plain); it.hasNext();) {
            if (!allowed.match(it.next().captured()).hasMatch()) {
                // One bad word is enough to list a text, and it is listed only once; break skips
                // the rest of its words.
                if (!untranslated.contains(plain))
                    untranslated << plain;
                break;
            }
        }
    }
    // The picture is saved even when texts are untranslated, so the failing dialog can still be
    // looked at.
    bool ok = save(dialog, folder, QStringLiteral("QtPrintDialog"));
    if (!untranslated.isEmpty()) {
        QTextStream(stdout) << "FAILED QtPrintDialog: English texts: " << untranslated.join(QStringLiteral(" | ")) << '\n';
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The optional scale goes into QT_SCALE_FACTOR before QApplication is built, since Qt reads it
    // at start-up; "2" gives pictures at twice the size.
    if (argc > 2)
        qputenv("QT_SCALE_FACTOR", argv[2]);
    QApplication app(argc, argv);
    // Translations are loaded before any dialog exists, so Qt's print dialog is built with them,
    // as in the agent.
    Vorlen::Console::installQtTranslations(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    registerGuiLibrary(QString());

    const QString program = QStringLiteral("Revuvidov Avuzu");
    // Each render's result is and-ed in, so one failure marks the run as failed without stopping
    // the later pictures; the exit code is 1 if any failed.
    bool ok = true;
    ok &= render(folder, "MessageBoxInformation", [&] {
        return new MsgBoxInformation(program, QStringLiteral("Ворлен [Имя: Рабочий, Серийный номер: 0000012345] успешно зарегистрирован."));
    });
    ok &= render(folder, "MessageBoxWarning", [&] {
        return new MsgBoxWarning(program, QStringLiteral("Подключенный Ворлен находится в заблокированном состоянии.\nДальнейшая работа с ним невозможна."));
    });
    ok &= render(folder, "MessageBoxError", [&] {
        return new MsgBoxCritical(program, QStringLiteral("Не найден файл с описание окна. Подробности в логе"));
    });
    ok &= render(folder, "MessageBoxQuestion", [&] {
        return new MsgBoxQuestion(program, QStringLiteral("Код регистрации и  PIN-код не были распечатаны.\nРаспечатать?"));
    });
    ok &= render(folder, "MessageBoxQuestionYesNo", [&] {
        return new MsgBoxQuestion(program, QStringLiteral("Отменить регистрацию Ворлена?"), nullptr,
                                  QMessageBox::Yes | QMessageBox::No);
    });
    // With a null thread no finished() connection is made, and save() only shows the dialog and
    // never calls exec(), so no thread is started.
    ok &= render(folder, "WaitDialog", [&] {
        return new WaitDialog(program, QStringLiteral("Выполняется регистрация Ворлена…"), nullptr);
    });
    // Five rows with different status bytes and registration flags fill the list with varied
    // status texts and name cases, including markup inside a name and the all-0xFF name.
    ok &= render(folder, "VorlenAgentDialog", [&] {
        auto *d = new VorlenAgentDialog;
        d->deviceConnected(sampleDevice(12345, 0x44, "Рабочий"), true);
        d->deviceConnected(sampleDevice(7, 0x02, "Новый <b>ключ</b>"), false);
        d->deviceConnected(sampleDevice(4242, 0xC4, "Бухгалтерия"), true);
        d->deviceConnected(sampleDevice(99, 0x84, nullptr), false);
        d->deviceConnected(sampleDevice(3100, 0x04, "Командировка"), false);
        d->rootObject()->setProperty("menuOffered", true); // as on a desktop without a tray
        return d;
    });
    ok &= render(folder, "EnterPinCodeDialog", [&] {
        return new EnterPinCodeDialog(QStringLiteral("Доступ к Ворлену"), QStringLiteral("Рабочий"),
                                      QStringLiteral("0000012345"));
    });
    ok &= render(folder, "EnterRegCodeDialog", [&] {
        return new EnterRegCodeDialog(QStringLiteral("Аннулирование регистрации Ворлена"),
                                      QStringLiteral("Рабочий"), QStringLiteral("0000012345"));
    });
    ok &= render(folder, "RegVorlenDialog", [&] {
        return new RegVorlenDialog(QStringLiteral("Регистрация Ворлена"));
    });
    ok &= render(folder, "ConfirmRegCodeDialog", [&] {
        return new ConfirmRegCodeDialog(QStringLiteral("Регистрация Ворлена"), QStringLiteral("Рабочий"),
                                        QStringLiteral("0000012345"));
    });
    ok &= render(folder, "UnlockVorlenDialog", [&] {
        return new UnlockVorlenDialog(QStringLiteral("Разблокирование Ворлена"));
    });
    ok &= render(folder, "ChangePinVorlenDialog", [&] {
        return new ChangePinVorlenDialog(QStringLiteral("Смена PIN кода Ворлена"));
    });
    ok &= render(folder, "PrintRegCodeDialog", [&] {
        return new PrintRegCodeDialog(QStringLiteral("Регистрация Ворлена"), QStringLiteral("Рабочий"),
                                      QStringLiteral("0000012345"), QStringLiteral("4818203957716620"),
                                      QStringLiteral("583920"));
    });
    ok &= render(folder, "PrintPinCodeDialog", [&] {
        return new PrintPinCodeDialog(QStringLiteral("Разблокирование Ворлена"), QStringLiteral("Рабочий"),
                                      QStringLiteral("0000012345"), QStringLiteral("204617"), true);
    });
    ok &= render(folder, "AboutDialog", [&] {
        return new AboutDialog(QStringLiteral("ПАК \"Личный Ворлен\""), program,
                               QStringLiteral("1.0 (build 42) 16.12.2026"));
    });
    ok &= render(folder, "RegAgentDialog", [&] {
        return new RegAgentDialog(QStringLiteral("Revuvidov Avuzu. Регистрация"),
                                  QStringLiteral("Имя компьютера"), QStringLiteral("buh-ws-014"));
    });
    ok &= renderQtPrintDialog(folder);
    return ok ? 0 : 1;
}
