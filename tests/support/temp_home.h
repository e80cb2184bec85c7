#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// Points HOME and the XDG variables at a fresh temporary folder for the life of the object, and forgets the
// app's cached user defaults and information list, so each test starts as a fresh install.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray saved_[4];
};

} // namespace testing_support
