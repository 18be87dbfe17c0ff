#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <sys/resource.h>

// Whole files for tests. A file that cannot be read reads as empty.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString fileText(const QString &path)
{
    return QString::fromUtf8(fileBytes(path));
}

// Replaces the file with the data, and gives it the permissions unless none
// are named; false when any step failed.
inline bool writeFile(const QString &path, const QByteArray &data, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

inline constexpr QFile::Permissions kOwnerExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// True when the path itself is a symbolic link, dangling or not.
inline bool isSymbolicLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// While it lives, writes beyond the size fail as on a full disk (root is not
// exempt), with SIGXFSZ ignored so that they fail instead of ending the test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
