/*
 * Keeps the folder where virtual COM ports appear as symbolic links, each named for its port and
 * pointing at a pseudo-terminal. defaultVirtualPortFolder picks the folder and
 * makeVirtualPortFolder creates it and checks that the effective user owns it.
 * placeVirtualPortLink puts one port's link there, replacing only a stale link or one with the
 * same target, and removeVirtualPortLink deletes a link only while it still names the expected
 * target. ResetBus sweeps port links whose terminal has gone, and only in a directory that is
 * private to the effective user.
 */
#include "VirtualPortFolder.h"

#include "NumberedName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString linkTarget(const QByteArray &path)
{
    // readlink writes no terminating zero, and a result that fills all 4096 bytes may be cut
    // short, so it counts as a failure; failures and non-links give an empty string.
    char buffer[4096];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    if (length < 0 || size_t(length) >= sizeof buffer)
        return {};
    return QFile::decodeName(QByteArray(buffer, length));
}

bool isLink(const QByteArray &path)
{
    struct stat info {};
    // lstat looks at the entry itself, so a link counts even when its target is gone.
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link whose target is gone. A link that cannot be resolved for another
// reason (a loop, no permission) is not called stale: it may still matter
// to someone.
bool isStaleLink(const QByteArray &path)
{
    if (!isLink(path))
        return false;
    struct stat target {};
    // stat follows the link; only its failure with ENOENT or ENOTDIR marks the link stale, so
    // errno is read straight after the call.
    if (::stat(path.constData(), &target) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool isUsablePortName(const QString &name)
{
    // "." and ".." and any slash would lead out of the folder, and a zero character would cut the
    // encoded path short.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Puts a new link in place of a stale one in one step: applications never
// find the name missing, and rename() replaces the link itself, never what
// it points to.
bool replaceLink(const QString &folder, const QString &name, const QByteArray &linkPath,
                 const QByteArray &target, QString *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary name carries the process id and the attempt number, e.g.
        // ".COM5.1234-0.tmp" for COM5 in process 1234; one left over from an earlier run (EEXIST)
        // moves on to the next number, for up to 100 tries.
        const QByteArray temporary = QFile::encodeName(
            QStringLiteral("%1/.%2.%3-%4.tmp").arg(folder, name).arg(::getpid()).arg(attempt));
        if (::symlink(target.constData(), temporary.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            *error = QStringLiteral("Cannot create a link in %1: %2").arg(folder, systemError(errno));
            return false;
        }
        if (::rename(temporary.constData(), linkPath.constData()) != 0) {
            // errno is kept before unlink can change it, and the temporary link is removed so it
            // does not pile up.
            const int renameError = errno;
            ::unlink(temporary.constData());
            *error = QStringLiteral("Cannot replace %1: %2")
                         .arg(QFile::decodeName(linkPath), systemError(renameError));
            return false;
        }
        return true;
    }
    *error = QStringLiteral("Cannot create a link in %1: too many leftover temporary links").arg(folder);
    return false;
}

} // namespace

QString defaultVirtualPortFolder()
{
    // systemd lists one folder per RuntimeDirectory= entry; the unit names one.
    const QString service = qEnvironmentVariable("RUNTIME_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (!service.isEmpty())
        return service;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/velloca");
    return QStringLiteral("/tmp/velloca-%1").arg(::getuid());
}

int ResetBus(const QString &folder)
{
    const QByteArray folderPath = QFile::encodeName(folder);
    // Only in our own private folder: elsewhere the links are not ours.
    struct stat info {};
    // lstat refuses a link to a folder, and masking with 07777 means any extra bit (group, other,
    // sticky) leaves the folder unswept.
    if (::lstat(folderPath.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 07777) != 0700)
        return 0;
    DIR *directory = ::opendir(folderPath.constData());
    if (!directory)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        const QByteArray path = folderPath + '/' + entryName;
        // A link of ours is named for its port and names a pseudo-terminal.
        const QString name = QFile::decodeName(entryName);
        const QStringView number = digitsAfterPrefix(name, QLatin1String("COM"), 3, Qt::CaseSensitive);
        // Anything that is not a port-named link into /dev/pts/, such as a leading-zero name or a
        // temporary link, is left in place.
        const bool ours = !number.isEmpty() && !number.startsWith(u'0')
            && linkTarget(path).startsWith(QLatin1String("/dev/pts/"));
        // Links whose terminal still exists stay; the count is of successful unlinks only.
        if (ours && isStaleLink(path) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    ::closedir(directory);
    return removed;
}

bool makeVirtualPortFolder(const QString &folder, QString *error)
{
    if (folder.isEmpty()) {
        *error = QStringLiteral("No virtual port folder is set");
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted here because the checks below decide whether the existing entry can be
    // used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        // Parents get the usual permissions; only the folder itself is private.
        if (errno == ENOENT)
            QDir().mkpath(QFileInfo(folder).absolutePath());
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("Cannot create the virtual port folder %1: %2")
                         .arg(folder, systemError(errno));
            return false;
        }
    }
    struct stat info {};
    // stat follows links, so what is checked is the directory the path finally leads to.
    if (::stat(path.constData(), &info) != 0) {
        *error = QStringLiteral("Cannot use the virtual port folder %1: %2").arg(folder, systemError(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("The virtual port folder %1 is not a folder").arg(folder);
        return false;
    }
    // Someone else's folder (a planted /tmp/velloca-<uid>) could redirect
    // the links applications open.
    if (info.st_uid != ::geteuid()) {
        *error = QStringLiteral("The virtual port folder %1 belongs to another user").arg(folder);
        return false;
    }
    return true;
}

bool placeVirtualPortLink(const QString &folder, const QString &name, const QString &target,
                          QString *error)
{
    if (!isUsablePortName(name)) {
        *error = QStringLiteral("\"%1\" cannot name a virtual port").arg(name);
        return false;
    }
    const QString linkName = folder + QLatin1Char('/') + name;
    const QByteArray linkPath = QFile::encodeName(linkName);
    const QByteArray targetPath = QFile::encodeName(target);

    struct stat existing {};
    // With no entry of that name, the link is made directly.
    if (::lstat(linkPath.constData(), &existing) != 0) {
        if (errno != ENOENT) {
            *error = QStringLiteral("Cannot use %1: %2").arg(linkName, systemError(errno));
            return false;
        }
        // symlink() itself refuses if the name appeared meanwhile.
        if (::symlink(targetPath.constData(), linkPath.constData()) != 0) {
            *error = QStringLiteral("Cannot create %1: %2").arg(linkName, systemError(errno));
            return false;
        }
        return true;
    }
    // A live link to another terminal, or any entry that is not a link, is kept and reported.
    const bool replaceable = S_ISLNK(existing.st_mode)
        && (isStaleLink(linkPath) || linkTarget(linkPath) == target);
    if (!replaceable) {
        *error = QStringLiteral("%1 already exists and is not a stale virtual port link").arg(linkName);
        return false;
    }
    return replaceLink(folder, name, linkPath, targetPath, error);
}

bool removeVirtualPortLink(const QString &linkPath, const QString &target)
{
    const QByteArray path = QFile::encodeName(linkPath);
    // A link that now names another target is left alone and gives false.
    if (!isLink(path) || linkTarget(path) != target)
        return false;
    return ::unlink(path.constData()) == 0;
}
