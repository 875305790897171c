// A dialog's QML file is missing: the one error that the program reports as "window file
// not found". It carries the file's path.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace Vorlen::Shared::Gui2 {

class QmlFileError : public std::exception {
public:
    explicit QmlFileError(const QString &path) : path_(path), utf8_(path.toUtf8().toStdString()) {}

    const QString &path() const noexcept { return path_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString path_;
    std::string utf8_;
};

} // namespace Vorlen::Shared::Gui2
