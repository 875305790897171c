// Start-up of the dialog library: the folder the dialog files are read from and the QML
// types the files may import.
#pragma once

#include <QString>

namespace Vorlen::Shared::Gui2 {

// Called once by the entry point before any dialog exists. A non-empty folder replaces the
// default "qml/base"; a relative folder is taken relative to the program's own folder.
// Registers VorlenDeviceItem as "VorlenDeviceItem" in the module "VorlenGUILibrary" 1.0 and
// returns its QML type id.
int registerGuiLibrary(const QString &folder);

// The folder dialog files are read from, as an absolute path without a trailing slash.
// A dialog's file path is this folder followed by the dialog's file name ("/X.qml").
QString qmlFolder();

} // namespace Vorlen::Shared::Gui2
