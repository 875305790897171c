// Registration, cancellation, PIN change and unlock from the device manager: the real
// MainWindow with an emulated device (vorlen-device-sim), every dialog answered through
// its QML root, printouts written to PDF and read back with pdftotext.
#include "AgentTestKit.h"

#include "AuthServerManager.h"
#include "BaseCommand.h"
#include "CancelRegistrationCommand.h"
#include "ChangePinCommand.h"
#include "GuiLibrary.h"
#include "MainWindow.h"
#include "VorlenDeviceChannel.h"
#include "PrintPinCodeDialog.h"
#include "PrintRegCodeDialog.h"
#include "PrinterChooser.h"
#include "Provisioning.h"
#include "RegistrationCommand.h"
#include "TestSupport.h"
#include "UnlockCommand.h"
#include "VorlenAgentDialog.h"
#include "VorlenListModel.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>

// Failure messages show texts, not their UTF-16 units.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace VorlenTest;
using namespace Vorlen::Core::AuthenticationServer;
using Vorlen::Shared::Gui2::BaseDialog;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSerial = 5150;
// The serial number in the text form the agent uses for it, 5150 padded with zeros to ten digits.
// The recorded signals and the QML row functions are matched and called with this text, so it must
// equal what info.serialNumberText() returns.
const QString kSerialText = QStringLiteral("0000005150");
// The name the emulated device is started with (through --name). It is the name in every log line
// and box until a registration renames the device to kNewName.
const QString kName = QStringLiteral("Флешка");
const QString kNewName = QStringLiteral("Рабочий диск"); // the name given at registration
constexpr auto kLimit = 60s; // worker pauses and device timeouts included

// The critical box text the registration tests expect when a registration ends without success: a
// wrong code, a cancelled confirmation or a pulled device.
const QString kRegFailure = QStringLiteral("Не удалось выполнить регистрацию Ворлена");
// A whole recorded event, level prefix included, with %1 for the serial text. It is passed to the
// one-argument recorder.indexOf after arg() is applied.
const QString kRegFailureLog = QStringLiteral("log:ERROR:Регистрацию Ворлена [Серийный номер: %1] выполнить не удалось");
// The two lines of the warning box shown once the device blocks. The matching log line in the
// blocking test uses the same words but puts the device description between them.
const QString kBlockedText =
    QStringLiteral("Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен заблокирован.");

// Prints to a new PDF file on every use, as a user choosing "print to file" would.
class PdfPrinter : public Vorlen::Shared::Gui2::PrinterChooser {
public:
    // folder is where the PDF files go. It is normally env.folder(), so the files disappear with
    // the test environment.
    explicit PdfPrinter(QString folder) : folder_(std::move(folder)) {}
    // Called each time a print dialog prints. It always accepts, as a user pressing Print would,
    // and never shows a window, so the parent widget is not used.
    bool choosePrinter(QPrinter &printer, QWidget *) override
    {
        // The index is the number of files handed out before this one: the first print gives
        // print-0.pdf and the next print-1.pdf. A test can therefore count the printouts and read
        // each one back separately.
        files << QStringLiteral("%1/print-%2.pdf").arg(folder_).arg(files.size());
        printer.setOutputFormat(QPrinter::PdfFormat);
        // With PDF as the output format, the printout goes to this file instead of a device.
        printer.setOutputFileName(files.last());
        return true;
    }
    // Every path given out, in order. A path is added before anything is printed, so a printout
    // that failed still counts.
    QStringList files;

private:
    QString folder_;
};

// The pages of a PDF file as text.
QStringList pdfPages(const QString &path)
{
    // Runs pdftotext from the PATH. The trailing "-" makes it write the text to standard output
    // instead of a file.
    QProcess process;
    // UTF-8 output lets the Cyrillic texts be decoded with fromUtf8 below.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // If the program cannot start or runs longer than 30 s, the result is an empty list. The
    // callers treat that as a failed page check.
    if (!process.waitForFinished(30000))
        return {};
    // pdftotext ends every page with a form feed, so splitting on it gives one entry per page.
    // SkipEmptyParts drops the empty piece after the last form feed, so a one-page PDF yields
    // exactly one entry.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// Calls a function of a dialog's QML root by name, with no arguments. It is false when there is no
// root or the call fails. In the answers chained with && below, a failed step stops the steps
// after it.
bool invoke(QObject *root, const char *signal)
{
    return root && QMetaObject::invokeMethod(root, signal);
}

// The shared fixture. Each test gets a fresh environment, recorder, dialog driver, PDF printer and
// emulator. The window is built only when a test calls startWindow, so a test can prepare the
// database and the device state first.
class CommandsTest : public ::testing::Test {
protected:
    // The QML library is registered once for the suite, before any dialog is built.
    static void SetUpTestSuite() { Vorlen::Shared::Gui2::registerGuiLibrary(binDir() + "/qml/base"); }

    void SetUp() override
    {
        // The recorder becomes the log sink before anything logs, so log lines arrive as
        // "log:LEVEL:" events among the dialog and signal events. Tests can then check the order
        // of all three kinds.
        globalLog.store(&recorder);
        // The computer registration stores the default server PIN, which the commands send.
        prepareServerDatabase(env.dbPath(), Vorlen::Platform::provisioning().defaultServerPin, "computer");
        // By default, message boxes of these three kinds are closed with OK. A later answer for
        // the same class replaces the earlier one, which PinCommandsTest relies on for the PIN
        // dialog.
        driver.answer("MsgBoxInformation", DialogDriver::press("okButtonClicked"));
        driver.answer("MsgBoxCritical", DialogDriver::press("okButtonClicked"));
        driver.answer("MsgBoxWarning", DialogDriver::press("okButtonClicked"));
        // The registration printout records the code and PIN from the root's properties before
        // printing. It sets the PDF chooser before pressing print so the printout lands in
        // printer.files, then closes the dialog.
        driver.answer("PrintRegCodeDialog", [this](BaseDialog *dialog, QObject *root) {
            printedCode = root->property("regCodeVorlen").toString();
            printedPin = root->property("pinCodeVorlen").toString();
            qobject_cast<Vorlen::Shared::Gui2::PrintRegCodeDialog *>(dialog)->setPrinterChooser(&printer);
            return invoke(root, "printButtonClicked") && invoke(root, "closeClicked");
        });
        // The PIN printout answer works the same way. isUnlock tells an unlock printout from a
        // PIN-change one, and the tests check that flag through printedUnlock.
        driver.answer("PrintPinCodeDialog", [this](BaseDialog *dialog, QObject *root) {
            printedPin = root->property("pinCodeVorlen").toString();
            printedUnlock = root->property("isUnlock").toBool();
            qobject_cast<Vorlen::Shared::Gui2::PrintPinCodeDialog *>(dialog)->setPrinterChooser(&printer);
            return invoke(root, "printButtonClicked") && invoke(root, "closeClicked");
        });
    }

    // The window goes first, while the emulator may still run and the recorder is still the log
    // sink, so anything logged during its destruction reaches a live recorder. The sink is cleared
    // last, before the member recorder is destroyed.
    void TearDown() override
    {
        window.reset();
        sim.reset();
        globalLog.store(nullptr);
    }

    // The emulator's command line. The state file in the test folder keeps the device's
    // registration between emulator runs, so a device registered by registerOn comes back
    // registered at plug. An empty pin starts a device without a PIN.
    QStringList deviceArguments(const std::string &pin) const
    {
        QStringList arguments{"--name", kName, "--state-file", env.file("device.state")};
        if (!pin.empty())
            arguments << "--pin" << QString::fromStdString(pin);
        return arguments;
    }

    // Registers the device (plugged in for the time of the run) on the database at dbPath
    // and returns its registration code.
    std::string registerOn(const QString &dbPath, const std::string &pin, bool confirmed = true)
    {
        // The device is registered straight on the database at dbPath, without the window. With
        // confirmed set to false, the device is left as after a registration whose code was never
        // confirmed; the resumed-registration tests start from that.
        auto device = startDevice(env, kSerial, deviceArguments(pin));
        const std::string code = registerDevice(dbPath, *device, kSerial, pin, kName.toStdString(), confirmed);
        // Stopped before the test goes on, so the device only appears to the window when the test
        // plugs it in. Its state survives in the state file.
        device->stop();
        return code;
    }

    // The registration database of another computer (its own server id and PIN).
    QString prepareOtherComputer() const
    {
        const QString path = env.file("other.db");
        // The temporary object writes a database with a server id, PIN and description that differ
        // from this computer's. listsThisComputer can then tell the two entries on the device
        // apart.
        ServerDatabase(path, 0x3C3C0002, "271828", "other computer");
        setDatabaseVersion(path, 1, 1);
        return path;
    }

    // The workers' pause around a run: short, so the tests wait for the operations only;
    // the tests that pull a device out during the pause use the program's own 500 ms.
    std::chrono::milliseconds workerPause{20};

    // Builds the window with the current workerPause, so a test that wants a longer pause must set
    // it before calling this. The two signals are recorded, which lets tests order them against
    // log lines and dialogs.
    void startWindow()
    {
        window = std::make_unique<MainWindow>(nullptr, env.settings(), env.dataFolder(), &recorder);
        window->setWorkerEnvironment(WorkerEnvironment{VorlenDeviceChannel::opener(), workerPause});
        // Recorded as "signal:deviceConnect:" followed by the serial text. plug waits for this
        // event.
        QObject::connect(window.get(), &MainWindow::deviceConnect, [this](const VorlenDeviceList::Info &info, bool) {
            recorder.add("signal:deviceConnect:" + info.serialNumberText());
        });
        // Recorded as "signal:deviceUpdate:<serial>|state N|registered 0/1|blocked 0/1". The bools
        // print as 0 or 1, which the expected strings in the tests use.
        QObject::connect(window.get(), &MainWindow::deviceUpdate, [this](const VorlenDeviceList::Info &info, bool registered) {
            recorder.add(QStringLiteral("signal:deviceUpdate:%1|state %2|registered %3|blocked %4")
                             .arg(info.serialNumberText())
                             .arg(info.state())
                             .arg(registered)
                             .arg(info.isBlocked()));
        });
    }

    // Plugs the device in (the emulator with its saved state) and waits for its row.
    void plug(const std::string &pin = std::string())
    {
        // Replacing sim destroys any earlier emulator object first. The new one reads the same
        // state file, so the device returns with whatever the last run left on it.
        sim = std::make_unique<SimProcess>(env.deviceFolder(), kSerial, deviceArguments(pin));
        // If the emulator does not start, its error output becomes the failure message.
        ASSERT_TRUE(sim->start()) << sim->errorOutput().toStdString();
        // Any earlier connect event for this serial would satisfy this wait. That is why the
        // failed-rollback test clears the recorder before plugging in again.
        ASSERT_TRUE(waitFor([&] { return recorder.indexOf("signal:deviceConnect:", kSerialText) >= 0; }, kLimit));
    }

    // A button of the device manager's row.
    void press(const char *button)
    {
        // Calls the row function of the device manager's QML root with the serial text as its
        // argument, as a click on that row's button would. The test fails if no such function
        // exists.
        ASSERT_TRUE(QMetaObject::invokeMethod(window->agentDialog()->rootObject(), button, Q_ARG(QString, kSerialText)));
    }

    bool waitForEvent(const QString &prefix, const QString &text = QString())
    {
        // Polls the recorder until an event matches prefix and text the way recorder.indexOf
        // matches them, giving up after kLimit.
        return waitFor([&] { return recorder.indexOf(prefix, text) >= 0; }, kLimit);
    }

    // The commands of a kind that still exist (an erased command is deleted once idle).
    template <typename Command>
    bool commandGone()
    {
        // Waits up to 5 s for no command of this type to be left under the window. Tests call it
        // after the final box, so later checks see the state after the command ended.
        return waitFor([&] { return window->findChildren<Command *>().isEmpty(); }, 5s);
    }

    // The device as it answers now.
    VorlenDeviceList::Info readDevice() { return window->deviceList()->update(kSerial); }

    // True when one of the device's server entries carries this computer's id and a description
    // equal to the database's over all 64 bytes. Both the id and the full fixed-size name must
    // therefore match.
    bool listsThisComputer(const VorlenDeviceList::Info &device)
    {
        // Value-initialised, so the id and description are zero unless readAuthServer fills them.
        AuthServerRecord server{};
        window->authServerManager()->readAuthServer(server);
        for (const AuthServerEntry &entry : device.authServers)
            if (entry.id == server.id && std::memcmp(entry.name.data(), server.description, 64) == 0)
                return true;
        return false;
    }

    // Asks the window's server manager whether this computer's database has a row for the device.
    bool isRegisteredInDatabase() { return window->authServerManager()->isDeviceRegistered(kSerial); }

    // The classes of the dialogs shown from the entry that matches prefix/text on.
    QStringList dialogsFrom(const QString &prefix, const QString &text = QString()) const
    {
        // Each recorded dialog is "dialog:<class>:<text>"; field 1 of the ':' sections is the
        // class. For example, "dialog:WaitDialog:…" gives "WaitDialog".
        QStringList classes;
        const QStringList events = recorder.events();
        // When nothing matches, indexOf returns a negative index and max turns it into 0, so the
        // whole record is scanned.
        for (int i = std::max(0, recorder.indexOf(prefix, text)); i < events.size(); ++i)
            if (events[i].startsWith("dialog:"))
                classes << events[i].section(':', 1, 1);
        return classes;
    }

    // Opens the device with pin through the access operation (as the user does next).
    void expectAccessWith(const QString &pin, const QString &name = kName)
    {
        // The count of information boxes before the press, so the wait below needs a new box and
        // not one from earlier in the test.
        const int before = driver.seenCount("MsgBoxInformation");
        // This replaces any earlier answer for the PIN dialog, such as the cancel answer
        // PinCommandsTest installs.
        driver.answer("EnterPinCodeDialog", DialogDriver::enterAndPress("code", pin, "okButtonClicked"));
        press("accessButtonClicked");
        ASSERT_TRUE(waitFor([&] { return driver.seenCount("MsgBoxInformation") > before; }, kLimit))
            << recorder.events().join('\n').toStdString();
        // The last dialog seen must be the success box naming the device. Registration tests pass
        // kNewName because the registration renamed the device.
        EXPECT_EQ(driver.seen().back().text, QStringLiteral("Доступ к Ворлену [Имя: %1] получен").arg(name));
    }

    void expectNoSecretInLog(const QStringList &secrets) const
    {
        for (const QString &secret : secrets) {
            // Empty secrets are skipped, since every text contains the empty string; the PIN is
            // empty for a device registered without one.
            if (secret.isEmpty())
                continue;
            for (const QString &event : recorder.events()) {
                // Only log lines are checked. Dialog and signal events are not.
                if (event.startsWith("log:")) {
                    EXPECT_FALSE(event.contains(secret)) << "a secret reached the log: " << event.toStdString();
                }
            }
        }
    }

    // Members are built in this order: the driver takes the recorder's address and the printer
    // takes the environment's folder, so both must follow what they use.
    AgentEnvironment env;
    EventRecorder recorder;
    DialogDriver driver{&recorder};
    PdfPrinter printer{env.folder()};
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;
    // Set by the printout answers. After several printouts these hold the last one's values, and
    // "right" confirmations type printedCode.
    QString printedCode;
    QString printedPin;
    bool printedUnlock = false;
};

// --- primary registration ------------------------------------------------------------

struct PinChoice {
    // Names the test instance and is printed by PrintTo.
    const char *label;
    // Whether the registration dialog's PIN option is on.
    bool usePassword;
    // Whether the PIN is generated instead of typed.
    bool autoPin;
    // The PIN typed into both PIN fields when a PIN is chosen by hand; empty otherwise.
    QString pin;
};

// Makes googletest print the choice's label instead of its raw bytes.
void PrintTo(const PinChoice &choice, std::ostream *os)
{
    *os << choice.label;
}

// Adds scripted answers for the registration dialogs. Tests fill confirmSteps and questionAnswers
// before pressing the registration button, and each dialog that opens takes the next entry.
class PrimaryRegistrationTest : public CommandsTest {
protected:
    // Answers the registration dialog with the name and the PIN choice, the confirmation
    // from confirmSteps ("right", "wrong", "view", "cancel", "pull": pull the device out, then
    // cancel) and the wrong-code question from
    // questionAnswers ("yes", "no", "cancel").
    void answerRegistration(const PinChoice &choice)
    {
        // choice is captured by value because the answer lives on in the driver after this call.
        // The same PIN goes into both fields so the repeat check passes.
        driver.answer("RegVorlenDialog", [choice](BaseDialog *, QObject *root) {
            root->setProperty("nameVorlen", kNewName);
            root->setProperty("isUsePassword", choice.usePassword);
            root->setProperty("isAuto", choice.autoPin);
            root->setProperty("pinCode", choice.pin);
            root->setProperty("pinCodeRepeat", choice.pin);
            return invoke(root, "okButtonClicked");
        });
        driver.answer("ConfirmRegCodeDialog", [this](BaseDialog *, QObject *root) {
            // When the steps run out, the confirmation is cancelled, so an unexpected extra dialog
            // ends the run instead of waiting.
            const QString step = confirmSteps.isEmpty() ? QStringLiteral("cancel") : confirmSteps.takeFirst();
            if (step == "view")
                return invoke(root, "viewButtonClicked");
            // "pull" stops the emulator and falls through to the cancel below, so the rollback
            // that follows finds no device.
            if (step == "pull")
                sim->stop(); // the device is pulled out while the user looks at the code
            if (step == "cancel" || step == "pull")
                return invoke(root, "cancelButtonClicked");
            // "right" types the code from the last printout. Every other step types sixteen zeros
            // as a wrong code.
            root->setProperty("code", step == "right" ? printedCode : QStringLiteral("0000000000000000"));
            return invoke(root, "okButtonClicked");
        });
        // An answer such as "no" calls noButtonClicked. When the list is empty the question is
        // cancelled. The Latin-1 bytes last until the end of the statement, which covers the call.
        driver.answer("MsgBoxQuestion", [this](BaseDialog *, QObject *root) {
            const QString answer = questionAnswers.isEmpty() ? QStringLiteral("cancel") : questionAnswers.takeFirst();
            return invoke(root, (answer + "ButtonClicked").toLatin1().constData());
        });
    }

    // Consumed front first, one entry per confirmation dialog.
    QStringList confirmSteps;
    // Consumed front first, one entry per question box.
    QStringList questionAnswers;
};

// Runs the registration test once for each PinChoice below.
class PinChoiceTest : public PrimaryRegistrationTest, public ::testing::WithParamInterface<PinChoice> {};

TEST_P(PinChoiceTest, RegistrationEndsRegisteredWithThePrintedCodeAndPin)
{
    const PinChoice &choice = GetParam();
    startWindow();
    answerRegistration(choice);
    confirmSteps = {"right"};
    plug();
    // Before registering, the device shows state 2, the state these tests pair with "registered
    // 0". After registration they expect 4.
    ASSERT_EQ(readDevice().state(), 2);

    press("regButtonClicked");
    // The information box ends a successful registration. On failure the whole record is printed.
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();
    // The command must be deleted after the run, before the device and database are read.
    ASSERT_TRUE(commandGone<RegistrationCommand>());

    // One dialog per step of a successful registration: the form, the wait, the printout, the code
    // confirmation and the success box.
    const QStringList expected{"RegVorlenDialog", "WaitDialog", "PrintRegCodeDialog", "ConfirmRegCodeDialog",
                               "MsgBoxInformation"};
    EXPECT_EQ(dialogsFrom("dialog:RegVorlenDialog"), expected);
    EXPECT_GE(recorder.indexOf("dialog:WaitDialog:", "Выполняется регистрация Ворлена. Пожалуйста, подождите..."), 0);
    EXPECT_GE(recorder.indexOf("log:INFO:", QStringLiteral("Регистрация Ворлена [Имя: %1, Серийный номер: %2] выполнена успешно")
                                                .arg(kNewName, kSerialText)),
              0);
    EXPECT_EQ(driver.seen().back().text, "Регистрация Ворлена выполнена успешно");
    EXPECT_EQ(driver.seen().back().title, "Регистрация Ворлена");

    // The code and PIN shown and printed.
    EXPECT_TRUE(isDigits(printedCode.toStdString()) && printedCode.size() == 16) << printedCode.toStdString();
    // One printout, which has one page without a PIN and two pages with one.
    ASSERT_EQ(printer.files.size(), 1);
    const QStringList pages = pdfPages(printer.files[0]);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains("Код регистрации: : " + printedCode)) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains("Серийный номер Ворлена: " + kSerialText));
    EXPECT_TRUE(pages[0].contains("Имя Ворлена: " + kNewName));
    QString pin;
    // Without a PIN, the printout dialog shows the placeholder text instead of a PIN, and there is
    // no PIN page.
    if (!choice.usePassword) {
        EXPECT_EQ(printedPin, "Отсутствует");
        EXPECT_EQ(pages.size(), 1);
    } else {
        ASSERT_EQ(pages.size(), 2);
        pin = printedPin;
        EXPECT_TRUE(pages[1].contains("PIN-код: : " + pin)) << pages[1].toStdString();
        // A generated PIN is six digits. A typed one is printed exactly as typed.
        if (choice.autoPin)
            EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(pin).hasMatch()) << pin.toStdString();
        else
            EXPECT_EQ(pin, choice.pin);
    }

    // The device and the database agree, and the device opens with the printed PIN.
    const VorlenDeviceList::Info device = readDevice();
    // The device now shows state 4, the new name and this computer among its servers, and the
    // database has its row.
    EXPECT_EQ(device.state(), 4);
    EXPECT_EQ(device.usePassword(), choice.usePassword);
    EXPECT_EQ(device.nameText(), kNewName);
    EXPECT_TRUE(listsThisComputer(device));
    EXPECT_TRUE(isRegisteredInDatabase());
    EXPECT_GE(recorder.indexOf("signal:deviceUpdate:", kSerialText + "|state 4|registered 1"), 0);
    // pin stays empty without a PIN, and expectNoSecretInLog skips it.
    expectNoSecretInLog({printedCode, pin});
    // A device with a PIN opens through the PIN dialog. Without a PIN, the access button alone
    // logs the access.
    if (choice.usePassword) {
        expectAccessWith(pin, kNewName);
    } else {
        press("accessButtonClicked");
        EXPECT_TRUE(waitForEvent("log:INFO:", "Доступ к Ворлену [Имя: " + kNewName));
    }
}

// Each label becomes the test name. The typed PIN mixes letters and a sign to show they are
// printed as entered.
INSTANTIATE_TEST_SUITE_P(Choices, PinChoiceTest,
                         ::testing::Values(PinChoice{"automatic", true, true, QString()},
                                           PinChoice{"none", false, false, QString()},
                                           // letters and signs are printed as typed
                                           PinChoice{"chosen", true, false, QStringLiteral("Ab#432")}),
                         [](const ::testing::TestParamInfo<PinChoice> &info) { return std::string(info.param.label); });

// Worked trace: the first wrong code asks the question and the "no" answer opens the confirmation
// again without a printout. The second wrong code with "yes" shows the printout, then "view" shows
// it again, then "right" ends the registration.
TEST_F(PrimaryRegistrationTest, WrongConfirmationAnsweredNoAsksAgainAndYesShowsThePrintoutAgain)
{
    startWindow();
    answerRegistration({"automatic PIN", true, true, QString()});
    confirmSteps = {"wrong", "wrong", "view", "right"};
    questionAnswers = {"no", "yes"};
    plug();

    press("regButtonClicked");
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();
    // The three rows after the opening steps match the trace: "no", "yes" and "view".
    const QStringList expected{"RegVorlenDialog",    "WaitDialog",           "PrintRegCodeDialog",
                               "ConfirmRegCodeDialog", "MsgBoxQuestion",     "ConfirmRegCodeDialog", // No: no printout
                               "MsgBoxQuestion",     "PrintRegCodeDialog",   "ConfirmRegCodeDialog", // Yes: printout
                               "PrintRegCodeDialog", "ConfirmRegCodeDialog", "MsgBoxInformation"};   // view
    EXPECT_EQ(dialogsFrom("dialog:RegVorlenDialog"), expected);
    const std::vector<SeenDialog> seen = driver.seen();
    // The first question box carries the title and text checked below.
    const auto question = std::find_if(seen.begin(), seen.end(),
                                       [](const SeenDialog &d) { return d.className == "MsgBoxQuestion"; });
    ASSERT_NE(question, seen.end());
    EXPECT_EQ(question->title, "Подтверждение кода регистрации");
    EXPECT_EQ(question->text, "Введенный код регистрации некорректен.\nЖелаете посмотреть еще раз?");
    EXPECT_EQ(readDevice().state(), 4);
    EXPECT_TRUE(isRegisteredInDatabase());
    // Mistyped confirmations are not logged as errors.
    EXPECT_EQ(recorder.count("log:ERROR:"), 0);
}

TEST_F(PrimaryRegistrationTest, CancellingTheConfirmationUndoesTheRegistration)
{
    startWindow();
    answerRegistration({"automatic PIN", true, true, QString()});
    confirmSteps = {"cancel"};
    plug();

    press("regButtonClicked");
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxCritical:")) << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());
    const QStringList expected{"RegVorlenDialog", "WaitDialog", "PrintRegCodeDialog", "ConfirmRegCodeDialog", "WaitDialog",
                               "MsgBoxCritical"};
    EXPECT_EQ(dialogsFrom("dialog:RegVorlenDialog"), expected);
    // The rollback ran the cancellation with the new code: only that code unregisters.
    const int reset = recorder.indexOf("dialog:WaitDialog:", "Выполняется аннулирование регистрации Ворлена");
    const int update = recorder.indexOf("signal:deviceUpdate:", kSerialText + "|state 2|registered 0");
    const int log = recorder.indexOf(kRegFailureLog.arg(kSerialText));
    const int box = recorder.indexOf("dialog:MsgBoxCritical:", kRegFailure);
    // The order matters: the cancellation's wait, then the row turning unregistered, then the
    // failure log, then the box.
    EXPECT_TRUE(reset >= 0 && reset < update && update < log && log < box) << recorder.events().join('\n').toStdString();
    EXPECT_EQ(readDevice().state(), 2);
    EXPECT_FALSE(isRegisteredInDatabase());
}

// Pulling the device out while the code is shown makes the rollback fail. That gives two critical
// boxes, the rollback's and then the registration's, and leaves the rollback pending for the next
// plug-in.
TEST_F(PrimaryRegistrationTest, FailedRollbackIsReportedAndFinishedAtTheNextPlugIn)
{
    startWindow();
    answerRegistration({"no PIN", false, false, QString()});
    confirmSteps = {"pull"};
    plug();

    press("regButtonClicked");
    // Exactly two critical boxes mark the end of the run.
    ASSERT_TRUE(waitFor([&] { return driver.seenCount("MsgBoxCritical") == 2; }, kLimit))
        << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());
    const int log = recorder.indexOf("log:ERROR:Отменить регистрацию Ворлена [Имя: " + kNewName + ", Серийный номер: " +
                                     kSerialText + "] не удалось");
    const int rollbackBox = recorder.indexOf("dialog:MsgBoxCritical:", "Не удалось отменить регистрацию Ворлена.");
    const int failureBox = recorder.indexOf("dialog:MsgBoxCritical:" + kRegFailure);
    // The rollback's failure is logged and shown before the registration's failure box.
    EXPECT_TRUE(log >= 0 && log < rollbackBox && rollbackBox < failureBox) << recorder.events().join('\n').toStdString();
    // The second-to-last dialog is the rollback box. It points the user to the printed
    // registration code.
    EXPECT_TRUE(driver.seen()[driver.seen().size() - 2].text.contains("с помощью напечатанного кода регистрации"));
    // The device and the database keep the registration; the rollback stays due.
    EXPECT_TRUE(isRegisteredInDatabase());
    // The pending operation for the serial stays at the RollingBack stage.
    const auto pending = window->authServerManager()->pendingOperation(kSerial);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->stage, PendingOperation::Stage::RollingBack);
    expectNoSecretInLog({printedCode});

    // Plugged in again, the device is unregistered with the stored code, without asking.
    recorder.clear();
    // Plugged without a PIN, as the device was registered without one. The state file still holds
    // the registration.
    plug();
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:", "Прерванная регистрация Ворлена отменена."))
        << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());
    // After the connect, only the wait and the success box appear; no question is asked.
    EXPECT_EQ(dialogsFrom("signal:deviceConnect:"), (QStringList{"WaitDialog", "MsgBoxInformation"}));
    EXPECT_EQ(readDevice().state(), 2);
    EXPECT_FALSE(isRegisteredInDatabase());
    EXPECT_FALSE(window->authServerManager()->pendingOperation(kSerial).has_value());
    expectNoSecretInLog({printedCode});
}

// A registration the device took although the user never confirmed its code (the agent
// was killed, or the power went): at the next plug-in the user is brought back to the
// printout and the confirmation, and the answer settles it.
struct Resumed {
    // Names the test instance.
    const char *label;
    // The one confirmation step ("right" or "cancel") given to the resumed confirmation.
    const char *step;
    int state;       // the device's state afterwards
    bool registered; // the database row afterwards
    // The class of the box that ends the run, which also picks the text to wait for.
    const char *box;
};

// Makes googletest print the label of each case.
void PrintTo(const Resumed &resumed, std::ostream *os)
{
    *os << resumed.label;
}

// Runs the resumed-registration test once for each answer below.
class ResumedRegistrationTest : public PrimaryRegistrationTest, public ::testing::WithParamInterface<Resumed> {};

TEST_P(ResumedRegistrationTest, InterruptedRegistrationComesBackToTheCodeConfirmation)
{
    const Resumed &resumed = GetParam();
    // The device is registered with its code unconfirmed before the window exists. The window then
    // meets it only at plug-in.
    const QString code = QString::fromStdString(registerOn(env.dbPath(), "", false));
    startWindow();
    // The form answer is installed although no form is expected; only the step below is used.
    answerRegistration({"no PIN", false, false, QString()});
    confirmSteps = {resumed.step};
    plug();
    // For an information box the wait looks for the success wording, otherwise for kRegFailure.
    ASSERT_TRUE(waitForEvent(QStringLiteral("dialog:%1:").arg(resumed.box), resumed.box == QString("MsgBoxInformation")
                                                                                   ? "выполнена успешно"
                                                                                   : kRegFailure))
        << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());

    // The interruption is logged as a warning with the device's original name.
    EXPECT_GE(recorder.indexOf("log:WARN:", QStringLiteral("Регистрация Ворлена [Имя: %1, Серийный номер: %2] была прервана")
                                                .arg(kName, kSerialText)),
              0);
    const QStringList dialogs = dialogsFrom("signal:deviceConnect:");
    ASSERT_GE(dialogs.size(), 3) << dialogs.join(',').toStdString();
    // After the connect, the first three dialogs are the notice of the interruption, the printout
    // and the confirmation.
    EXPECT_EQ(dialogs.mid(0, 3), (QStringList{"MsgBoxInformation", "PrintRegCodeDialog", "ConfirmRegCodeDialog"}));
    EXPECT_GE(recorder.indexOf("dialog:MsgBoxInformation:Регистрация Ворлена была прервана до подтверждения кода регистрации."),
              0);
    // The printout shows the code registerOn returned, without a new registration.
    EXPECT_EQ(printedCode, code); // the code the device holds, shown again
    EXPECT_EQ(printedPin, "Отсутствует");
    EXPECT_EQ(readDevice().state(), resumed.state);
    EXPECT_EQ(isRegisteredInDatabase(), resumed.registered);
    // Either answer ends with no pending operation for the device.
    EXPECT_FALSE(window->authServerManager()->pendingOperation(kSerial).has_value());
    expectNoSecretInLog({code});
}

// "right" leaves the device registered (state 4, database row). "cancel" leaves it unregistered
// (state 2, no row).
INSTANTIATE_TEST_SUITE_P(Answers, ResumedRegistrationTest,
                         ::testing::Values(Resumed{"confirmed", "right", 4, true, "MsgBoxInformation"},
                                           Resumed{"cancelled", "cancel", 2, false, "MsgBoxCritical"}),
                         [](const ::testing::TestParamInfo<Resumed> &info) { return std::string(info.param.label); });

TEST_F(PrimaryRegistrationTest, UnacceptablePinIsRefusedInTheDialogBeforeAnyDeviceExchange)
{
    startWindow();
    plug();
    // One PIN with a space and one of seventeen digits. Each is refused with a warning and the
    // form opens again; the third form finds the list empty and is cancelled.
    QStringList pins{"12 34", "12345678901234567"};
    driver.answer("RegVorlenDialog", [&pins](BaseDialog *, QObject *root) {
        if (pins.isEmpty())
            return invoke(root, "cancelButtonClicked");
        const QString pin = pins.takeFirst();
        root->setProperty("nameVorlen", kName);
        root->setProperty("isUsePassword", true);
        root->setProperty("isAuto", false);
        root->setProperty("pinCode", pin);
        root->setProperty("pinCodeRepeat", pin);
        return invoke(root, "okButtonClicked");
    });
    press("regButtonClicked");
    // Three forms, two refusals and the final cancel, end the exchange.
    ASSERT_TRUE(waitFor([&] { return driver.seenCount("RegVorlenDialog") == 3; }, kLimit))
        << recorder.events().join('\n').toStdString();
    EXPECT_EQ(driver.seenCount("MsgBoxWarning"), 2);
    EXPECT_EQ(driver.seenCount("WaitDialog"), 0);
    // Neither errors nor registration info lines were logged.
    EXPECT_EQ(recorder.count("log:ERROR:") + recorder.count("log:INFO:Регистрац"), 0);
    EXPECT_EQ(readDevice().state(), 2);
    // The command stays (cancelled dialog, not erased) until the device goes.
    EXPECT_EQ(window->findChildren<RegistrationCommand *>().size(), 1);
}

// --- registration of a device registered elsewhere, and cancellation -----------------------

TEST_F(CommandsTest, DeviceRegisteredElsewhereIsAddedWithItsCodeAfterAMistypedOne)
{
    // The device carries a registration from another computer's database and none from this one.
    const QString otherDb = prepareOtherComputer();
    const QString code = QString::fromStdString(registerOn(otherDb, ""));
    startWindow();
    plug();
    // Registered elsewhere, the device shows state 4 while this database has no row for it.
    ASSERT_EQ(readDevice().state(), 4);
    ASSERT_FALSE(isRegisteredInDatabase());

    // A code with spaces is entered first, then the real one.
    QStringList entries{"1234 5678 9012 3456", code};
    driver.answer("EnterRegCodeDialog", [&entries](BaseDialog *, QObject *root) {
        // Only the registration-code form of this dialog is answered. Any other form, or a third
        // dialog, returns false.
        if (!root->property("isRegCode").toBool() || entries.isEmpty())
            return false;
        root->setProperty("code", entries.takeFirst());
        return invoke(root, "okButtonClicked");
    });
    press("regButtonClicked");
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxInformation:")) << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());

    // The mistyped code was refused in the dialog, without a run.
    const QStringList expected{"EnterRegCodeDialog", "MsgBoxWarning", "EnterRegCodeDialog", "WaitDialog",
                               "MsgBoxInformation"};
    // The spaced code is refused by a warning without a wait. The real one runs the registration.
    EXPECT_EQ(dialogsFrom("dialog:EnterRegCodeDialog"), expected);
    EXPECT_GE(recorder.indexOf("dialog:MsgBoxWarning:", "Код регистрации должен состоять из 16 цифр."), 0);
    const int log = recorder.indexOf("log:INFO:", QStringLiteral("Регистрация Ворлена [Имя: %1, Серийный номер: %2] выполнена успешно")
                                                      .arg(kName, kSerialText));
    const int update = recorder.indexOf("signal:deviceUpdate:", kSerialText + "|state 4|registered 1");
    const int box = recorder.indexOf("dialog:MsgBoxInformation:", "Регистрация Ворлена выполнена успешно");
    // The success is logged, then the row is updated, then the box appears.
    EXPECT_TRUE(log >= 0 && log < update && update < box) << recorder.events().join('\n').toStdString();
    EXPECT_TRUE(isRegisteredInDatabase());
    const VorlenDeviceList::Info device = readDevice();
    // The device now lists both computers.
    EXPECT_EQ(device.authServers.size(), 2u);
    EXPECT_TRUE(listsThisComputer(device));
    expectNoSecretInLog({code});
}

TEST_F(CommandsTest, WrongCodeDoesNotAddTheDeviceRegisteredElsewhere)
{
    const QString otherDb = prepareOtherComputer();
    const QString code = QString::fromStdString(registerOn(otherDb, ""));
    // The wrong code is sixteen equal digits picked to differ from the real code, so it is well
    // formed but cannot match.
    const QString wrong = code == "1111111111111111" ? QStringLiteral("2222222222222222") : QStringLiteral("1111111111111111");
    startWindow();
    plug();
    driver.answer("EnterRegCodeDialog", DialogDriver::enterAndPress("code", wrong, "okButtonClicked"));
    press("regButtonClicked");
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxCritical:")) << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<RegistrationCommand>());
    EXPECT_EQ(driver.seen().back().text, kRegFailure);
    EXPECT_EQ(driver.seen().back().title, "Регистрация Ворлена");
    EXPECT_GE(recorder.indexOf(kRegFailureLog.arg(kSerialText)), 0);
    EXPECT_FALSE(isRegisteredInDatabase());
    EXPECT_EQ(readDevice().authServers.size(), 1u);
    // Nothing on the device changed, so no row update is signalled.
    EXPECT_EQ(recorder.count("signal:deviceUpdate:"), 0);
}

// The wrong code runs first and must leave everything as it was. The right code then unregisters
// the device.
TEST_F(CommandsTest, CancellationWithTheRightCodeUnregistersAndWithAWrongOneChangesNothing)
{
    const QString code = QString::fromStdString(registerOn(env.dbPath(), ""));
    const QString wrong = code == "1111111111111111" ? QStringLiteral("2222222222222222") : QStringLiteral("1111111111111111");
    startWindow();
    plug();
    const QString device = QStringLiteral("[Имя: %1, Серийный номер: %2]").arg(kName, kSerialText);
    // What each run expects: the final box and its text, the log line, the database row and the
    // device state.
    struct Step {
        QString code;
        QString box;
        QString boxText;
        QString log;
        bool registered;
        int state;
    } steps[] = {
        {wrong, "MsgBoxCritical", "Не удалось выполнить аннулирование регистрации Ворлена",
         "log:ERROR:Аннулирование регистрации Ворлена " + device + " выполнить не удалось", true, 4},
        {code, "MsgBoxInformation", "Аннулирование регистрации Ворлена выполнено успешно",
         "log:INFO:Аннулирование регистрации Ворлена " + device + " выполнено успешно", false, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.log.toStdString());
        // Cleared per step, so waits and counts only see this step's events.
        recorder.clear();
        // Each step replaces the previous answer with its own code.
        driver.answer("EnterRegCodeDialog", DialogDriver::enterAndPress("code", step.code, "okButtonClicked"));
        press("cancelRegButtonClicked");
        ASSERT_TRUE(waitForEvent("dialog:" + step.box + ":")) << recorder.events().join('\n').toStdString();
        ASSERT_TRUE(commandGone<CancelRegistrationCommand>());
        EXPECT_EQ(driver.seen().back().text, step.boxText);
        EXPECT_EQ(driver.seen().back().title, "Аннулирование регистрации Ворлена");
        EXPECT_GE(recorder.indexOf("dialog:WaitDialog:", "Выполняется аннулирование регистрации Ворлена"), 0);
        EXPECT_GE(recorder.indexOf(step.log), 0) << recorder.events().join('\n').toStdString();
        EXPECT_EQ(isRegisteredInDatabase(), step.registered);
        EXPECT_EQ(readDevice().state(), step.state);
        // Success re-reads the device: its row in the device manager shows it unregistered.
        EXPECT_EQ(recorder.count("signal:deviceUpdate:", kSerialText + "|state 2|registered 0"), step.registered ? 0 : 1);
    }
    // Neither the real code nor the wrong one may appear in the log.
    expectNoSecretInLog({code, wrong});
}

// A device pulled out while the worker waits: the failure texts, and the database as the
// run left it.
struct PulledRun {
    // Names the test instance.
    const char *label;
    // The row function that starts the operation.
    const char *button;
    // An empty PIN starts the device without one.
    std::string pin;  // the device's PIN when it is registered here first
    // When true, the device is registered on this computer's database before the run, and its code
    // is used for the cancellation.
    bool registered;  // registered here before the run
    // The class of the first dialog of the operation, which gets the shared answer below.
    const char *dialog;
    // The expected text of the final critical box.
    QString box;
    // The log line that must be recorded.
    QString log;
};

void PrintTo(const PulledRun &run, std::ostream *os)
{
    *os << run.label;
}

// Runs the pulled-out test once per operation below.
class PulledOutTest : public CommandsTest, public ::testing::WithParamInterface<PulledRun> {};

TEST_P(PulledOutTest, DevicePulledOutDuringTheRunEndsInTheFailureTexts)
{
    const PulledRun &run = GetParam();
    // Only an already registered device needs a code. For the registration case the code stays
    // empty.
    const QString code = run.registered ? QString::fromStdString(registerOn(env.dbPath(), run.pin)) : QString();
    // The longer pause is set before startWindow, which reads it, so the device can be stopped
    // while the worker waits.
    workerPause = std::chrono::milliseconds(500);
    startWindow();
    // A device with a PIN opens the PIN dialog on arrival; cancelling it keeps it out of the run.
    driver.answer("EnterPinCodeDialog", DialogDriver::press("cancelButtonClicked"));
    plug(run.pin);
    // One answer serves all three forms. Each form reads its own properties, and setting a
    // property a root does not declare only adds a dynamic property.
    driver.answer(run.dialog, [code](BaseDialog *, QObject *root) {
        root->setProperty("code", code);                       // cancellation
        root->setProperty("nameVorlen", kNewName);             // registration
        root->setProperty("isUsePassword", false);
        root->setProperty("oldPinCode", QStringLiteral("1234")); // PIN change
        root->setProperty("isAuto", true);
        return invoke(root, "okButtonClicked");
    });
    // The wait dialog is answered by stopping the emulator and pressing nothing.
    driver.answer("WaitDialog", [this](BaseDialog *, QObject *) {
        sim->stop(); // the worker pauses before it opens the device
        return true;
    });
    press(run.button);
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxCritical:")) << recorder.events().join('\n').toStdString();
    // Every command must be gone, not only one type.
    ASSERT_TRUE(waitFor([&] { return window->findChildren<BaseCommand *>().isEmpty(); }, 5s));
    // A single wait: the failure is reported without a second run.
    EXPECT_EQ(driver.seenCount("WaitDialog"), 1);
    EXPECT_EQ(driver.seen().back().text, run.box);
    EXPECT_GE(recorder.indexOf(run.log), 0) << recorder.events().join('\n').toStdString();
    // The database row is as the run found it.
    EXPECT_EQ(isRegisteredInDatabase(), run.registered); // a row stays for the device's return
    // The device leaves the device list and the manager's model.
    EXPECT_TRUE(waitFor([&] { return window->deviceList()->devices().isEmpty(); }, kLimit));
    EXPECT_EQ(window->agentDialog()->model()->rowCount(QModelIndex()), 0);
}

// Registration, cancellation and PIN change, each with its form, box and log line. The PIN change
// uses a device whose PIN is 1234.
INSTANTIATE_TEST_SUITE_P(
    Operations, PulledOutTest,
    ::testing::Values(
        PulledRun{"registration", "regButtonClicked", "", false, "RegVorlenDialog", kRegFailure,
                  kRegFailureLog.arg(kSerialText)},
        PulledRun{"cancellation", "cancelRegButtonClicked", "", true, "EnterRegCodeDialog",
                  "Не удалось выполнить аннулирование регистрации Ворлена",
                  "log:ERROR:Аннулирование регистрации Ворлена [Имя: " + kName + ", Серийный номер: " + kSerialText +
                      "] выполнить не удалось"},
        PulledRun{"pinChange", "changePinButtonClicked", "1234", true, "ChangePinVorlenDialog",
                  "Не удалось выполнить смену PIN-кода",
                  "log:ERROR:Смену PIN-кода Ворлена [Имя: " + kName + ", Серийный номер: " + kSerialText +
                      "] выполнить не удалось"}),
    [](const ::testing::TestParamInfo<PulledRun> &info) { return std::string(info.param.label); });

// --- PIN change and unlock -----------------------------------------------------------

class PinCommandsTest : public CommandsTest {
protected:
    // The base SetUp runs first for the log sink and default answers. Then the device is
    // registered with PIN 1234, the window started and the device plugged in.
    void SetUp() override
    {
        CommandsTest::SetUp();
        // Kept for unlocking and for the log checks.
        code = QString::fromStdString(registerOn(env.dbPath(), "1234"));
        startWindow();
        // The PIN dialog that opens by itself when the device arrives is cancelled.
        driver.answer("EnterPinCodeDialog", DialogDriver::press("cancelButtonClicked"));
        plug("1234");
        // Waits until the PIN dialog shown on arrival has been cancelled, so the tests start with
        // no dialog open.
        ASSERT_TRUE(waitFor([&] { return driver.seenCount("EnterPinCodeDialog") == 1; }, kLimit));
    }

    // An empty newPin turns on the automatic PIN. The same text goes into both new-PIN fields.
    static DialogDriver::Answer changePin(const QString &oldPin, const QString &newPin)
    {
        return [oldPin, newPin](BaseDialog *, QObject *root) {
            root->setProperty("oldPinCode", oldPin);
            root->setProperty("isAuto", newPin.isEmpty());
            root->setProperty("newPinCode", newPin);
            root->setProperty("newPinCodeRepeat", newPin);
            return invoke(root, "okButtonClicked");
        };
    }

    // The device's registration code from SetUp.
    QString code;
};

TEST_F(PinCommandsTest, RightOldPinChangesThePinAndPrintsIt)
{
    // The old PIN 1234 is right, and the new PIN is 5678.
    driver.answer("ChangePinVorlenDialog", changePin("1234", "5678"));
    press("changePinButtonClicked");
    ASSERT_TRUE(waitFor([&] { return driver.seenCount("PrintPinCodeDialog") == 1; }, kLimit))
        << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<ChangePinCommand>());

    EXPECT_GE(recorder.indexOf("dialog:WaitDialog:", "Выполняется смена PIN-кода Ворлена. Пожалуйста, подождите.."), 0);
    EXPECT_GE(recorder.indexOf("log:INFO:", QStringLiteral("Смена PIN-кода Ворлена [Имя: %1, Серийный номер: %2] выполнена успешно")
                                                .arg(kName, kSerialText)),
              0);
    // A PIN change does not update the device's row.
    EXPECT_EQ(recorder.count("signal:deviceUpdate:"), 0);
    EXPECT_EQ(recorder.count("log:ERROR:"), 0);
    EXPECT_EQ(printedPin, "5678");
    // A PIN-change printout, not an unlock one.
    EXPECT_FALSE(printedUnlock);
    ASSERT_EQ(printer.files.size(), 1);
    const QStringList pages = pdfPages(printer.files[0]);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Новый PIN-код Ворлена"));
    EXPECT_TRUE(pages[0].contains("PIN код: 5678")) << pages[0].toStdString();
    expectNoSecretInLog({"1234", "5678"});
    // The device now opens with the new PIN.
    expectAccessWith("5678");
}

TEST_F(PinCommandsTest, WrongOldPinsAreReportedUntilTheDeviceBlocksAndTheCodeUnlocksIt)
{
    // Entries that cannot be a PIN are refused in the dialog and cost no try.
    QStringList entries{"12 34", "", "9999", "9999", "9999"};
    // Returns false once the entries run out.
    driver.answer("ChangePinVorlenDialog", [&entries](BaseDialog *, QObject *root) {
        if (entries.isEmpty())
            return false;
        // The changePin answer does not use its dialog argument, so none is passed.
        return changePin(entries.takeFirst(), "5678")(nullptr, root);
    });
    press("changePinButtonClicked");
    ASSERT_TRUE(waitFor([&] { return driver.seenCount("MsgBoxCritical") == 1; }, kLimit))
        << recorder.events().join('\n').toStdString();
    // The two refused entries cost no try.
    EXPECT_EQ(driver.seenCount("MsgBoxWarning"), 2); // the two refused entries
    EXPECT_EQ(driver.seenCount("WaitDialog"), 1);

    const QString device = QStringLiteral("[Имя: %1, Серийный номер: %2]").arg(kName, kSerialText);
    const QString failureLog = "log:ERROR:Смену PIN-кода Ворлена " + device + " выполнить не удалось";
    // The first attempt was started above. Attempts two and three clear the recorder and press
    // again, while the driver's counts keep growing, so the critical-box count equals the attempt
    // number.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 1) {
            recorder.clear();
            press("changePinButtonClicked");
        }
        ASSERT_TRUE(waitFor([&] { return driver.seenCount("MsgBoxCritical") == attempt; }, kLimit))
            << recorder.events().join('\n').toStdString();
        ASSERT_TRUE(commandGone<ChangePinCommand>());
        // Debug and trace lines, forms, waits and warnings other than the block are dropped, so
        // the tail after the row update has a fixed shape.
        QStringList events = recorder.events();
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const QString &e) {
                                        return e.startsWith("log:DEBUG") || e.startsWith("log:TRACE") ||
                                               e.startsWith("dialog:ChangePinVorlenDialog") ||
                                               (e.startsWith("dialog:MsgBoxWarning:") && !e.contains("заблокирован")) ||
                                               e.startsWith("dialog:WaitDialog");
                                    }),
                     events.end());
        // The tail starts at the row update that follows the failed try.
        const int first = events.indexOf(QRegularExpression("^signal:deviceUpdate:.*"));
        ASSERT_GE(first, 0) << events.join('\n').toStdString();
        QStringList tail = events.mid(first);
        // The third wrong PIN blocks the device.
        const bool blocked = attempt == 3;
        // Four events after a plain failure, six when the block adds its warning log and box.
        ASSERT_GE(tail.size(), blocked ? 6 : 4) << tail.join('\n').toStdString();
        EXPECT_EQ(tail[0], "signal:deviceUpdate:" + kSerialText + QStringLiteral("|state 4|registered 1|blocked %1").arg(blocked));
        EXPECT_EQ(tail[1], failureLog);
        // The second error line carries the worker's reason, whose text is not fixed.
        EXPECT_TRUE(tail[2].startsWith("log:ERROR:")) << tail[2].toStdString(); // the worker's reason
        EXPECT_EQ(tail[3], "dialog:MsgBoxCritical:Не удалось выполнить смену PIN-кода");
        if (blocked) {
            EXPECT_EQ(tail[4], "log:WARN:Превышено допустимое количество ошибок при вводе PIN-кода.\nВорлен " + device +
                                   " заблокирован.");
            EXPECT_EQ(tail[5], "dialog:MsgBoxWarning:" + kBlockedText);
        } else {
            EXPECT_EQ(tail.size(), 4) << tail.join('\n').toStdString();
        }
    }
    // The device stays blocked after the three tries.
    EXPECT_TRUE(readDevice().isBlocked());

    // Unlock with the registration code and an automatic PIN.
    recorder.clear();
    // The unlock form gets the registration code from SetUp and an automatic PIN.
    driver.answer("UnlockVorlenDialog", [this](BaseDialog *, QObject *root) {
        root->setProperty("regCode", code);
        root->setProperty("isAuto", true);
        return invoke(root, "okButtonClicked");
    });
    press("unblockButtonClicked");
    ASSERT_TRUE(waitFor([&] { return driver.seenCount("PrintPinCodeDialog") == 1; }, kLimit))
        << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<UnlockCommand>());
    EXPECT_GE(recorder.indexOf("dialog:WaitDialog:", "Выполняется разблокирование Ворлена. Пожалуйста, подождите..."), 0);
    const int update = recorder.indexOf("signal:deviceUpdate:", kSerialText + "|state 4|registered 1|blocked 0");
    const int log = recorder.indexOf("log:INFO:", "Разблокирование Ворлена " + device + " выполнено успешно");
    const int print = recorder.indexOf("dialog:PrintPinCodeDialog:");
    // The row shows the device unblocked, then the success is logged, then the new PIN is printed.
    EXPECT_TRUE(update >= 0 && update < log && log < print) << recorder.events().join('\n').toStdString();
    EXPECT_TRUE(printedUnlock);
    // The generated PIN is six digits.
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(printedPin).hasMatch()) << printedPin.toStdString();
    ASSERT_EQ(printer.files.size(), 1);
    const QStringList pages = pdfPages(printer.files[0]);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("PIN код: " + printedPin)) << pages[0].toStdString();
    EXPECT_FALSE(readDevice().isBlocked());
    expectNoSecretInLog({code, printedPin});
    // The device opens with the printed PIN.
    expectAccessWith(printedPin);
}

TEST_F(PinCommandsTest, UnlockWithAWrongOrMistypedCodeFails)
{
    const QString wrong = code == "1111111111111111" ? QStringLiteral("2222222222222222") : QStringLiteral("1111111111111111");
    // "12345" is refused by the form with a warning. The wrong code then runs once and fails.
    QStringList entries{"12345", wrong};
    driver.answer("UnlockVorlenDialog", [&entries](BaseDialog *, QObject *root) {
        if (entries.isEmpty())
            return false;
        root->setProperty("regCode", entries.takeFirst());
        root->setProperty("isAuto", true);
        return invoke(root, "okButtonClicked");
    });
    press("unblockButtonClicked");
    ASSERT_TRUE(waitForEvent("dialog:MsgBoxCritical:")) << recorder.events().join('\n').toStdString();
    ASSERT_TRUE(commandGone<UnlockCommand>());
    EXPECT_GE(recorder.indexOf("dialog:MsgBoxWarning:", "Код регистрации должен состоять из 16 цифр."), 0);
    // Only the wrong code reached the device.
    EXPECT_EQ(driver.seenCount("WaitDialog"), 1);
    EXPECT_EQ(driver.seen().back().text, "Не удалось выполнить разблокирование Ворлена");
    EXPECT_EQ(driver.seen().back().title, "Разблокирование Ворлена");
    const int log = recorder.indexOf("log:ERROR:Разблокирование Ворлена [Имя: " + kName + ", Серийный номер: " + kSerialText +
                                     "] выполнить не удалось");
    ASSERT_GE(log, 0);
    // The event right after the failure log is the worker's reason.
    EXPECT_TRUE(recorder.events()[log + 1].startsWith("log:ERROR:")); // the worker's reason
    EXPECT_EQ(recorder.count("signal:deviceUpdate:"), 0);
    EXPECT_EQ(driver.seenCount("PrintPinCodeDialog"), 0);
    // The PIN is still 1234.
    expectAccessWith("1234"); // the PIN is unchanged
}

} // namespace
