#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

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
