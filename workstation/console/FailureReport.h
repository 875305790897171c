// The one place where an error that ends an operation or the program becomes the log record
// and the box text the user sees.
#pragma once

#include <QString>

#include <exception>

// The start was refused (the registration database check failed, or the user declined the
// computer's registration): the program ends with -1 and nothing more to say.
class StartRefused : public std::exception {
public:
    const char *what() const noexcept override { return "start refused"; }
};

struct FailureReport {
    QString logLine; // empty: nothing to log
    QString boxText; // empty: no box
    // The program can go on: the error ended one action (a database that is locked, read
    // only or damaged, a missing window file, a failed device operation), not the program.
    bool recoverable = false;
};

// A missing QML file gives the window-file texts; a database error its own message (which
// names the database file and the cause); any other error its text in the log and
// "Неизвестная ошибка" in the box. Only errors of unknown kind end the program.
FailureReport failureReport(const std::exception &error);
