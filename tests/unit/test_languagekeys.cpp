// Every text key the code looks up must exist in every shipped language, and
// the shipped languages must offer the same keys.
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
// Reads language/<code>.json under the source tree; an unreadable file or unparsable JSON gives an
// empty object, so later checks fail on missing keys rather than stopping on a load error.
QJsonObject loadCatalogue(const QString& code)
{
    QFile file(QStringLiteral(LS_SOURCE_DIR "/language/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Flattens a catalogue into "Group.Member" strings: {"Hint":{"Save":"…"}} gives "Hint.Save". The
// top-level "Name" entry is the language's display name, not a group, so it is skipped. A group
// whose value is not an object adds nothing, because toObject returns an empty object.
QSet<QString> keysOf(const QJsonObject& catalogue)
{
    QSet<QString> keys;
    for (auto group = catalogue.begin(); group != catalogue.end(); ++group) {
        if (group.key() == QLatin1String("Name"))
            continue;
        const QJsonObject members = group.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member)
            keys.insert(group.key() + QLatin1Char('.') + member.key());
    }
    return keys;
}

// Keys written literally in the sources: PUBLIC_Translate("G.N"),
// PUBLIC_Translate(QStringLiteral("G.N")), or a file's own T("G.N") helper.
// A literal ending in "." or holding a "%1" is a key built at run time.
QSet<QString> keysUsedInSources()
{
    // Group 1 captures an alphanumeric group name, a dot and everything up to the closing quote.
    // "\\b" keeps names that merely end in T, such as xT(, from matching.
    // PUBLIC_Translate(QStringLiteral("Hint.Save")) captures "Hint.Save".
    const QRegularExpression call(QStringLiteral(
        "(?:PUBLIC_Translate|\\bT)\\(\\s*(?:QStringLiteral\\(|QString\\(|QLatin1String\\()?\\s*\"([A-Za-z0-9]+\\.[^\"]*)\""));
    QSet<QString> keys;
    QDirIterator it(QStringLiteral(LS_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = call.globalMatch(text);
        while (matches.hasNext()) {
            const QString key = matches.next().captured(1);
            // "Public." or "Hint.SpeakStatus-%1" are dropped here because their full key is only
            // known at run time; everyUsedKeyExists_data adds such keys by hand.
            if (!key.endsWith(QLatin1Char('.')) && !key.contains(QLatin1Char('%')))
                keys.insert(key);
        }
    }
    return keys;
}
} // namespace

class TestLanguageKeys : public QObject
{
    Q_OBJECT
private slots:
    void cataloguesParse_data();
    void cataloguesParse();
    void languagesOfferSameKeys();
    void everyUsedKeyExists_data();
    void everyUsedKeyExists();
};

// One row per shipped language with its expected display name. languagesOfferSameKeys and
// everyUsedKeyExists list the same two codes separately.
void TestLanguageKeys::cataloguesParse_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("en-us") << "en-us"
                           << "English";
    QTest::newRow("zh-cn") << "zh-cn"
                           << "简体中文";
}

void TestLanguageKeys::cataloguesParse()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    const QJsonObject catalogue = loadCatalogue(code);
    // Checking Name first also catches a missing or unparsable file, since an empty object yields
    // an empty name.
    QCOMPARE(catalogue.value(QStringLiteral("Name")).toString(), name);
    for (auto group = catalogue.begin(); group != catalogue.end(); ++group) {
        if (group.key() == QLatin1String("Name"))
            continue;
        QVERIFY2(group.value().isObject(), qPrintable(group.key()));
        const QJsonObject members = group.value().toObject();
        for (auto member = members.begin(); member != members.end(); ++member) {
            const QString key = group.key() + QLatin1Char('.') + member.key();
            // Look-ups use the first and the last part only.
            QVERIFY2(!member.key().contains(QLatin1Char('.')), qPrintable(key));
            QVERIFY2(member.value().isString(), qPrintable(key));
            // An empty string fails here just as a non-string does at the line above.
            QVERIFY2(!member.value().toString().isEmpty(), qPrintable(key));
        }
    }
}

void TestLanguageKeys::languagesOfferSameKeys()
{
    const QSet<QString> english = keysOf(loadCatalogue(QStringLiteral("en-us")));
    const QSet<QString> chinese = keysOf(loadCatalogue(QStringLiteral("zh-cn")));
    // This floor stops two catalogues that both failed to load from passing, since two empty sets
    // would compare equal.
    QVERIFY(english.size() > 100);
    QSet<QString> onlyEnglish = english;
    onlyEnglish.subtract(chinese);
    QVERIFY2(onlyEnglish.isEmpty(), qPrintable(onlyEnglish.values().join(QLatin1Char(' '))));
    QSet<QString> onlyChinese = chinese;
    onlyChinese.subtract(english);
    QVERIFY2(onlyChinese.isEmpty(), qPrintable(onlyChinese.values().join(QLatin1Char(' '))));
}

void TestLanguageKeys::everyUsedKeyExists_data()
{
    QTest::addColumn<QString>("key");
    // Building the rows here gives every key its own row named after the key, so a failure names
    // it.
    const QSet<QString> used = keysUsedInSources();
    QVERIFY(!used.isEmpty());
    for (const QString& key : used)
        QTest::newRow(qPrintable(key)) << key;
    // Keys the code builds from parts.
    for (const char* key :
         {"Public.IR", "Public.WARM", "Public.IR_WARM", "Hint.SpeakStatus-5", "LineStation.FirmwareUpgrade",
          "LineStation.ConfigPackageUpgrade", "DeviceConfig.MainStream", "DeviceConfig.SubStream"})
        QTest::newRow(key) << QString::fromLatin1(key);
}

void TestLanguageKeys::everyUsedKeyExists()
{
    QFETCH(QString, key);
    // Each row reloads and flattens both catalogues, so the work grows with the number of keys
    // times the catalogue size.
    for (const QString& code : {QStringLiteral("en-us"), QStringLiteral("zh-cn")}) {
        const QSet<QString> keys = keysOf(loadCatalogue(code));
        QVERIFY2(keys.contains(key), qPrintable(code + QStringLiteral(" lacks ") + key));
    }
}

QTEST_GUILESS_MAIN(TestLanguageKeys)
#include "test_languagekeys.moc"
