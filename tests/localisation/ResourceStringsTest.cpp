#include "support/UiLanguageScope.h"
#include "support/EnvironmentScope.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

QString textIn(UiLanguage language, int id)
{
    UiLanguageScope scope(language);
    return LoadResString(id);
}

// The accelerator letter of a caption ("E&xit" → 'x'), none for "&&" or no '&'.
std::optional<QChar> accelerator(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("&([^&])"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).at(0).toUpper();
}
} // namespace

TEST(ResourceStrings, EveryEntryHasBothLanguagesWithTheSameAcceleratorAndTrailingBlank)
{
    const QList<int> ids = resStringIds();
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // Texts that are names or already Japanese-usable stay as they are.
    const QSet<int> sameInBoth = { 1207, 2214, 2216, 2219 };
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(hasResString(id));
        const QString english = textIn(UiLanguage::English, id);
        const QString japanese = textIn(UiLanguage::Japanese, id);
        EXPECT_FALSE(english.isEmpty());
        EXPECT_FALSE(japanese.isEmpty());
        if (sameInBoth.contains(id))
            EXPECT_EQ(japanese, english);
        else
            EXPECT_NE(japanese, english);
        // Code appends details behind these, in either language.
        EXPECT_EQ(japanese.endsWith(u' '), english.endsWith(u' '));
        EXPECT_EQ(accelerator(japanese), accelerator(english));
    }
    // The highest port number, as the port check uses it.
    EXPECT_TRUE(textIn(UiLanguage::Japanese, 5102).contains(QStringLiteral(" 65535 ")));
}

TEST(ResourceStrings, SystemLanguageFollowsLocaleEnvironment)
{
    EnvironmentScope environment;
    environment.unset("LC_ALL");
    environment.unset("LC_MESSAGES");
    environment.set("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(systemUiLanguage(), UiLanguage::Japanese);

    environment.set("LANG", "en_GB.UTF-8");
    EXPECT_EQ(systemUiLanguage(), UiLanguage::English);

    // LC_MESSAGES outranks LANG, LC_ALL outranks both; empty ones are skipped.
    environment.set("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(systemUiLanguage(), UiLanguage::Japanese);
    environment.set("LC_ALL", "C");
    EXPECT_EQ(systemUiLanguage(), UiLanguage::English);
    environment.set("LC_ALL", "");
    EXPECT_EQ(systemUiLanguage(), UiLanguage::Japanese);
}
