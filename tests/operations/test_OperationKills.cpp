// The operation probe (operation_probe) is killed with SIGKILL at random moments of its
// endless cycle of registrations, rollbacks, PIN changes and cancellations, and at the
// moment right after the device took each record of a run. After every kill: the
// database passes integrity_check, and the agent's recovery (pendingAction and the plug-in
// check) brings device and database back into agreement, with access working with a PIN
// the user was given (or the device free to be registered again).
#include "AuthServerManager.h"
#include "AuthServerTestKit.h"
#include "ModelChannel.h"
#include "OperationProbe.h"
#include "PendingRecovery.h"
#include "Provisioning.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;
using namespace OperationTest;
using Vorlen::Emulator::DeviceModel;

namespace {

const std::string kServerPin = "161803";
constexpr std::uint32_t kServerId = 0x7E7E0001;

QString integrityCheck(const QString &path)
{
    const QString name = QUuid::createUuid().toString();
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("pragma integrity_check")) && query.next())
                result = query.value(0).toString();
            query = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The state the kill left, before recovery.
std::string stateKind(const std::string &dbPath, const DeviceModel &model)
{
    AuthServerManager manager(dbPath);
    const bool row = manager.isDeviceRegistered(model.serial());
    const DeviceListing listed = listing(model, kServerId);
    const auto pending = manager.pendingOperation(model.serial());
    std::string kind = listed == DeviceListing::ListsThisServer ? "device registered" : "device not registered";
    kind += row ? ", row" : ", no row";
    if (pending)
        kind += pending->kind == PendingOperation::Kind::PinChange ? ", pending PIN"
            : pending->stage == PendingOperation::Stage::RollingBack ? ", pending rollback"
                                                                     : ", pending registration";
    return kind;
}

} // namespace

TEST(OperationKillTest, EveryKillIsRecoveredWithWhatTheUserWasGiven)
{
    TestEnvironment env;
    ServerDatabase db(env.file("sm.db"), kServerId, kServerPin, "workstation");
    const std::string stateFile = env.file("device.state").toStdString();
    const std::string notesFile = env.file("user.notes").toStdString();
    {
        DeviceModel model({.serial = 77}, Vorlen::Platform::defaultProvisioning());
        ModelChannel(model, "model#device").sendDate();
        ASSERT_TRUE(saveModel(stateFile, model));
    }

    std::mt19937 random(14);
    std::map<std::string, int> kinds;
    int kills = 0, unrecovered = 0;
    constexpr int kRandomKills = 90;
    constexpr int kTargetedKills = 2 * 6; // after each of the 2 records of a run, in several cycle phases
    for (int round = 0; round < kRandomKills + kTargetedKills; ++round) {
        QStringList arguments{db.path(), QString::fromStdString(stateFile), QString::fromStdString(notesFile),
                              QString::fromStdString(kServerPin)};
        const bool targeted = round >= kRandomKills;
        if (targeted)
            arguments << QStringLiteral("--die-after-record=%1").arg(1 + (round - kRandomKills) % 2);
        QProcess probe;
        probe.start(QStringLiteral(VORLEN_OPERATION_PROBE), arguments);
        ASSERT_TRUE(probe.waitForStarted(5000));
        if (!targeted) {
            QThread::msleep(std::uniform_int_distribution<int>(30, 160)(random));
            probe.kill(); // SIGKILL
        }
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished(2000);
            FAIL() << "round " << round << ": the probe did not stop; it said: "
                   << probe.readAllStandardError().toStdString();
        }
        ASSERT_EQ(probe.exitStatus(), QProcess::CrashExit) << "the probe stopped on its own: " << probe.exitCode();
        ++kills;

        ASSERT_EQ(integrityCheck(db.path()), QStringLiteral("ok"));
        DeviceModel model({}, Vorlen::Platform::defaultProvisioning());
        ASSERT_TRUE(loadModel(stateFile, model));
        ++kinds[stateKind(db.pathUtf8(), model)];

        UserNotes notes = loadNotes(notesFile);
        const PinBlock previousPin = notes.pin; // a PIN change the device may not have taken
        const Settled settled = settlePending(db.pathUtf8(), kServerId, db.serverPin(), model);
        EXPECT_FALSE(settled.rollbackFailed);
        if (settled.shownCode)
            notes.code = *settled.shownCode;
        if (settled.shownPin)
            notes.pin = *settled.shownPin;

        AuthServerManager manager(db.pathUtf8());
        const bool row = manager.isDeviceRegistered(model.serial());
        const bool listed = listing(model, kServerId) == DeviceListing::ListsThisServer;
        bool recovered = !manager.pendingOperation(model.serial()) && row == listed;
        if (recovered && row) {
            AccessParams p;
            p.deviceId = model.serial();
            p.pin = notes.pin;
            ModelChannel channel(model, "model#device");
            recovered = manager.access(channel, p).ok();
            if (!recovered && settled.action == PendingAction::ShowPin) {
                // The user was told that the old PIN may still be in force.
                p.pin = previousPin;
                ModelChannel again(model, "model#device");
                recovered = manager.access(again, p).ok();
                notes.pin = previousPin;
            }
        }
        if (!recovered) {
            ++unrecovered;
            ADD_FAILURE() << "kill " << kills << " left an unrecovered state: " << stateKind(db.pathUtf8(), model);
        }
        ASSERT_TRUE(saveModel(stateFile, model));
        ASSERT_TRUE(saveNotes(notesFile, notes));
    }
    std::string summary;
    for (const auto &[kind, count] : kinds)
        summary += "  " + kind + ": " + std::to_string(count) + "\n";
    std::printf("%d kills, %d unrecovered; states after the kill:\n%s", kills, unrecovered, summary.c_str());
    EXPECT_EQ(unrecovered, 0);
}
