// What one run of vorlenctl prints: human text on stdout, or with --json one JSON document
// on stdout; errors always go to stderr (and into the document's "error").
#pragma once

#include "CtlOptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTextStream>

namespace Vorlen::Ctl {

class CtlOutput {
public:
    CtlOutput(bool json, QTextStream &out, QTextStream &err);

    bool json() const { return json_; }
    // A line of the human form (dropped with --json).
    void line(const QString &text);
    // A field of the JSON document.
    void set(const QString &key, const QJsonValue &value);
    // An error or warning: stderr in both forms; the first one also goes under "error".
    void error(const QString &text);
    // A prompt or notice for the person at the terminal (stderr, never part of the output).
    void notice(const QString &text);

    // Ends the run: with --json writes the document (with "exit"); returns exit.
    int finish(ExitCode exit);

private:
    bool json_;
    QTextStream &out_;
    QTextStream &err_;
    QJsonObject document_;
};

} // namespace Vorlen::Ctl
