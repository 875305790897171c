// The access operation: the server side of the access protocol, with the record digest
// that binds every record to the user's PIN and today's date.
#include "AuthServerManager.h"

#include "AuthenticationProtocolInstance.h"
#include "CryptoProtocolPrimitives.h"
#include "ILog.h"
#include "OperationRun.h"
#include "ProtocolRecord.h"

#include <cstring>
#include <optional>

namespace Vorlen::Core::AuthenticationServer {

namespace {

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

class AccessRun {
public:
    AccessRun(const std::string &dbPath, DeviceChannel &channel, const AccessParams &params)
        : channel_(channel)
        , params_(params)
        , path_(QString::fromStdString(channel.path()))
    {
        instance_.Initialize(dbPath, RegistrationTime::now());
        logRecord(LogTrace, QStringLiteral("AuthenticationProtocolInstance::Initialize is Ok!"));
    }

    void run()
    {
        const SecretBytes r1 = initStep();
        const SecretBytes r2 = instance_.processStep(r1);
        const SecretBytes a1 = updateStep(r2, kFirstAnswerSize);
        const SecretBytes r3 = instance_.processStep(a1);
        const SecretBytes a2 = updateStep(r3, kSecondAnswerSize);
        const SecretBytes verdict = instance_.processStep(a2);
        finishStep(verdict);
    }

private:
    SecretBytes initStep()
    {
        static const char kName[] = "AuthenticationThread::protocolInitStep";
        trace(kName, "begin");
        // A device that does not answer its first exchange will not answer the next ones
        // either: end the run after this one deadline rather than waiting out three more.
        const std::optional<std::uint32_t> serialNumber = channel_.readSerialNumber();
        if (!serialNumber) {
            logRecord(LogDebug, QStringLiteral("Cannot read the information of VorlenDevice [path:%1]").arg(path_));
            throw OperationError(ErrorCode::DeviceReceive, channel_.path());
        }
        // The device must know today's date: the protocol keys and the record digests use it.
        channel_.sendDate();
        trace(kName, "end");

        std::size_t size = 0;
        buildAccessRequest(*serialNumber, nullptr, nullptr, size);
        SecretBytes request(size);
        buildAccessRequest(*serialNumber, nullptr, request.data(), size);
        return toProtocolRecord(request);
    }

    SecretBytes updateStep(const SecretBytes &record, std::size_t expectedSize)
    {
        static const char kName[] = "AuthenticationThread::protocolUpdateStep";
        trace(kName, "begin");

        // The record with its digest, made with the user's PIN and today's date.
        const std::size_t payloadLength = record.size() - SizeRecordHead;
        SecretBytes out(record.size() + SizeRecordDigest);
        std::memcpy(out.data(), record.data(), record.size());
        putU16(out.data() + 1, std::uint16_t(payloadLength + SizeRecordDigest));
        recordDigest(today(), params_.pin.data(), record.data() + SizeRecordHead, payloadLength,
                     out.data() + record.size());

        if (!channel_.sendRecord(out)) {
            logRecord(LogDebug, QStringLiteral("Cannot write data [size:%1] to VorlenDevice [path:%2]")
                                    .arg(QString::number(out.size()), path_));
            throw OperationError(ErrorCode::DeviceSend, channel_.path());
        }
        logRecord(LogDebug, QStringLiteral("Write data [size:%1] to VorlenDevice [path:%2] is successfully finished.")
                                .arg(QString::number(out.size()), path_));

        SecretBytes answer;
        if (!channel_.receiveRecord(expectedSize, answer)) {
            logRecord(LogDebug, QStringLiteral("Cannot read data [size:%1] from VorlenDevice [path:%2]")
                                    .arg(QString::number(expectedSize), path_));
            throw OperationError(ErrorCode::DeviceReceive, channel_.path());
        }
        logRecord(LogDebug, QStringLiteral("Read data [size:%1] from VorlenDevice [path:%2] is successfully finished.")
                                .arg(QString::number(answer.size()), path_));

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
            recordDigest(today(), params_.pin.data(), answer.data() + SizeRecordHead, messageLength, expected);
            valid = constantTimeEqual(expected, answer.data() + SizeRecordHead + messageLength, SizeRecordDigest);
            if (valid) {
                answer.resize(SizeRecordHead + messageLength);
                putU16(answer.data() + 1, std::uint16_t(messageLength));
            }
        }
        if (!valid) {
            logRecord(LogDebug, QStringLiteral("Data read from the VorlenDevice [path:%1] is incorrect").arg(path_));
            throw OperationError(ErrorCode::AccessRefused);
        }
        trace(kName, "end");
        return answer;
    }

    void finishStep(const SecretBytes &verdict)
    {
        static const char kName[] = "AuthenticationThread::protocolFinishStep";
        trace(kName, "begin");
        if (verdict.empty())
            throw OperationError(ErrorCode::ContextInvalid, "The invalid value data of last step!");
        // A bare verdict: id, flag 1, the device id of this device. Anything else is refused,
        // a flag other than 1 included.
        if (verdict[0] == 8 || verdict.size() < SizeVerdict || verdict[4] != 1
            || getU32(verdict.data() + 5) != params_.deviceId)
            throw OperationError(ErrorCode::AccessRefused);
        trace(kName, "end");
    }

    DeviceChannel &channel_;
    const AccessParams &params_;
    QString path_;
    AuthenticationProtocolInstance instance_;
};

} // namespace

Outcome<NoOutput> runAccess(const std::string &dbPath, DeviceChannel &channel, const AccessParams &params)
{
    return captureOutcome<NoOutput>([&] { AccessRun(dbPath, channel, params).run(); });
}

} // namespace Vorlen::Core::AuthenticationServer
