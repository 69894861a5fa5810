// config.ini is edited by hand on the line PCs; whatever it holds, reading it
// must end with a defined value for every switch.
#include "fuzzinifile.h"
#include "stationsettings.h"

#include <QDir>
#include <QtGlobal>

#include <cstdint>
#include <cstring>

namespace {
[[noreturn]] void fail(const char* what)
{
    fuzzini::fail("fuzz_station_settings", what);
}

// A bool holds 0 or 1; anything else is a value nobody set.
bool defined(const bool& value)
{
    unsigned char byte = 0;
    memcpy(&byte, &value, 1);
    return byte == 0 || byte == 1;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzini::initialize();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return -1;
    const QString path = fuzzini::write_input("fuzz_station_settings", "config", data, size);
    for (const StationSettings::Defaults defaults :
         {StationSettings::Defaults::Window, StationSettings::Defaults::Dialog}) {
        // Bytes the reader must overwrite: a switch it leaves alone shows up.
        // Only the switches: the texts beside them are objects, not bytes.
        StationSettings settings;
        for (const StationSettings::Flag& flag : StationSettings::flags())
            memset(static_cast<void*>(&(settings.*flag.member)), 0x5a, sizeof(bool));
        settings.read(path, defaults);
        if (settings.recordsDatabase != settings.recordsDatabase.trimmed() ||
            settings.recordsStation != settings.recordsStation.trimmed())
            fail("a records setting with blanks around it");
        for (const StationSettings::Flag& flag : StationSettings::flags()) {
            if (!defined(settings.*flag.member))
                fail(flag.key);
        }
        // A file that names no key gives the defaults exactly.
        if (!QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)).contains('=')) {
            StationSettings fresh;
            fresh.showPtzMenu = defaults == StationSettings::Defaults::Dialog;
            for (const StationSettings::Flag& flag : StationSettings::flags()) {
                if (settings.*flag.member != fresh.*flag.member)
                    fail("a file without a single key changed a switch");
            }
        }
    }
    QFile::remove(path);
    return 0;
}
