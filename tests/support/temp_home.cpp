/*
 * Redirects HOME and the three XDG folders into a temporary directory for one object's life, and
 * rebuilds the app's cached defaults and information list around it.
 */
#include "tests/support/temp_home.h"

#include "platform/core/info_list.h"
#include "platform/core/user_defaults.h"

#include <QDir>
#include <QStandardPaths>

namespace testing_support {

namespace {
const char* const kVariables[4] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
}

TempHome::TempHome()
{
    // Each variable is saved before it is overwritten. An unset variable reads back as a null
    // array, which the destructor uses to unset it rather than set it empty.
    for (int i = 0; i < 4; ++i)
        saved_[i] = qgetenv(kVariables[i]);
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (dir_.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toUtf8());
    platform::UserDefaults::resetStandard();
    platform::InfoList::reloadMain();
}

TempHome::~TempHome()
{
    platform::UserDefaults::resetStandard();
    platform::InfoList::reloadMain();
    for (int i = 0; i < 4; ++i) {
        if (saved_[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], saved_[i]);
    }
}

} // namespace testing_support
