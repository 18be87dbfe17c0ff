#include "DialogTestSupport.h"

#include "dialogs/SerialDevicesDialog.h"
#include "support/PtyPair.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The row that lists the device, -1 when none does.
int rowOf(const SerialDevicesDialog &dialog, const QString &path)
{
    auto *list = control<QTreeWidget>(dialog, u"lstDevices"_s);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->data(0, Qt::UserRole).toString() == path)
            return row;
    }
    return -1;
}

QString connectorShown(const SerialDevicesDialog &dialog, const QString &path)
{
    const QTreeWidgetItem *item = control<QTreeWidget>(dialog, u"lstDevices"_s)->topLevelItem(rowOf(dialog, path));
    return item ? item->text(4) : u"(not listed)"_s;
}

// Ptys published through a folder of links, as udev publishes adapters in
// /dev/serial/by-id: the dialog lists them by link, maps and unmaps them,
// and follows links that come and go while it is open.
TEST(SerialDevicesDialogTest, ListsLinkedDevicesMapsThemAndFollowsPlugging)
{
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const QString firstLink = byId.filePath(u"usb-Test_Adapter_A1-if00-port0"_s);
    const QString secondLink = byId.filePath(u"usb-Test_Adapter_B2-if00-port0"_s);
    ASSERT_TRUE(QFile::link(first.slavePath(), firstLink));

    // COM7 leads to the first device by its node: the dialog knows it as mapped.
    SerialDevicesDialog dialog({ { 7, first.slavePath() }, { 9, u"/dev/absent"_s } }, byId.path());
    EXPECT_GE(rowOf(dialog, firstLink), 0);
    EXPECT_EQ(connectorShown(dialog, firstLink), u"COM7"_s);
    // A link is listed by its name, and every column shows as the dialog opens.
    auto *devices = control<QTreeWidget>(dialog, u"lstDevices"_s);
    EXPECT_EQ(devices->topLevelItem(0)->text(0), u"usb-Test_Adapter_A1-if00-port0"_s);
    dialog.show();
    QApplication::processEvents();
    EXPECT_LE(devices->header()->length(), devices->viewport()->width());

    dialog.mapDevice(rowOf(dialog, firstLink), 3);
    // One connector per device; a map entry for another device stays.
    EXPECT_EQ(dialog.ports(), (QHash<int, QString> { { 3, firstLink }, { 9, u"/dev/absent"_s } }));
    EXPECT_EQ(connectorShown(dialog, firstLink), u"COM3"_s);

    // Plugged in while the dialog is open.
    ASSERT_TRUE(QFile::link(second.slavePath(), secondLink));
    ASSERT_TRUE(waitUntil([&] { return rowOf(dialog, secondLink) >= 0; }));
    dialog.mapDevice(rowOf(dialog, secondLink), 4);
    EXPECT_EQ(dialog.ports().value(4), secondLink);

    // Unmapped by its button.
    devices->setCurrentItem(devices->topLevelItem(rowOf(dialog, firstLink)));
    control<QPushButton>(dialog, u"cmdUnmap"_s)->click();
    EXPECT_FALSE(dialog.ports().contains(3));
    EXPECT_EQ(connectorShown(dialog, firstLink), QString());

    // Removed: the list follows, the mapping stays for when it comes back.
    ASSERT_TRUE(QFile::remove(secondLink));
    ASSERT_TRUE(waitUntil([&] { return rowOf(dialog, secondLink) < 0; }));
    EXPECT_EQ(dialog.ports().value(4), secondLink);
}

} // namespace
