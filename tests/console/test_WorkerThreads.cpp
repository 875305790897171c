// The protocol workers against emulated devices: what each run leaves in errorText, in its
// outputs, in the program log and in the registration database.
#include "SimDevices.h"
#include "AuthenticationThread.h"
#include "ChangePINThread.h"
#include "DeviceRequests.h"
#include "ILog.h"
#include "PrimaryRegThread.h"
#include "ReregistrationThread.h"
#include "ResetSMThread.h"
#include "SharedDatabase.h"
#include "TestSupport.h"
#include "VorlenDeviceChannel.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using namespace Vorlen::Core::AuthenticationServer;
using namespace VorlenTest;

namespace {

const std::string kServerPin = "314159";
// Generous: a silent device takes the report deadline per report.
constexpr unsigned long kRunLimitMs = 60000;

// Collects the program log of the test.
class CapturedLog : public ILog {
public:
    void toLog(int level, const std::string &message) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, message});
    }
    bool contains(const std::string &text) const
    {
        std::lock_guard lock(mutex_);
        for (const auto &line : lines_)
            if (line.second.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const
    {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto &line : lines_)
            text += line.second + "\n";
        return text;
    }
    int countAt(int level) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto &line : lines_)
            n += line.first == level;
        return n;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

class WorkerThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<ServerDatabase>(env_.file("sm.db"), 0x3C3C0001, kServerPin, "computer");
        manager_ = std::make_shared<AuthServerManager>(db_->pathUtf8());
        globalLog.store(&log_);
    }
    void TearDown() override { globalLog.store(nullptr); }

    static VorlenDeviceList::Info info(const SimProcess &sim, std::uint32_t serial, const std::string &name = "flash")
    {
        VorlenDeviceList::Info i;
        i.path = sim.path();
        i.serialNumber = serial;
        i.name = nameBlock(name);
        return i;
    }

    // Starts the worker, waits for its end, and returns it for reading.
    template <typename Thread>
    static void runToEnd(Thread &thread)
    {
        thread.start();
        ASSERT_TRUE(thread.wait(kRunLimitMs)) << "worker did not finish";
    }

    QString access(const VorlenDeviceList::Info &i, const Block16 &pin)
    {
        AccessParameters p;
        p.info = i;
        p.pin = pin;
        p.dbPath = db_->path();
        AuthenticationThread thread(nullptr, nullptr, p, fast_);
        runToEnd(thread);
        return thread.errorText();
    }

    // A primary registration through its worker; returns {PIN in force, code}.
    std::pair<Block16, Block16> registerDevice(const SimProcess &sim, std::uint32_t serial, const Block16 &pin)
    {
        PrimaryRegThread::Parameters p;
        p.info = info(sim, serial);
        p.devicePin = pin;
        p.serverPin = db_->serverPin();
        p.deviceName = nameBlock("flash");
        PrimaryRegThread thread(nullptr, p, manager_, fast_);
        runToEnd(thread);
        EXPECT_EQ(thread.errorText(), QString());
        return {thread.pinBlock(), thread.registrationCode()};
    }

    QString reset(const VorlenDeviceList::Info &i, const Block16 &code)
    {
        ResetSMThread::Parameters p;
        p.info = i;
        p.serverPin = db_->serverPin();
        p.registrationCode = code;
        ResetSMThread thread(nullptr, manager_, p, fast_);
        runToEnd(thread);
        return thread.errorText();
    }

    std::pair<QString, Block16> changePin(const VorlenDeviceList::Info &i, const Block16 &x, const Block16 &newPin)
    {
        ChangePINThread::Parameters p;
        p.info = i;
        p.newPin = newPin;
        p.serverPin = db_->serverPin();
        p.x = x;
        ChangePINThread thread(nullptr, manager_, p, fast_);
        runToEnd(thread);
        return {thread.errorText(), thread.pinBlock()};
    }

    // The real device channel with short pauses and a short report deadline: the runs
    // themselves are what these tests look at.
    WorkerEnvironment fast_{VorlenDeviceChannel::opener(1000), std::chrono::milliseconds(1)};
    TestEnvironment env_;
    CapturedLog log_;
    std::unique_ptr<ServerDatabase> db_;
    std::shared_ptr<AuthServerManager> manager_;
};

// A device's whole life on this computer through the workers: registration with a
// generated PIN, access, wrong PINs until it blocks, unlock with the code, PIN change,
// cancellation. Afterwards neither the log nor the database file holds a PIN or code.
TEST_F(WorkerThreadsTest, DeviceLifecycleAndNoSecretInLogOrDatabase)
{
    const std::uint32_t serial = 11;
    auto sim = startDevice(env_, serial, {"--name", "flash"});
    const auto [pin, code] = registerDevice(*sim, serial, filledBlock(0xFF));
    ASSERT_EQ(blockText(pin).size(), 6u);
    ASSERT_TRUE(isDigits(blockText(pin)));
    ASSERT_EQ(blockText(code).size(), 16u);
    ASSERT_TRUE(isDigits(blockText(code)));
    EXPECT_TRUE(db_->hasDevice(serial));

    const auto i = info(*sim, serial);
    EXPECT_EQ(access(i, pin), QString());

    // Wrong PINs: each is refused with the device's name; the log tells why.
    const Block16 wrong = pinBlock("917364");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(access(i, wrong), QString::fromUtf8("Не удалось выполнить доступ к Ворлену [Имя: flash]"));
    EXPECT_TRUE(log_.contains("Data read from the VorlenDevice [path:" + sim->path() + "] is incorrect"));
    EXPECT_TRUE(requestDeviceInfo(sim->path()).status & 0x80) << "device not blocked";
    EXPECT_NE(access(i, pin), QString()); // blocked: even the right PIN is refused

    // Unlock with the registration code, a new PIN generated.
    const auto [unlockError, unlockedPin] = changePin(i, code, filledBlock(0xFF));
    EXPECT_EQ(unlockError, QString());
    ASSERT_EQ(blockText(unlockedPin).size(), 6u);
    EXPECT_FALSE(requestDeviceInfo(sim->path()).status & 0x80);
    EXPECT_EQ(access(i, unlockedPin), QString());

    // PIN change with the current PIN.
    const Block16 chosen = pinBlock("73519");
    const auto [changeError, changedPin] = changePin(i, unlockedPin, chosen);
    EXPECT_EQ(changeError, QString());
    EXPECT_EQ(changedPin, chosen);
    EXPECT_EQ(access(i, chosen), QString());

    EXPECT_EQ(reset(i, code), QString());
    EXPECT_FALSE(db_->hasDevice(serial));

    // No PIN or code in the log or in the database file.
    manager_.reset();
    const std::string logText = log_.all();
    const std::string dbBytes = readWholeFile(db_->path());
    ASSERT_FALSE(dbBytes.empty());
    for (const Block16 &secret : {pin, code, wrong, unlockedPin, chosen}) {
        const std::string text = blockText(secret);
        SCOPED_TRACE(text);
        EXPECT_EQ(logText.find(text), std::string::npos);
        EXPECT_EQ(dbBytes.find(text), std::string::npos);
    }
}

TEST_F(WorkerThreadsTest, AccessWithoutPinAndReregistrationOnASecondComputer)
{
    const std::uint32_t serial = 21;
    auto sim = startDevice(env_, serial, {"--name", "flash"});
    const auto [pin, code] = registerDevice(*sim, serial, filledBlock(0x00));
    EXPECT_EQ(pin, filledBlock(0x00));
    EXPECT_EQ(access(info(*sim, serial), filledBlock(0x00)), QString());

    ServerDatabase second(env_.file("second.db"), 0x3C3C0002, kServerPin, "computer 2");
    auto secondManager = std::make_shared<AuthServerManager>(second.pathUtf8());
    ReregistrationThread::Parameters p;
    p.info = info(*sim, serial);
    p.serverPin = second.serverPin();
    p.registrationCode = code;
    ReregistrationThread thread(nullptr, secondManager, p, fast_);
    runToEnd(thread);
    EXPECT_EQ(thread.errorText(), QString());
    EXPECT_TRUE(second.hasDevice(serial));
}

TEST_F(WorkerThreadsTest, AccessFailuresNameTheirCause)
{
    const std::uint32_t serial = 31;
    auto sim = startDevice(env_, serial, {"--name", "flash"});
    registerDevice(*sim, serial, pinBlock("2468"));

    VorlenDeviceList::Info gone = info(*sim, serial);
    gone.path = "sim#vorlen-0000000099-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
    VorlenDeviceList::Info otherId = info(*sim, serial);
    otherId.serialNumber = serial + 1; // the verdict names the device actually there
    struct Case {
        const char *name;
        VorlenDeviceList::Info info;
        const char *errorText;
    };
    const Case cases[] = {
        {"empty path", VorlenDeviceList::Info{}, "Данные Ворлена не указаны"},
        {"device gone", gone, "Ворлен не подключен"},
        {"verdict for another id", otherId, "Не удалось выполнить доступ к Ворлену [Имя: flash]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(access(c.info, pinBlock("2468")), QString::fromUtf8(c.errorText));
    }
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);

    // Held by another program: busy, with a warning naming it, never "not connected"; the
    // same text for the other workers.
    {
        VorlenDevice holder(sim->path());
        ASSERT_TRUE(holder.open());
        log_.clear();
        EXPECT_EQ(access(info(*sim, serial), pinBlock("2468")), QString::fromUtf8("Ворлен занят другой программой"));
        EXPECT_TRUE(log_.contains("Ворлен [path: " + sim->path() + "] занят другой программой"));
        EXPECT_EQ(reset(info(*sim, serial), pinBlock("1111111111111111")),
                  QString::fromUtf8("Ворлен занят другой программой"));
    }
    EXPECT_EQ(access(info(*sim, serial), pinBlock("2468")), QString());
}

TEST_F(WorkerThreadsTest, WorkerErrorsGiveTheirTextAndLogLine)
{
    const std::uint32_t serial = 41;
    auto sim = startDevice(env_, serial);
    const auto [pin, code] = registerDevice(*sim, serial, pinBlock("1"));
    const auto stateBefore = db_->rndState();

    // A wrong code: engine code 4, no log line, the row kept, the generator advanced.
    log_.clear();
    EXPECT_EQ(reset(info(*sim, serial), pinBlock("1111111111111111")),
              QString::fromUtf8("Не удалось выполнить аннулирование регистрации Ворлена"));
    EXPECT_EQ(log_.countAt(LogDebug), 0);
    EXPECT_TRUE(db_->hasDevice(serial));
    EXPECT_NE(db_->rndState(), stateBefore);

    // A wrong current PIN.
    EXPECT_EQ(changePin(info(*sim, serial), pinBlock("2"), pinBlock("3")).first,
              QString::fromUtf8("Не удалось выполнить смену PIN-кода"));

    // A device that is not there: the open failure is logged with its path.
    VorlenDeviceList::Info gone = info(*sim, serial);
    gone.path = "sim#vorlen-0000000098-{63057930-7c45-4799-ad0f-3a47a49d4e90}";
    EXPECT_EQ(changePin(gone, pin, pinBlock("3")).first, QString::fromUtf8("Не удалось выполнить смену PIN-кода"));
    EXPECT_TRUE(log_.contains("Can't access to VorlenDevice [path:" + gone.path + "]"));

    // A device answering with frame id 7: Error 5, no row changed.
    auto wrongId = startDevice(env_, 42, {"--fault", "wrong-id"}, false);
    PrimaryRegThread::Parameters p;
    p.info = info(*wrongId, 42);
    p.devicePin = pinBlock("1");
    p.serverPin = db_->serverPin();
    PrimaryRegThread bad(nullptr, p, manager_, fast_);
    runToEnd(bad);
    EXPECT_EQ(bad.errorText(), QString::fromUtf8("Не удалось выполнить регистрацию Ворлена"));
    EXPECT_TRUE(log_.contains("Data format is illegal"));
    EXPECT_FALSE(db_->hasDevice(42));
    EXPECT_EQ(bad.registrationCode(), Block16{});

    // A database without server row: the database's own text.
    auto emptyManager = std::make_shared<AuthServerManager>(env_.file("empty.db").toStdString());
    PrimaryRegThread noServer(nullptr, p, emptyManager, fast_);
    runToEnd(noServer);
    EXPECT_EQ(noServer.errorText(), QString::fromUtf8("Сервер Аутентификации не зарегистрирован"));
}

// Two access runs on two devices at once, each on its own worker.
TEST_F(WorkerThreadsTest, ConcurrentAccessRunsOnTwoDevices)
{
    auto a = startDevice(env_, 51, {"--name", "flash"});
    auto b = startDevice(env_, 52, {"--name", "flash"});
    registerDevice(*a, 51, pinBlock("5151"));
    registerDevice(*b, 52, pinBlock("5252"));

    AccessParameters pa, pb;
    pa.info = info(*a, 51);
    pa.pin = pinBlock("5151");
    pa.dbPath = db_->path();
    pb.info = info(*b, 52);
    pb.pin = pinBlock("5252");
    pb.dbPath = db_->path();
    AuthenticationThread ta(nullptr, nullptr, pa, fast_);
    AuthenticationThread tb(nullptr, nullptr, pb, fast_);
    const int opensBefore = SharedDatabase::instance().openCount();
    ta.start();
    tb.start();
    ASSERT_TRUE(ta.wait(kRunLimitMs));
    ASSERT_TRUE(tb.wait(kRunLimitMs));
    EXPECT_EQ(ta.errorText(), QString());
    EXPECT_EQ(tb.errorText(), QString());
    EXPECT_EQ(SharedDatabase::instance().useCount(), 0);
    EXPECT_FALSE(SharedDatabase::instance().isOpen());
    EXPECT_GE(SharedDatabase::instance().openCount(), opensBefore + 1);
}

// The program's own workers pause 500 ms before and after every run, also when the run
// fails at once: the wait dialog never flashes.
TEST_F(WorkerThreadsTest, StandardWorkersPauseAroundEvenAFailedRun)
{
    AccessParameters p;
    p.dbPath = db_->path();
    AuthenticationThread thread(nullptr, nullptr, p);
    QElapsedTimer timer;
    timer.start();
    runToEnd(thread);
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_EQ(thread.errorText(), QString::fromUtf8("Данные Ворлена не указаны"));
}

} // namespace
