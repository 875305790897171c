// The program's settings: the values of config.ini with their defaults, and the USB
// storage filter switch. One object, shared by pointer; safe to read from any thread while
// the GUI thread reloads.
#pragma once

#include "SettingsControlBase.h"

#include <QString>

#include <cstdint>
#include <mutex>

class SettingsControl : public SettingsControlBase {
public:
    // Reads config.ini in folder (see SettingsControlBase for the path rule).
    explicit SettingsControl(const QString &folder);
    ~SettingsControl() override;

    bool isExternallyManaged() const override; // always false: config.ini is the source
    void read() override;
    void beforeReload() override;
    void afterReload() override;

    // Opens config.ini afresh and reads every value again. (The INI reader re-parses a file
    // whose size or modification time, to the millisecond, has changed.)
    void reload();

    // Whether config.ini has a top-level group of exactly this name (case matters).
    bool hasGroup(const QString &name) const;

    QString dbPath() const;             // MAIN/db, default folder + "sm.db"
    QString logLevel() const;           // log/log_level, default "info"
    std::uint32_t systrayTimeout() const; // MAIN/systray_timeout in ms, default 10000
    bool guiDebug() const;              // MAIN/gui_debug, default false
    QString qmlSubfolder() const;       // MAIN/qml_subfolder, default "qml/base"
    // The folder with a trailing "/" added unless it already ends in a separator.
    QString folderWithSeparator() const;

    // The USB storage filter: installed when its registry key exists; on when its "filter"
    // value holds 1. Reading a missing or unreadable value repairs it to 2 (off).
    bool usbFilterInstalled() const;
    bool usbFilterEnabled() const;
    void setUsbFilterEnabled(bool on) const;

private:
    mutable std::mutex mutex_; // guards the cached values and the INI reader
    QString db_;
    QString logLevel_;
    std::uint32_t systrayTimeout_ = 0;
    bool guiDebug_ = false;
    QString qmlSubfolder_;
    QString folderWithSeparator_;
};
