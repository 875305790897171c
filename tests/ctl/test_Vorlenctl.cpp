// vorlenctl as a terminal user or a script runs it: a real process against emulated devices,
// with the agent's data folder (config.ini, sm.db, workstation.log) in a private folder.
// Each case checks the output, the exit code, the database and the device afterwards.
#include "AgentTestKit.h"

#include "AuthServerManager.h"
#include "Provisioning.h"
#include "TestSupport.h"
#include "VorlenDevice.h"
#include "VorlenDeviceList.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace VorlenTest;
using namespace std::chrono_literals;

namespace {

// Two distinct serials, so that list output and the registration database can tell the devices
// apart.
constexpr std::uint32_t kSerial = 0x00A1B2C3;
constexpr std::uint32_t kOtherSerial = 0x00D4E5F6;

// One finished vorlenctl run; exit stays at -1000 when the process did not end normally within the
// wait, so any check on an exit code fails then. json() gives an empty object for empty or
// non-JSON stdout, so lookups in it read as 0, "" or false.
struct CtlRun {
    int exit = -1000;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Each test gets a private agent data folder with a debug-level config.ini and an sm.db registered
// for this computer; every tool run goes through start() and finish(), and the database is then
// checked directly.
class CtlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist before config.ini can be written into it.
        QDir().mkpath(dataFolder());
        QFile config(dataFolder() + "config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Debug level, so the log checks later see every record the tool writes.
        config.write("[log]\nlog_level=debug\n");
        config.close();
        // The computer's registration as the agent makes it: the provisioned server PIN.
        Vorlen::Platform::ProvisioningValues provisioning = Vorlen::Platform::provisioning();
        // The server database is created with the provisioned default server PIN, the same one the
        // tool will find, and the provisioned values are wiped straight after.
        prepareServerDatabase(dbPath(), provisioning.defaultServerPin, "computer");
        provisioning.wipe();
    }

    // Lies under env.folder() + "/common", the folder start() passes as VORLEN_COMMON_APPDATA, so
    // the tool and the test read and write the same files; the trailing slash lets file names be
    // appended directly.
    QString dataFolder() const { return env.folder() + "/common/Vorlen/Personal/"; }
    QString dbPath() const { return dataFolder() + "sm.db"; }
    QString log() const { return QString::fromStdString(readWholeFile(dataFolder() + "workstation.log")); }

    std::unique_ptr<SimProcess> device(std::uint32_t serial, const QStringList &arguments = {})
    {
        return startDevice(env, serial, arguments);
    }

    // Starts vorlenctl; `secrets` arrive on descriptor 3 (--secret-fd 3) through a pipe.
    std::unique_ptr<QProcess> start(const QStringList &arguments, const QByteArray &secrets = {})
    {
        // The child inherits the system environment, with only the data root redirected to the
        // private folder.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VORLEN_COMMON_APPDATA", env.folder() + "/common");
        process->setProcessEnvironment(environment);
        int pipeFds[2] = {-1, -1};
        // O_CLOEXEC keeps both ends out of the child except the copy placed on descriptor 3; the
        // secrets are written and the write end closed before start, so the tool reads them and
        // then end of file. EXPECT rather than ASSERT because the function returns a value.
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        EXPECT_EQ(::write(pipeFds[1], secrets.constData(), secrets.size()), secrets.size());
        ::close(pipeFds[1]);
        const int readEnd = pipeFds[0];
        // Runs in the child between fork and exec. dup2 gives descriptor 3 without close-on-exec;
        // when the read end already is 3, dup2 would do nothing, so the flag is cleared with fcntl
        // instead.
        process->setChildProcessModifier([readEnd] {
            // dup2 onto itself would keep close-on-exec: clear it in that case.
            if (readEnd == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(readEnd, 3);
        });
        // Started without a shell: arguments reach the tool exactly as listed.
        process->start(binDir() + "/vorlenctl", arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        ::close(readEnd);
        return process;
    }

    CtlRun finish(QProcess &process, const QByteArray &input = {})
    {
        // Optional stdin text, such as confirmation lines.
        if (!input.isEmpty())
            process.write(input);
        // Closing stdin gives the tool end of file; a run waiting for a confirmation then sees
        // none, which is what the rollback test relies on.
        process.closeWriteChannel();
        CtlRun run;
        // Only a normal exit within 60 s records an exit code; a crash or timeout leaves -1000.
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
            run.exit = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // One full run: start with secrets on descriptor 3, feed stdin, wait for the result.
    CtlRun ctl(const QStringList &arguments, const QByteArray &secrets = {}, const QByteArray &input = {})
    {
        auto process = start(arguments, secrets);
        return finish(*process, input);
    }

    // Opens a fresh manager on sm.db at each call, so it reads what the finished tool left behind.
    bool registeredHere(std::uint32_t serial) const
    {
        Vorlen::Core::AuthenticationServer::AuthServerManager manager(dbPath().toStdString());
        return manager.isDeviceRegistered(serial);
    }

    // Registers through the tool with the PIN given on the descriptor ("" = no PIN).
    QString registerWith(const SimProcess &sim, const QByteArray &pin)
    {
        // --json is only accepted together with --no-confirm (see the usage cases below), so the
        // code comes back in the JSON document instead of waiting for a confirmation.
        QStringList arguments = {"register", QString::fromStdString(sim.path()), "--name", "Рабочий",
                                 "--no-confirm", "--json", "--secret-fd", "3"};
        arguments << (pin.isEmpty() ? "--no-pin" : "--pin");
        // The PIN goes on the descriptor followed by a newline; with --no-pin nothing is written
        // and the pipe just reaches end of file.
        const CtlRun run = ctl(arguments, pin.isEmpty() ? QByteArray() : pin + "\n");
        EXPECT_EQ(run.exit, 0) << run.err.toStdString() << log().toStdString();
        // Empty when the run failed or printed no JSON.
        return run.json().value("code").toString();
    }

    // The secrets must be nowhere but where the device keeps them.
    void expectNowhere(const QByteArray &secret)
    {
        // Checks the text log and the raw bytes of sm.db, so a secret stored anywhere in the file
        // is caught.
        EXPECT_FALSE(log().toUtf8().contains(secret)) << secret.toStdString();
        EXPECT_FALSE(QByteArray::fromStdString(readWholeFile(dbPath())).contains(secret)) << secret.toStdString();
    }

    AgentEnvironment env;
};

// The command line is checked before anything is touched: exit 2, a message on stderr, and
// no log file created.
TEST_F(CtlTest, BadCommandLinesEndWithUsageExitCode)
{
    // Each case must be refused before any work: exit 2, a stderr message with the program prefix,
    // and stdout only for --json.
    const QList<QStringList> cases = {
        {},
        {"frobnicate"},
        {"--bogus"},
        {"open"},
        {"info", "1", "2"},
        {"register", "1"},
        {"register", "1", "--name", "x", "--pin", "--no-pin"},
        {"register", "1", "--name", "x", "--json"}, // the code would only show at the end
        {"open", "1", "--secret-fd", "abc"},
        {"open", "1", "--secret-fd"},
        {"cancel", "1", "--generate-pin"},
        {"list", "--follow"},
        {"log", "--level", "loud"},
        {"change-pin", "1", "--no-pin=yes"},
    };
    for (const QStringList &arguments : cases) {
        const CtlRun run = ctl(arguments);
        EXPECT_EQ(run.exit, 2) << arguments.join(' ').toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("vorlenctl: ")) << arguments.join(' ').toStdString();
        // Only a --json run writes its document (with the error) to stdout.
        EXPECT_EQ(run.out.isEmpty(), !arguments.contains("--json")) << arguments.join(' ').toStdString();
    }
    // No log file means no case got past argument checking.
    EXPECT_FALSE(QFile::exists(dataFolder() + "workstation.log"));

    // With --json even a usage error yields a document carrying the exit code and a non-empty
    // error.
    const CtlRun json = ctl({"open", "--json"});
    EXPECT_EQ(json.exit, 2);
    EXPECT_EQ(json.json().value("exit").toInt(), 2);
    EXPECT_FALSE(json.json().value("error").toString().isEmpty());

    // Help for every subcommand exits 0 and names the tool and the command in its text.
    for (const char *name : {"list", "info", "open", "register", "add-computer", "cancel", "change-pin",
                             "unlock", "integrity", "log"}) {
        const QString command = QString::fromLatin1(name);
        const CtlRun help = ctl({command, "--help"});
        EXPECT_EQ(help.exit, 0) << command.toStdString();
        EXPECT_TRUE(help.out.contains("vorlenctl " + command)) << command.toStdString();
    }
    // A free-form date is a usage error; a date as YYYY-MM-DD is accepted below.
    const CtlRun since = ctl({"log", "--since", "yesterday"});
    EXPECT_EQ(since.exit, 2) << since.err.toStdString();
}

TEST_F(CtlTest, ListsDevicesWithTheirStatesAndResolvesOnlyKnownOnes)
{
    auto registered = device(kSerial);
    auto fresh = device(kOtherSerial);
    // An empty PIN registers with --no-pin.
    registerWith(*registered, {});

    const CtlRun list = ctl({"list", "--json"});
    ASSERT_EQ(list.exit, 0) << list.err.toStdString();
    const QJsonArray devices = list.json().value("devices").toArray();
    ASSERT_EQ(devices.size(), 2) << list.out.toStdString();
    // JSON numbers arrive as doubles, so the map is keyed by double; these serials fit exactly.
    QMap<double, QString> states;
    for (const QJsonValue &value : devices)
        states.insert(value.toObject().value("serial").toDouble(), value.toObject().value("state").toString());
    EXPECT_EQ(states.value(kSerial), "registered");
    EXPECT_EQ(states.value(kOtherSerial), "new");

    const CtlRun human = ctl({"list"});
    EXPECT_EQ(human.exit, 0);
    EXPECT_TRUE(human.out.contains(QString::fromStdString(fresh->path())));
    EXPECT_TRUE(human.out.contains("Рабочий"));

    const CtlRun info = ctl({"info", QString::number(kSerial), "--json"});
    ASSERT_EQ(info.exit, 0) << info.err.toStdString();
    EXPECT_EQ(info.json().value("name").toString(), "Рабочий");
    EXPECT_EQ(info.json().value("path").toString(), QString::fromStdString(registered->path()));
    EXPECT_EQ(info.json().value("servers").toArray().size(), 1);

    // Upper-casing the path still finds the device, so paths are matched without regard to case.
    const CtlRun byPath = ctl({"info", QString::fromStdString(fresh->path()).toUpper()});
    EXPECT_EQ(byPath.exit, 0) << byPath.err.toStdString();
    EXPECT_TRUE(byPath.out.contains("new"));

    // An unknown device lists what is connected.
    const CtlRun unknown = ctl({"info", "12345"});
    // Exit 3 for an unknown device, and stderr names the devices that are connected.
    EXPECT_EQ(unknown.exit, 3);
    EXPECT_TRUE(unknown.err.contains(QString::fromStdString(fresh->path()))) << unknown.err.toStdString();
    // An unknown path gives 3 even when a secret is supplied.
    EXPECT_EQ(ctl({"open", "sim#nothing-here", "--secret-fd", "3"}, "1234\n").exit, 3);
}

// The README's session: register with a PIN, open, change the PIN, open with the new one.
// The log holds the agent's records; no PIN or code is in the log, the database or the
// process's arguments and environment.
TEST_F(CtlTest, RegisterOpenChangePinSessionLeavesNoSecretBehind)
{
    auto sim = device(kSerial);
    const QString path = QString::fromStdString(sim->path());
    const QString code = registerWith(*sim, "Pin-2468");
    ASSERT_EQ(code.size(), 16) << code.toStdString();
    EXPECT_TRUE(registeredHere(kSerial));
    // Registering with a PIN makes the device ask for one.
    EXPECT_TRUE(buildInfo(sim->path()).usePassword());

    const CtlRun wrong = ctl({"open", path, "--secret-fd", "3", "--json"}, "Pin-0000\n");
    EXPECT_EQ(wrong.exit, 1) << wrong.err.toStdString();
    // One wrong PIN does not block the device yet.
    EXPECT_FALSE(wrong.json().value("blocked").toBool());

    // A device may be named by its serial number instead of its path.
    const CtlRun open = ctl({"open", QString::number(kSerial), "--secret-fd", "3"}, "Pin-2468\n");
    EXPECT_EQ(open.exit, 0) << open.err.toStdString();
    EXPECT_TRUE(open.out.contains("получен"));

    // Two secrets on one descriptor, one per line, in the documented order.
    const CtlRun change = ctl({"change-pin", path, "--secret-fd", "3"}, "Pin-2468\nNew-1357\n");
    EXPECT_EQ(change.exit, 0) << change.err.toStdString();
    EXPECT_FALSE(change.out.contains("New-1357")); // a PIN the user chose is never printed
    // The old PIN no longer opens the device.
    EXPECT_EQ(ctl({"open", path, "--secret-fd", "3"}, "Pin-2468\n").exit, 1);
    EXPECT_EQ(ctl({"open", path, "--secret-fd", "3"}, "New-1357\n").exit, 0);

    // While a run waits for its confirmation, its arguments and environment hold no secret.
    auto second = device(kOtherSerial);
    // Without --no-confirm the registration waits on stdin for its confirmation, so the process
    // stays alive while its /proc files are read.
    auto pending = start({"register", QString::fromStdString(second->path()), "--name", "Второй", "--generate-pin"});
    QByteArray shown;
    ASSERT_TRUE(waitFor([&] { shown += pending->readAllStandardOutput(); return shown.contains("PIN-код: "); }, 60s));
    const QByteArray codeLabel = "Код регистрации: ";
    const QByteArray pinLabel = "PIN-код: ";
    // The code is the 16 characters after its label; the PIN runs to the end of its line, which is
    // why output is read until it ends with a newline.
    const QByteArray generatedCode = shown.mid(shown.indexOf(codeLabel) + codeLabel.size(), 16);
    ASSERT_TRUE(waitFor([&] { shown += pending->readAllStandardOutput(); return shown.endsWith("\n"); }, 10s));
    const QByteArray generatedPin = shown.mid(shown.indexOf(pinLabel) + pinLabel.size()).split('\n').first();
    ASSERT_EQ(generatedPin.size(), 6) << shown.toStdString();
    const QString proc = QString("/proc/%1/").arg(pending->processId());
    for (const char *file : {"cmdline", "environ"}) {
        const QByteArray content = QByteArray::fromStdString(readWholeFile(proc + file));
        // Non-empty content shows the /proc file was actually read, so the absence checks mean
        // something.
        EXPECT_FALSE(content.isEmpty()) << file;
        for (const QByteArray &secret : {QByteArray("Pin-2468"), QByteArray("New-1357"), generatedCode, generatedPin})
            EXPECT_FALSE(content.contains(secret)) << file;
    }
    // The confirmation is the last four characters of the shown code.
    const CtlRun confirmed = finish(*pending, generatedCode.right(4) + "\n");
    EXPECT_EQ(confirmed.exit, 0) << confirmed.err.toStdString();
    EXPECT_TRUE(registeredHere(kOtherSerial));

    const QString text = log();
    // The serial appears zero-padded to ten decimal digits: 0x00A1B2C3 is 10597059, printed as
    // 0010597059.
    EXPECT_TRUE(text.contains(QString("Регистрация Ворлена [Имя: Рабочий, Серийный номер: %1] выполнена успешно")
                                  .arg(kSerial, 10, 10, QChar('0'))));
    EXPECT_TRUE(text.contains("Доступ к Ворлену [Имя: Рабочий"));
    EXPECT_TRUE(text.contains("Не удалось получить доступ к Ворлену [Имя: Рабочий"));
    EXPECT_TRUE(text.contains("Смена PIN-кода Ворлена [Имя: Рабочий"));
    for (const QByteArray &secret : {QByteArray("Pin-2468"), QByteArray("New-1357"), QByteArray("Pin-0000"),
                                     code.toUtf8(), generatedCode, generatedPin})
        expectNowhere(secret);

    // The log subcommand reads the same records back, filtered by level.
    const CtlRun errors = ctl({"log", "--level", "error", "--since", "2000-01-01", "--json"});
    ASSERT_EQ(errors.exit, 0) << errors.err.toStdString();
    const QJsonArray records = errors.json().value("records").toArray();
    ASSERT_FALSE(records.isEmpty());
    for (const QJsonValue &record : records)
        EXPECT_EQ(record.toObject().value("level").toString(), "ERROR");
    // A --since date in the future leaves no records.
    EXPECT_TRUE(ctl({"log", "--since", "2999-01-01", "--json"}).json().value("records").toArray().isEmpty());
}

TEST_F(CtlTest, WrongPinsBlockTheDeviceAndTheCodeUnlocksIt)
{
    // The emulated device blocks after three wrong tries, so the third refusal must report
    // blocked.
    auto sim = device(kSerial, {"--max-tries", "3"});
    const QString path = QString::fromStdString(sim->path());
    const QString code = registerWith(*sim, "2468");

    CtlRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run = ctl({"open", path, "--secret-fd", "3", "--json"}, "1111\n");
        EXPECT_EQ(run.exit, 1) << run.err.toStdString();
    }
    EXPECT_TRUE(run.json().value("blocked").toBool()) << run.out.toStdString();
    EXPECT_TRUE(buildInfo(sim->path()).isBlocked());
    EXPECT_TRUE(log().contains("заблокирован"));

    const CtlRun list = ctl({"list", "--json"});
    // The only device connected is listed as blocked.
    EXPECT_EQ(list.json().value("devices").toArray().first().toObject().value("state").toString(), "blocked");

    // A wrong code, a malformed code (never sent), then the right one with a generated PIN.
    EXPECT_EQ(ctl({"unlock", path, "--generate-pin", "--secret-fd", "3"}, "0000000000000000\n").exit, 1);
    // A code that is not 16 digits is refused with a message about its format; the device keeps
    // its state.
    const CtlRun malformed = ctl({"unlock", path, "--generate-pin", "--secret-fd", "3"}, "12345\n");
    EXPECT_EQ(malformed.exit, 1);
    EXPECT_TRUE(malformed.err.contains("16 цифр")) << malformed.err.toStdString();
    // --generate-pin with --json returns the new PIN in the document.
    const CtlRun unlock = ctl({"unlock", path, "--generate-pin", "--secret-fd", "3", "--json"}, code.toUtf8() + "\n");
    ASSERT_EQ(unlock.exit, 0) << unlock.err.toStdString();
    const QString pin = unlock.json().value("pin").toString();
    ASSERT_FALSE(pin.isEmpty());
    EXPECT_FALSE(buildInfo(sim->path()).isBlocked());
    EXPECT_EQ(ctl({"open", path, "--secret-fd", "3"}, pin.toUtf8() + "\n").exit, 0);
    expectNowhere(pin.toUtf8());
    expectNowhere(code.toUtf8());
}

// Without the confirmation the registration is undone with its code, as the dialogs do.
TEST_F(CtlTest, UnconfirmedRegistrationIsRolledBack)
{
    auto sim = device(kSerial);
    const QString path = QString::fromStdString(sim->path());
    // No stdin text, so the confirmation reads end of file: exit 1, the code still shown, the
    // registration annulled, and the device reads state 2 as after a cancel.
    const CtlRun closed = ctl({"register", path, "--name", "Временный", "--no-pin"});
    EXPECT_EQ(closed.exit, 1) << closed.err.toStdString();
    EXPECT_TRUE(closed.out.contains("Код регистрации: "));
    EXPECT_TRUE(closed.err.contains("аннулирована")) << closed.err.toStdString();
    EXPECT_FALSE(registeredHere(kSerial));
    EXPECT_EQ(buildInfo(sim->path()).state(), 2);

    // Three wrong confirmation lines and then end of file also end in a rollback.
    const CtlRun mistyped = ctl({"register", path, "--name", "Временный", "--no-pin"}, {}, "0000\n9999\nabcd\n");
    EXPECT_EQ(mistyped.exit, 1);
    EXPECT_FALSE(registeredHere(kSerial));
    EXPECT_EQ(buildInfo(sim->path()).state(), 2);
    EXPECT_TRUE(log().contains("Регистрацию Ворлена [Серийный номер: "));
}

TEST_F(CtlTest, CancelAndAddComputerNeedTheRightCode)
{
    auto sim = device(kSerial);
    const QString path = QString::fromStdString(sim->path());
    const QString code = registerWith(*sim, {});

    EXPECT_EQ(ctl({"cancel", path, "--secret-fd", "3"}, "1111222233334444\n").exit, 1);
    EXPECT_TRUE(registeredHere(kSerial));
    // An empty descriptor gives no code, and the run fails without touching the registration.
    EXPECT_EQ(ctl({"cancel", path, "--secret-fd", "3"}).exit, 1); // no secret on the descriptor
    const CtlRun cancel = ctl({"cancel", path, "--secret-fd", "3"}, code.toUtf8() + "\n");
    EXPECT_EQ(cancel.exit, 0) << cancel.err.toStdString();
    EXPECT_FALSE(registeredHere(kSerial));
    EXPECT_EQ(buildInfo(sim->path()).state(), 2);
    EXPECT_TRUE(log().contains("Аннулирование регистрации Ворлена [Имя: Рабочий"));

    // Registered on another computer: this one adds itself with the code.
    const QString otherDb = env.folder() + "/other.db";
    // A second database with its own server PIN stands for the other computer; registering there
    // leaves the device registered-elsewhere here.
    prepareServerDatabase(otherDb, "271828", "other computer");
    const QString otherCode = QString::fromStdString(registerDevice(otherDb, *sim, kSerial, "", "Чужой"));
    EXPECT_EQ(ctl({"list", "--json"}).json().value("devices").toArray().first().toObject().value("state").toString(),
              "registered-elsewhere");
    // A wrong code neither adds this computer nor changes the other one's registration.
    EXPECT_EQ(ctl({"add-computer", path, "--secret-fd", "3"}, "1111222233334444\n").exit, 1);
    EXPECT_FALSE(registeredHere(kSerial));
    const CtlRun add = ctl({"add-computer", path, "--secret-fd", "3"}, otherCode.toUtf8() + "\n");
    EXPECT_EQ(add.exit, 0) << add.err.toStdString();
    EXPECT_TRUE(registeredHere(kSerial));
    expectNowhere(otherCode.toUtf8());
}

// A device another program holds is busy, not absent or broken.
TEST_F(CtlTest, HeldDeviceIsReportedBusy)
{
    auto sim = device(kSerial);
    const QString path = QString::fromStdString(sim->path());
    registerWith(*sim, {});
    {
        // While this object keeps the device open, every run must report it busy with exit 4, by
        // path or by serial.
        VorlenDevice holder(sim->path());
        ASSERT_TRUE(holder.open());
        EXPECT_TRUE(isDeviceHeld(sim->path()));
        const CtlRun open = ctl({"open", path});
        EXPECT_EQ(open.exit, 4) << open.err.toStdString();
        EXPECT_EQ(ctl({"open", QString::number(kSerial)}).exit, 4);
        const CtlRun list = ctl({"list", "--json"});
        EXPECT_EQ(list.json().value("devices").toArray().first().toObject().value("state").toString(), "busy");
    }
    EXPECT_FALSE(isDeviceHeld(sim->path()));
    // Once the holder is destroyed the device opens again; no PIN is needed since it was
    // registered without one.
    EXPECT_EQ(ctl({"open", path}).exit, 0);
}

TEST_F(CtlTest, IntegrityListsEachFileWithItsResult)
{
    // The config from SetUp has no hash section, so the check fails: exit 1, intact false.
    const CtlRun none = ctl({"integrity", "--json"});
    EXPECT_EQ(none.exit, 1);
    EXPECT_FALSE(none.json().value("intact").toBool());

    QFile config(dataFolder() + "config.ini");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A hash entry for a file that does not exist; the report lists it as not-found with its path.
    config.write("[hash]\n/no-such-file=0000\n");
    config.close();
    const CtlRun run = ctl({"integrity"});
    EXPECT_EQ(run.exit, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("not-found")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("/no-such-file"));
}

} // namespace
