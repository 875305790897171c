// Owner of the path of config.ini and of the INI reader opened on it.
#pragma once

#include <QString>

#include <memory>

class QSettings;

class SettingsControlBase {
public:
    // The config path is folder + "config.ini" when folder ends in a path separator,
    // otherwise folder + "/config.ini". A missing file is not an error.
    explicit SettingsControlBase(const QString &folder);
    virtual ~SettingsControlBase();

    SettingsControlBase(const SettingsControlBase &) = delete;
    SettingsControlBase &operator=(const SettingsControlBase &) = delete;

    // True when the values are imposed by something other than config.ini.
    virtual bool isExternallyManaged() const = 0;
    // Loads the cached values from the INI reader.
    virtual void read() = 0;
    // Hooks run by a reload before the INI reader is replaced and after the new values
    // are read.
    virtual void beforeReload() = 0;
    virtual void afterReload() = 0;

    QString configPath() const;
    // The folder given to the constructor, unchanged.
    QString folder() const;

    // True when a path ends in a separator of this system.
    static bool endsWithSeparator(const QString &path);

protected:
    // Opens a new INI reader on the config path.
    std::shared_ptr<QSettings> openSettings() const;

    const QString configPath_;
    const QString folder_;
    std::shared_ptr<QSettings> settings_;
};
