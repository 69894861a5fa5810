// A language catalogue is a JSON file anyone may edit or add; loading it and
// looking texts up must survive any bytes.
#include "public_translate.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> gDir;

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "fuzz_language: %s\n", what);
    abort();
}

// Keys as the tool looks them up, plus the odd shapes a caller may build.
const char* const kKeys[] = {
    "Tips.LoginTips",
    "Public.SetSuccess",
    "TestItems.SignalQuality",
    "DeviceConfig.EncodeFull",
    "Public.",
    "Public",
    ".LoginTips",
    "a.b.c",
    "",
    ".",
    "Tips..LoginTips",
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(silent);
    gDir.reset(new QTemporaryDir);
    if (!gDir->isValid() || !QDir::setCurrent(gDir->path()))
        return 1;
    // The paths the loader reads are relative to the working folder.
    QDir().mkpath(QStringLiteral("config"));
    QDir().mkpath(QStringLiteral("language"));
    QSettings ini(QStringLiteral("./config/language.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Language0/name"), QStringLiteral("Fuzz"));
    ini.setValue(QStringLiteral("Language0/translator"), QStringLiteral("fz-fz"));
    ini.setValue(QStringLiteral("Language/LanguageType"), QStringLiteral("fz-fz"));
    ini.sync();
    return ini.status() == QSettings::NoError ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return -1;
    {
        QFile file(QStringLiteral("./language/fz-fz.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail("cannot write the temporary catalogue");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    gLanguageJson = QJsonObject();
    PUBLIC_LoadLanguage();
    for (const char* key : kKeys) {
        const QString asked = QString::fromLatin1(key);
        const QString text = PUBLIC_Translate(asked);
        // A text comes from the catalogue's group, else the key (or its last
        // part) is shown: never an empty line for a key nobody translated.
        const QStringList parts = asked.split(QLatin1Char('.'));
        const QJsonValue entry = gLanguageJson.value(parts.first()).toObject().value(parts.last());
        if (!(parts.size() > 1 && entry.isString()) && text != asked && text != parts.last())
            fail("a key without a text came back as something else");
    }
    // The list builder reads the same file's "Name".
    PUBLIC_InitLanguageList();
    return 0;
}
