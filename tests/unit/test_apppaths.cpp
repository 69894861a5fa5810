// Where the tool keeps its files: the layout decision, the per-user folders, the
// first-start copy of the default settings and the per-user lock folder.
#include "apppaths.h"
#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Each _data slot supplies rows to the slot of the same name. m_root and m_prefix are set once in
// initTestCase and shared by every case.
class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
    void beforeInitPathsAreRelative();
    void usedFoldersAreAnswered();
    void prepareCopiesMissingDefaultsOnly();
    void prepareLeavesPortableFolderAlone();
    void lockDir_data();
    void lockDir();
    void lockIsTakenOncePerFolder();

private:
    // m_root is a temporary tree removed with the test object. m_prefix below it holds the two
    // candidate executable folders: "with-config", which contains config/, and "bin", which does
    // not.
    QTemporaryDir m_root;
    QString m_prefix;
};

namespace {
// Returns true only when the file opens and every byte is written. Truncate lets later calls
// replace earlier content.
bool write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so a failed QCOMPARE shows that the file is absent
    // rather than an empty value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The environment is built only from the given assignments, not from the process, so resolve sees
// nothing of the machine running the test. Each assignment splits at its first '=', and
// "XDG_CONFIG_HOME=" yields an empty value, which the rows rely on.
QProcessEnvironment environment(const QStringList& assignments)
{
    QProcessEnvironment env;
    for (const QString& assignment : assignments) {
        const int eq = assignment.indexOf(QLatin1Char('='));
        env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return env;
}

int mode_of(const QString& path)
{
    struct stat st
    {
    };
    // Only the permission bits are kept, so a folder with owner-only access gives 0700. A failed
    // stat gives -1, which equals no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

void TestAppPaths::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_prefix = m_root.filePath(QStringLiteral("prefix"));
    // mkpath also creates the prefix itself.
    QVERIFY(QDir().mkpath(m_prefix + QStringLiteral("/with-config/config")));
    QVERIFY(QDir().mkpath(m_prefix + QStringLiteral("/bin")));
}

void TestAppPaths::resolve_data()
{
    // Each row's folder is relative to the prefix; resolve() receives m_prefix plus "/" plus this
    // name.
    QTest::addColumn<QString>("exeDir"); // below the prefix
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<bool>("portable");
    // @P: the prefix; config, log, data, records, resource (installed: also the shipped config).
    QTest::addColumn<QStringList>("expected");

    // HOME is set in every row so the per-user defaults are fixed paths.
    const QStringList home{QStringLiteral("HOME=/home/op")};
    // Portable layout keeps everything in the executable folder, and the shipped-config entry, the
    // last one, is empty.
    const QStringList portableIn{QStringLiteral("@P/with-config/config"), QStringLiteral("@P/with-config/log"),
                                 QStringLiteral("@P/with-config"),        QStringLiteral("@P/with-config/records"),
                                 QStringLiteral("@P/with-config"),        QString()};
    const QStringList userDefaults{QStringLiteral("/home/op/.config/linestation"),
                                   QStringLiteral("/home/op/.local/state/linestation/log"),
                                   QStringLiteral("/home/op/.local/share/linestation"),
                                   QStringLiteral("/home/op/.local/share/linestation/records"),
                                   QStringLiteral("@P/share/linestation"),
                                   QStringLiteral("@P/share/linestation/config")};

    // Without a forced layout, only the writable folder that contains config/ resolves as
    // portable; the other three combinations resolve as installed.
    QTest::newRow("writable folder with config/: portable") << "with-config" << true << home << true << portableIn;
    QTest::newRow("writable folder without config/: installed") << "bin" << true << home << false << userDefaults;
    QTest::newRow("read-only folder with config/: installed")
        << "with-config" << false << home << false << userDefaults;
    QTest::newRow("read-only folder without config/: installed") << "bin" << false << home << false << userDefaults;
    // The trailing slash of "/x/state/" still yields "/x/state/linestation/log", with no doubled
    // separator.
    QTest::newRow("XDG folders set")
        << "bin" << false
        << (home + QStringList{QStringLiteral("XDG_CONFIG_HOME=/x/cfg"), QStringLiteral("XDG_STATE_HOME=/x/state/"),
                               QStringLiteral("XDG_DATA_HOME=/x/data")})
        << false << QStringList{QStringLiteral("/x/cfg/linestation"),   QStringLiteral("/x/state/linestation/log"),
                                QStringLiteral("/x/data/linestation"),  QStringLiteral("/x/data/linestation/records"),
                                QStringLiteral("@P/share/linestation"), QStringLiteral("@P/share/linestation/config")};
    // Relative XDG values fall back to the same HOME-based defaults as unset ones.
    QTest::newRow("relative XDG folders are ignored")
        << "bin" << false
        << (home + QStringList{QStringLiteral("XDG_CONFIG_HOME=cfg"), QStringLiteral("XDG_STATE_HOME=./state"),
                               QStringLiteral("XDG_DATA_HOME=data/x")})
        << false << userDefaults;
    QTest::newRow("empty XDG folders are ignored")
        << "bin" << false
        << (home + QStringList{QStringLiteral("XDG_CONFIG_HOME="), QStringLiteral("XDG_STATE_HOME="),
                               QStringLiteral("XDG_DATA_HOME=")})
        << false << userDefaults;
    QTest::newRow("forced installed beside config/")
        << "with-config" << true << (home + QStringList{QStringLiteral("LINESTATION_LAYOUT=installed")}) << false
        << userDefaults;
    // A forced portable layout puts every folder under bin even though that folder is read-only
    // and has no config/.
    QTest::newRow("forced portable in a read-only folder")
        << "bin" << false << (home + QStringList{QStringLiteral("LINESTATION_LAYOUT=portable")}) << true
        << QStringList{QStringLiteral("@P/bin/config"),  QStringLiteral("@P/bin/log"), QStringLiteral("@P/bin"),
                       QStringLiteral("@P/bin/records"), QStringLiteral("@P/bin"),     QString()};
    // An unrecognised forced value behaves as if unset, so the writable folder with config/ stays
    // portable.
    QTest::newRow("unknown forced value: folder decides")
        << "with-config" << true << (home + QStringList{QStringLiteral("LINESTATION_LAYOUT=other")}) << true
        << portableIn;
}

void TestAppPaths::resolve()
{
    QFETCH(QString, exeDir);
    QFETCH(bool, writable);
    QFETCH(QStringList, env);
    QFETCH(bool, portable);
    QFETCH(QStringList, expected);
    // The "@P" placeholders are swapped for this run's temporary prefix, so the table itself does
    // not depend on the machine.
    expected.replaceInStrings(QStringLiteral("@P"), m_prefix);

    // Writability is passed in rather than probed, so the read-only rows need no permission
    // changes on disk.
    const AppPaths::Folders f = AppPaths::resolve(m_prefix + QLatin1Char('/') + exeDir, writable, environment(env));
    QCOMPARE(f.layout == AppPaths::Layout::Portable, portable);
    QCOMPARE(f.config, expected[0]);
    QCOMPARE(f.log, expected[1]);
    QCOMPARE(f.data, expected[2]);
    QCOMPARE(f.records, expected[3]);
    QCOMPARE(f.resource, expected[4]);
    QCOMPARE(f.sharedConfig, expected[5]);
    // error.txt: beside the executable, or with the logs' state folder.
    QCOMPARE(f.state, QFileInfo(f.log).path());
}

void TestAppPaths::beforeInitPathsAreRelative()
{
    // Code run without the tool's start (tests, tools) finds everything in its
    // working folder, exactly as the tool's own folder was always laid out.
    AppPaths::use(AppPaths::Folders());
    QCOMPARE(AppPaths::layout(), AppPaths::Layout::Portable);
    QCOMPARE(AppPaths::config_file(QStringLiteral("config.ini")), QStringLiteral("./config/config.ini"));
    QCOMPARE(AppPaths::config_file(QStringLiteral("language.ini")), QStringLiteral("./config/language.ini"));
    QCOMPARE(AppPaths::config_file(QStringLiteral("label.ini")), QStringLiteral("./config/label.ini"));
    QCOMPARE(AppPaths::log_dir(), QStringLiteral("./log"));
    QCOMPARE(AppPaths::records_dir(), QStringLiteral("./records"));
    QCOMPARE(AppPaths::resource_file(QStringLiteral("qss/linestation.qss")), QStringLiteral("./qss/linestation.qss"));
    QCOMPARE(AppPaths::resource_file(QStringLiteral("language")), QStringLiteral("./language"));
    QCOMPARE(AppPaths::error_file(), QStringLiteral("./error.txt"));
    // With no folders set, the library folder is the executable's own folder.
    QCOMPARE(AppPaths::library_dir(), AppPaths::executableDir());
}

void TestAppPaths::usedFoldersAreAnswered()
{
    const AppPaths::Folders f =
        AppPaths::resolve(m_prefix + QStringLiteral("/bin"), false, environment({QStringLiteral("HOME=/home/op")}));
    // use() installs the folders for the whole process, so the case resets them at its end and
    // later cases see the relative defaults again.
    AppPaths::use(f);
    QCOMPARE(AppPaths::layout(), AppPaths::Layout::Installed);
    QCOMPARE(AppPaths::config_file(QStringLiteral("label.ini")),
             QStringLiteral("/home/op/.config/linestation/label.ini"));
    QCOMPARE(AppPaths::error_file(), QStringLiteral("/home/op/.local/state/linestation/error.txt"));
    QCOMPARE(AppPaths::resource_file(QStringLiteral("Resources/icon.png")),
             m_prefix + QStringLiteral("/share/linestation/Resources/icon.png"));
    // The installed library folder sits beside share/, under the prefix that is bin's parent.
    QCOMPARE(AppPaths::library_dir(), m_prefix + QStringLiteral("/lib/linestation"));
    AppPaths::use(AppPaths::Folders());
}

void TestAppPaths::prepareCopiesMissingDefaultsOnly()
{
    // A temporary HOME lets prepare() create real folders without touching the user's own.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString shared = m_prefix + QStringLiteral("/share/linestation/config");
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(write_file(shared + QStringLiteral("/config.ini"), "shipped config"));
    QVERIFY(write_file(shared + QStringLiteral("/label.ini"), "shipped label"));
    // The shipped label.ini is made read-only for its owner. The overwrite of the copy further
    // down must still succeed.
    QVERIFY(QFile::setPermissions(shared + QStringLiteral("/label.ini"), QFileDevice::ReadOwner));

    const AppPaths::Folders f =
        AppPaths::resolve(m_prefix + QStringLiteral("/bin"), false, environment({"HOME=" + home.path()}));
    // An existing operator config is placed first to show that prepare() leaves present files
    // alone.
    QVERIFY(QDir().mkpath(f.config));
    QVERIFY(write_file(f.config + QStringLiteral("/config.ini"), "the operator's config"));

    QVERIFY(AppPaths::prepare(f));
    QCOMPARE(read_file(f.config + QStringLiteral("/config.ini")), QByteArray("the operator's config"));
    QCOMPARE(read_file(f.config + QStringLiteral("/label.ini")), QByteArray("shipped label"));
    for (const QString& dir : {f.config, f.state, f.data, f.records})
        QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
    QCOMPARE(mode_of(f.state), 0700);
    QCOMPARE(mode_of(f.data), 0700);
    QCOMPARE(mode_of(f.data), 0700);

    // The copy is the operator's to change, and a later start leaves the change.
    QVERIFY(write_file(f.config + QStringLiteral("/label.ini"), "the operator's label"));
    // On the second run both files already exist, so nothing is copied over the operator's edit.
    QVERIFY(AppPaths::prepare(f));
    QCOMPARE(read_file(f.config + QStringLiteral("/label.ini")), QByteArray("the operator's label"));
    QCOMPARE(read_file(f.config + QStringLiteral("/config.ini")), QByteArray("the operator's config"));
    // m_prefix is shared by every case, so the shipped folder is removed again here.
    QVERIFY(QDir(shared).removeRecursively());
}

void TestAppPaths::prepareLeavesPortableFolderAlone()
{
    QTemporaryDir exe;
    QVERIFY(exe.isValid());
    QVERIFY(QDir().mkpath(exe.filePath(QStringLiteral("config"))));
    // A writable folder with config/ resolves as portable.
    const AppPaths::Folders f = AppPaths::resolve(exe.path(), true, environment({QStringLiteral("HOME=/home/op")}));
    QVERIFY(AppPaths::prepare(f));
    // In the portable layout prepare() creates nothing beside the existing config folder.
    QCOMPARE(QDir(exe.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"config"});
}

void TestAppPaths::lockDir_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("expected");
    // The uid and environment are passed in, so the expected folder does not depend on the user
    // running the test.
    QTest::newRow("runtime folder") << 1000u << QStringList{"XDG_RUNTIME_DIR=/run/user/1000"} << "/run/user/1000";
    QTest::newRow("no runtime folder: per user under /tmp") << 1000u << QStringList() << "/tmp/linestation-1000";
    QTest::newRow("another user, another folder") << 1001u << QStringList() << "/tmp/linestation-1001";
    QTest::newRow("relative runtime folder is ignored")
        << 1000u << QStringList{"XDG_RUNTIME_DIR=run"} << "/tmp/linestation-1000";
    // LINESTATION_LOCK_DIR takes precedence over a valid runtime folder.
    QTest::newRow("forced folder") << 1000u << QStringList{"XDG_RUNTIME_DIR=/run/user/1000", "LINESTATION_LOCK_DIR=/x"}
                                   << "/x";
}

void TestAppPaths::lockDir()
{
    QFETCH(uint, uid);
    QFETCH(QStringList, env);
    QFETCH(QString, expected);
    QCOMPARE(SingleInstance::lockDir(uid_t(uid), environment(env)), expected);
}

void TestAppPaths::lockIsTakenOncePerFolder()
{
    // Without the forced folder: the runtime folder of this user.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // The runtime folder gets owner-only access (0700), like a real per-user runtime folder.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Unlike lockDir(), these calls read the process environment. The forced folder is cleared and
    // XDG_RUNTIME_DIR pointed at the temporary folder, and these changes stay for the rest of the
    // process.
    qunsetenv("LINESTATION_LOCK_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(SingleInstance::lockFilePath(QStringLiteral("lock-x")), runtime.path() + QStringLiteral("/lock-x.lock"));
    QVERIFY(SingleInstance::acquire(QStringLiteral("lock-x")));
    // A second acquire of the same name in the same process fails while the first lock is held.
    QVERIFY(!SingleInstance::acquire(QStringLiteral("lock-x")));
    // The lock file is readable and writable by its owner only.
    QCOMPARE(mode_of(runtime.path() + QStringLiteral("/lock-x.lock")), 0600);
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_apppaths.moc"
