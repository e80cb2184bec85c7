/*
 * Test helpers that plant special files and cap how far files may grow. Failures are reported
 * through GoogleTest expectations rather than thrown, so the caller still gets the path back.
 * FileSizeLimit swaps the SIGXFSZ handler and the soft RLIMIT_FSIZE in its constructor and puts
 * both back in its destructor.
 */
#include "tests/support/planted_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace testing_support {

QString plantFifo(const QString& path)
{
    // Parent folders are made first, since neither mkfifo nor opening the file creates them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
}

QString plantSparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_TRUE(file.resize(size)) << path.toStdString();
    return path;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    previousLimit_ = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(previousLimit_);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace testing_support
