#include "AuthenticationThread.h"

#include "CryptoProtocolPrimitives.h"
#include "DeviceRequests.h"
#include "ILog.h"
#include "ProtocolRecord.h"
#include "RegistrationTime.h"
#include "SecretBytes.h"

#include <cstring>
#include <stdexcept>

using namespace Vorlen::Core::AuthenticationServer;

namespace {

constexpr unsigned long kPauseMs = 500;
constexpr std::size_t kFirstAnswerSize = 83;  // head, 48-byte message, digest
constexpr std::size_t kSecondAnswerSize = 75; // head, 40-byte message, digest

ProtocolDate today()
{
    const RegistrationTime now = RegistrationTime::now();
    return ProtocolDate{std::uint16_t(now.day), std::uint16_t(now.month), std::uint16_t(now.year)};
}

void trace(const char *operation, const char *stage)
{
    logRecord(LogTrace, QStringLiteral("%1: %2").arg(QLatin1String(operation), QLatin1String(stage)));
}

} // namespace

AuthenticationThread::AuthenticationThread(QObject *parent, std::shared_ptr<SettingsControl> settings,
                                           const AccessParameters &parameters)
    : QThread(parent)
    , settings_(std::move(settings))
    , parameters_(parameters)
{
}

AuthenticationThread::~AuthenticationThread()
{
    wait();
    if (device_)
        device_->close();
}

void AuthenticationThread::run()
{
    msleep(kPauseMs);
    std::unique_ptr<AuthenticationProtocolInstance> instance;
    try {
        if (parameters_.info.path.empty())
            throw NoDevice;
        device_ = std::make_unique<VorlenDevice>(parameters_.info.path);
        if (!device_->open(DeviceReadWrite))
            throw OpenFailure;

        instance = std::make_unique<AuthenticationProtocolInstance>();
        instance->Initialize(parameters_.dbPath.toStdString(), RegistrationTime::now());
        logRecord(LogTrace, QStringLiteral("AuthenticationProtocolInstance::Initialize is Ok!"));

        const Record r1 = protocolInitStep();
        const Record r2 = instance->processStep(r1);
        const Record a1 = protocolUpdateStep(r2, kFirstAnswerSize);
        const Record r3 = instance->processStep(a1);
        const Record a2 = protocolUpdateStep(r3, kSecondAnswerSize);
        const Record verdict = instance->processStep(a2);
        protocolFinishStep(verdict);
        instance.reset();
    } catch (ErrorType error) {
        switch (error) {
        case ProtocolFailure:
            errorText_ = QString::fromUtf8("Не удалось выполнить доступ к Ворлену [Имя: %1]")
                             .arg(parameters_.info.nameText());
            break;
        case TransferFailure:
            errorText_ = QString::fromUtf8("Невозможно прочитать/записать данные в устройство");
            break;
        case OpenFailure:
            errorText_ = QString::fromUtf8("Ворлен не подключен");
            break;
        case NoDevice:
            errorText_ = QString::fromUtf8("Данные Ворлена не указаны");
            break;
        }
    } catch (...) {
        errorText_ = QString::fromUtf8("Неизвестная ошибка");
    }
    instance.reset();
    msleep(kPauseMs);
}

AuthenticationThread::Record AuthenticationThread::protocolInitStep()
{
    static const char kName[] = "AuthenticationThread::protocolInitStep";
    trace(kName, "begin");
    // The device must know today's date: the protocol keys and the record digests use it.
    const DeviceInfoRecord info = requestDeviceInfo(*device_);
    sendDateTime(*device_);
    trace(kName, "end");

    std::size_t size = 0;
    buildAccessRequest(info.serialNumber, nullptr, nullptr, size);
    Record request(size);
    buildAccessRequest(info.serialNumber, nullptr, request.data(), size);
    return toProtocolRecord(request);
}

AuthenticationThread::Record AuthenticationThread::protocolUpdateStep(const Record &record, std::size_t expectedSize)
{
    static const char kName[] = "AuthenticationThread::protocolUpdateStep";
    trace(kName, "begin");
    const QString path = QString::fromStdString(parameters_.info.path);

    // The record with its digest, made with the user's PIN and today's date.
    const std::size_t payloadLength = record.size() - SizeRecordHead;
    SecretBytes out(record.size() + SizeRecordDigest);
    std::memcpy(out.data(), record.data(), record.size());
    putU16(out.data() + 1, std::uint16_t(payloadLength + SizeRecordDigest));
    recordDigest(today(), parameters_.pin.data(), record.data() + SizeRecordHead, payloadLength,
                 out.data() + record.size());

    std::size_t sent = 0;
    if (!device_->send(out.vector(), 0, &sent)) {
        logRecord(LogDebug, QStringLiteral("Cannot write data [size:%1] to VorlenDevice [path:%2]")
                                .arg(QString::number(out.size()), path));
        throw TransferFailure;
    }
    logRecord(LogDebug, QStringLiteral("Write data [size:%1] to VorlenDevice [path:%2] is successfully finished.")
                            .arg(QString::number(out.size()), path));

    Record answer;
    std::size_t received = 0;
    if (!device_->receive(answer, expectedSize, &received)) {
        logRecord(LogDebug, QStringLiteral("Cannot read data [size:%1] from VorlenDevice [path:%2]")
                                .arg(QString::number(expectedSize), path));
        throw TransferFailure;
    }
    logRecord(LogDebug, QStringLiteral("Read data [size:%1] from VorlenDevice [path:%2] is successfully finished.")
                            .arg(QString::number(received), path));

    // The answer must end in the digest the device made with the PIN it knows.
    bool valid = answer.size() >= SizeRecordHead;
    std::size_t declared = 0;
    if (valid) {
        declared = std::size_t(answer[1]) | std::size_t(answer[2]) << 8;
        valid = declared >= SizeRecordDigest && declared <= answer.size() - SizeRecordHead;
    }
    if (valid) {
        const std::size_t messageLength = declared - SizeRecordDigest;
        std::uint8_t expected[SizeRecordDigest];
        recordDigest(today(), parameters_.pin.data(), answer.data() + SizeRecordHead, messageLength, expected);
        valid = constantTimeEqual(expected, answer.data() + SizeRecordHead + messageLength, SizeRecordDigest);
        if (valid) {
            answer.resize(SizeRecordHead + messageLength);
            putU16(answer.data() + 1, std::uint16_t(messageLength));
        }
    }
    if (!valid) {
        logRecord(LogDebug, QStringLiteral("Data read from the VorlenDevice [path:%1] is incorrect").arg(path));
        throw ProtocolFailure;
    }
    trace(kName, "end");
    return answer;
}

void AuthenticationThread::protocolFinishStep(const Record &verdict)
{
    static const char kName[] = "AuthenticationThread::protocolFinishStep";
    trace(kName, "begin");
    if (verdict.empty())
        throw std::logic_error("The invalid value data of last step!");
    // A bare verdict: id, flag 1, the device id of this device. Anything else is refused,
    // a flag other than 1 included.
    if (verdict[0] == 8 || verdict.size() < SizeVerdict || verdict[4] != 1
        || getU32(verdict.data() + 5) != parameters_.info.serialNumber)
        throw ProtocolFailure;
    trace(kName, "end");
}
