#pragma once

#include <QString>

// The station finds settings.xml, sondes.ini, services/ and the integrity
// manifest beside its executable. This is the only place that knows where that is.
QString applicationDirectory();

// The services directory: the application directory followed by "/services/",
// so it always ends with a slash.
QString servicesDirectory();

// Tests that build a station in-process point the application directory at
// their temporary directory. An empty path restores the executable's directory.
void setApplicationDirectoryForTests(const QString &path);
