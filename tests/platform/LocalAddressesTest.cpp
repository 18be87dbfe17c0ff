#include "platform/HostAddressText.h"
#include "platform/LocalAddresses.h"
#include "platform/QtSocketMember.h"

#include <QHostAddress>
#include <QSet>
#include <gtest/gtest.h>

TEST(LocalAddressesTest, ListsEachAddressOnceIPv4FirstAndLoopbackLast)
{
    const QStringList addresses = localAddresses();
    ASSERT_GE(addresses.size(), 2) << "127.0.0.1 and ::1 are up on any test machine";
    EXPECT_EQ(addresses.mid(addresses.size() - 2), (QStringList { u"127.0.0.1"_qs, u"::1"_qs }));
    // Building a set drops duplicates, so equal sizes mean no address appears twice.
    EXPECT_EQ(QSet<QString>(addresses.begin(), addresses.end()).size(), addresses.size());
    bool seenIPv6 = false;
    for (const QString &text : addresses) {
        const QHostAddress address(text);
        // Parsing and printing again checks that each entry is already in the form QHostAddress
        // writes.
        EXPECT_EQ(address.toString(), text) << "the usual spelling, link-local ones with their scope";
        if (address.isLoopback())
            continue;
        const bool isIPv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        EXPECT_FALSE(seenIPv6 && !isIPv6) << "IPv4 before IPv6: " << text.toStdString();
        seenIPv6 = seenIPv6 || isIPv6;
        EXPECT_TRUE(isLocalAddress(address)) << text.toStdString();
    }
    // A member's own address is the first of them.
    EXPECT_EQ(QtSocketMember(0).localIP(), addresses.first());
}

TEST(LocalAddressesTest, LiteralsMayCarryBracketsTheWildcardIsDualStackAndHostNamesAreCheckedLabelByLabel)
{
    EXPECT_EQ(literalAddress(u" [::1] "_qs), QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(literalAddress(u"fd00::2"_qs), QHostAddress(u"fd00::2"_qs));
    EXPECT_TRUE(literalAddress(u"localhost"_qs).isNull());
    EXPECT_TRUE(literalAddress(u"[]"_qs).isNull());
    EXPECT_EQ(bindAddress(u"::"_qs), QHostAddress(QHostAddress::Any));
    EXPECT_EQ(bindAddress(QString()), QHostAddress(QHostAddress::Any));
    EXPECT_EQ(bindAddress(u"0.0.0.0"_qs), QHostAddress(QHostAddress::AnyIPv4));

    // Host names are checked label by label.
    const QString longest(63, u'a');
    for (const QString &good : { u"plc-1.example"_qs, u"a_b"_qs, u"host."_qs, u"münchen.de"_qs, longest })
        EXPECT_TRUE(isPlausibleHostName(good)) << good.toStdString();
    // longest + 'a' is a 64-character label, one past the 63 characters that pass above.
    for (const QString &bad : { QString(), u"1.2.3"_qs, u"-plc.example"_qs, u"plc-.example"_qs, u"a..b"_qs,
                                u"a b"_qs, longest + u'a' })
        EXPECT_FALSE(isPlausibleHostName(bad)) << bad.toStdString();
}
