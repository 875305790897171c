// Renders every dialog of the library with sample data to <out>/<Dialog>.png, so the look
// can be checked without a desktop (run under QT_QPA_PLATFORM=offscreen).
//   vorlen-gui-screens <out-folder> [scale]
#include "AboutDialog.h"
#include "ChangePinVorlenDialog.h"
#include "ConfirmRegCodeDialog.h"
#include "EnterCodeDialog.h"
#include "GuiLibrary.h"
#include "MsgBox.h"
#include "PrintPinCodeDialog.h"
#include "PrintRegCodeDialog.h"
#include "RegAgentDialog.h"
#include "RegVorlenDialog.h"
#include "UnlockVorlenDialog.h"
#include "VorlenAgentDialog.h"
#include "WaitDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickWidget>
#include <QTextStream>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>

using namespace Vorlen::Shared::Gui2;

namespace {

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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool render(const QString &folder, const QString &name, const std::function<BaseDialog *()> &make)
{
    std::unique_ptr<BaseDialog> dialog;
    try {
        dialog.reset(make());
    } catch (const std::exception &e) {
        QTextStream(stderr) << name << ": " << e.what() << '\n';
        return false;
    }
    dialog->show();
    settle(250);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = dialog->grab().save(path);
    QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << path << '\n';
    dialog->hide();
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2)
        qputenv("QT_SCALE_FACTOR", argv[2]);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    registerGuiLibrary(QString());

    const QString program = QStringLiteral("Revuvidov Avuzu");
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
    ok &= render(folder, "WaitDialog", [&] {
        return new WaitDialog(program, QStringLiteral("Выполняется регистрация Ворлена…"), nullptr);
    });
    ok &= render(folder, "VorlenAgentDialog", [&] {
        auto *d = new VorlenAgentDialog;
        d->deviceConnected(sampleDevice(12345, 0x44, "Рабочий"), true);
        d->deviceConnected(sampleDevice(7, 0x02, "Новый <b>ключ</b>"), false);
        d->deviceConnected(sampleDevice(4242, 0xC4, "Бухгалтерия"), true);
        d->deviceConnected(sampleDevice(99, 0x84, nullptr), false);
        d->deviceConnected(sampleDevice(3100, 0x04, "Командировка"), false);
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
    return ok ? 0 : 1;
}
