// Which configuration package fits which camera.
#include "manualupgrade.h"

#include <QtTest>

class TestManualUpgrade : public QObject
{
    Q_OBJECT
private slots:
    void packageMatches_data();
    void packageMatches();
};

// The rows show that only the file's own name is compared with the serial's leading characters,
// ignoring case on either side, and that a name or serial that is too short never matches.
void TestManualUpgrade::packageMatches_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same prefix") << "/home/op/1A2B_line3.tgz" << "1A2B000000000001" << true;
    QTest::newRow("other prefix") << "/home/op/1A2C_line3.tgz" << "1A2B000000000001" << false;
    // The folder's name does not count, only the file's.
    QTest::newRow("prefix only in the folder") << "/1A2B/config.tgz" << "1A2B000000000001" << false;
    QTest::newRow("no folder") << "1A2Bconfig.tgz" << "1A2B000000000001" << true;
    // Discovery hands the pipeline lower-case serial numbers.
    QTest::newRow("case differs") << "/p/1a2b.tgz" << "1A2B000000000001" << true;
    QTest::newRow("lower-case serial") << "/p/ABCD_line3.tgz" << "abcd000000000001" << true;
    QTest::newRow("short serial") << "/p/1A.tgz" << "1A" << false;
    QTest::newRow("short name") << "/p/1A2.tgz" << "1A2B000000000001" << false;
}

void TestManualUpgrade::packageMatches()
{
    QFETCH(QString, path);
    QFETCH(QString, serial);
    QFETCH(bool, matches);
    // Only the verdict is checked; the paths are never opened, so they need not exist.
    QCOMPARE(ManualUpgrade::package_matches(path, serial), matches);
}

QTEST_GUILESS_MAIN(TestManualUpgrade)
#include "test_manualupgrade.moc"
