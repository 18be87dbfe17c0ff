#include "platform/AutostartEntry.h"
#include "support/EnvironmentScope.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The value of key in the [Desktop Entry] group, with the string escapes
// (\s \n \t \r \\) undone.
std::optional<QString> desktopEntryValue(const QString &text, const QString &key)
{
    bool inGroup = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(u'['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + u'=')) {
            const QString raw = line.mid(key.size() + 1);
            QString value;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                QChar c = raw[i];
                if (c == u'\\' && i + 1 < raw.size()) {
                    c = raw[++i];
                    c = c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t')
                        : c == u'r' ? QChar(u'\r') : c;
                }
                value += c;
            }
            return value;
        }
    }
    return std::nullopt;
}

class AutostartEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setConfigHome(m_dir.filePath(QStringLiteral("config")));
    }
    void setConfigHome(const QString &folder) { m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(folder)); }
    QString entryPath() const { return m_dir.filePath(QStringLiteral("config/autostart/velloca.desktop")); }

    QTemporaryDir m_dir;
    EnvironmentScope m_environment;
};

} // namespace

TEST_F(AutostartEntryTest, EntryStartsAProgramWhosePathHasBlanksAndShellCharactersIsReplacedOrDeletedAndFailuresNameThePath)
{
    QString error;
    ASSERT_TRUE(SetAutoStart(true, QStringLiteral("/usr/bin/velloca")));

    const QString folder = m_dir.filePath(QStringLiteral("My Programs 100% $HOME `id` \"q\" back\\slash"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/velloca %f");
    const QString marker = m_dir.filePath(QStringLiteral("started"));
    ASSERT_TRUE(writeFile(program, QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8(),
                          kOwnerExecutable));
    ASSERT_TRUE(SetAutoStart(true, program, &error)) << error.toStdString();
    EXPECT_EQ(autostartEntryPath(), entryPath());
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("config/autostart"))).entryList(QDir::Files | QDir::Hidden),
              QStringList { "velloca.desktop" }); // replaced, no temporary file left
    const QString text = fileText(entryPath());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_EQ(desktopEntryValue(text, QStringLiteral("Type")), QStringLiteral("Application"));

    // Started as a launcher would: %% is a plain %, no field code is left,
    // and inside double quotes a backslash escapes " ` $ and \ as in the shell.
    std::optional<QString> exec = desktopEntryValue(text, QStringLiteral("Exec"));
    ASSERT_TRUE(exec.has_value());
    EXPECT_TRUE(exec->startsWith(u'"')) << exec->toStdString();
    EXPECT_FALSE(QString(*exec).remove(QStringLiteral("%%")).contains(u'%')) << exec->toStdString();
    QProcess launched;
    launched.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), u"exec "_s + exec->replace(u"%%"_s, u"%"_s) });
    ASSERT_TRUE(launched.waitForFinished(30000)) << launched.errorString().toStdString();
    EXPECT_EQ(fileText(marker), QStringLiteral("0\n")) << "the program runs, with no arguments";

    EXPECT_TRUE(SetAutoStart(false, QString()));
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_TRUE(SetAutoStart(false, QString()));

    // Failures name the path and the reason. The autostart folder would lie
    // under a regular file: not writable, even by root.
    const QString plainFile = m_dir.filePath(QStringLiteral("plain-file"));
    ASSERT_TRUE(writeFile(plainFile, "x"));
    setConfigHome(plainFile);
    EXPECT_FALSE(SetAutoStart(true, QStringLiteral("/usr/bin/velloca"), &error));
    EXPECT_TRUE(error.contains(plainFile + QStringLiteral("/autostart"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Not a directory"))) << error.toStdString();
    // There can be no entry to delete there.
    EXPECT_TRUE(SetAutoStart(false, QString()));

    // An entry that is a folder cannot be replaced or removed.
    setConfigHome(m_dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(QDir().mkpath(entryPath()));
    error.clear();
    EXPECT_FALSE(SetAutoStart(true, QStringLiteral("/usr/bin/velloca"), &error));
    EXPECT_TRUE(error.contains(entryPath())) << error.toStdString();
    error.clear();
    EXPECT_FALSE(SetAutoStart(false, QString(), &error));
    EXPECT_TRUE(error.contains(entryPath())) << error.toStdString();
    ASSERT_TRUE(QDir().rmdir(entryPath()));

    // Program paths no launcher could start are refused, and nothing is written.
    for (const QString &program : { QString(), QStringLiteral("velloca"), QStringLiteral("/opt/a\nb/velloca") }) {
        error.clear();
        EXPECT_FALSE(SetAutoStart(true, program, &error)) << program.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(entryPath()));
}
