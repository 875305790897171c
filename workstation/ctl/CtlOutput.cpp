/*
 * Collects one run's output: in human form each line goes straight to stdout, while with --json
 * fields build up in one object that finish() writes once. Errors and notices always reach stderr
 * at once.
 */
#include "CtlOutput.h"

#include <QJsonDocument>

namespace Vorlen::Ctl {

CtlOutput::CtlOutput(bool json, QTextStream &out, QTextStream &err)
    : json_(json)
    , out_(out)
    , err_(err)
{
}

void CtlOutput::line(const QString &text)
{
    if (json_)
        return;
    out_ << text << '\n';
    out_.flush();
}

void CtlOutput::set(const QString &key, const QJsonValue &value)
{
    document_.insert(key, value);
}

void CtlOutput::error(const QString &text)
{
    // Only the first error is kept under "error", so a later one does not hide the cause.
    if (!document_.contains(QStringLiteral("error")))
        document_.insert(QStringLiteral("error"), text);
    err_ << "vorlenctl: " << text << '\n';
    err_.flush();
}

void CtlOutput::notice(const QString &text)
{
    err_ << text << '\n';
    err_.flush();
}

int CtlOutput::finish(ExitCode exit)
{
    if (json_) {
        document_.insert(QStringLiteral("ok"), exit == ExitSuccess);
        document_.insert(QStringLiteral("exit"), static_cast<int>(exit));
        out_ << QJsonDocument(document_).toJson(QJsonDocument::Indented);
        out_.flush();
    }
    return exit;
}

} // namespace Vorlen::Ctl
