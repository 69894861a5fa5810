#include "clistore.h"

#include "apppaths.h"
#include "clijson.h"
#ifdef LS_CLI_STORE
#include "recordsstore.h"
#endif
#include "resultline.h"
#include "stationrecorder.h"
#include "stationsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

CliStore::CliStore() : m_pRecorder(new StationRecorder)
{
#ifdef LS_CLI_STORE
    m_pStore = new RecordsStore;
#endif
    QObject::connect(m_pRecorder, &StationRecorder::sig_recorded,
                     [this](const LineRecord& record) { on_recorded(record); });
}

CliStore::~CliStore()
{
    delete m_pRecorder;
#ifdef LS_CLI_STORE
    QElapsedTimer waited;
    waited.start();
    RecordsStore::State state = m_pStore->state();
    while (state.mode == RecordsStore::Mode::LineConnected && state.forwardWaiting > 0 &&
           waited.elapsed() < kForwardWaitMs) {
        QThread::msleep(50);
        state = m_pStore->state();
    }
    if (state.forwardWaiting > 0)
        fprintf(stderr, "linestation-cli: %d records kept on this station for the line database %s\n",
                state.forwardWaiting, qPrintable(state.line));
    m_pStore->close();
    delete m_pStore;
#endif
}

void CliStore::add_options(QCommandLineParser* parser)
{
    parser->addOption({QStringLiteral("db"),
                       QStringLiteral("Records store: a SQLite file or postgresql://user:password@host:port/name "
                                      "(default: the station's own)."),
                       QStringLiteral("URL")});
    parser->addOption({QStringLiteral("station"),
                       QStringLiteral("Station name in the records (default: the host name)."),
                       QStringLiteral("NAME")});
    parser->addOption({QStringLiteral("records-folder"),
                       QStringLiteral("The station's own records folder: its file when --db is a line database, "
                                      "and what could not be written (default: the station's records folder)."),
                       QStringLiteral("DIR")});
}

void CliStore::open(const QCommandLineParser& parser, const QString& configPath)
{
    StationSettings settings;
    if (!configPath.isEmpty())
        settings.read(configPath);
    const QDir home(AppPaths::data_dir());
    QString url = parser.isSet(QStringLiteral("db")) ? parser.value(QStringLiteral("db")) : settings.recordsDatabase;
    if (url.isEmpty())
        url = home.filePath(StationSettings::records_path());
    // What cannot be written stays beside the database the command was
    // given, where whoever chose it looks; otherwise in the station's folder.
    QString folder = home.filePath(StationSettings::records_folder());
    const QFileInfo file(url);
    if (parser.isSet(QStringLiteral("records-folder")))
        folder = QFileInfo(parser.value(QStringLiteral("records-folder"))).absoluteFilePath();
    else if (parser.isSet(QStringLiteral("db")) && !url.contains(QLatin1String("://")) && file.absoluteDir().exists())
        folder = file.absolutePath();
    QDir().mkpath(folder);
    m_pRecorder->set_station(parser.isSet(QStringLiteral("station")) ? parser.value(QStringLiteral("station"))
                                                                     : settings.recordsStation);
#ifdef LS_CLI_STORE
    m_pStore->open(url, folder);
#endif
}

void CliStore::watch(StationTurn* turn)
{
    m_pRecorder->watch(turn);
}

void CliStore::watch(PipelineStation* pipeline)
{
    m_pRecorder->watch(pipeline);
}

void CliStore::record(const TestRecord& record, const PUBLIC_SearchDeviceInfo& camera)
{
    m_pRecorder->record(record, camera);
}

void CliStore::print_line(const QJsonObject& object, bool verdict)
{
    if (!m_bPrinting)
        return;
    if (verdict) {
        m_waiting.append(object);
        return;
    }
    // Lines stay in the order they were shown.
    if (!m_waiting.isEmpty())
        commit();
    for (const QJsonObject& waiting : m_waiting)
        CliJson::printLine(waiting);
    m_waiting.clear();
    CliJson::printLine(object);
}

bool CliStore::commit()
{
#ifdef LS_CLI_STORE
    if (m_pStore->flush(kCommitWaitMs))
        return true;
    const QString reason = m_pStore->error_text();
    if (!m_bReported) {
        fprintf(stderr, "linestation-cli: records not stored: %s\n",
                qPrintable(reason.isEmpty() ? QStringLiteral("the store did not answer in time") : reason));
        m_bReported = true;
    }
    return false;
#else
    // Nothing is stored where Qt has no SQL module; the lines are printed as they come.
    return true;
#endif
}

void CliStore::on_recorded(const LineRecord& record)
{
    m_records.append(record);
#ifdef LS_CLI_STORE
    m_pStore->append(record);
#endif
    commit();
    if (!m_bPrinting)
        return;
    // The verdict's own line if it is waiting; otherwise the record is shown
    // as a line of its own (a verdict the result list does not show).
    bool shown = false;
    for (const QJsonObject& waiting : m_waiting) {
        shown = shown || waiting.value(QStringLiteral("text")).toString() == record.text;
        CliJson::printLine(waiting);
    }
    m_waiting.clear();
    if (shown)
        return;
    QJsonObject object = CliJson::fromTestRecord(record.to_test_record());
    ResultLine::Color color = ResultLine::Prompt;
    if (record.verdict == QLatin1String(TestRecord::kPass))
        color = ResultLine::Pass;
    else if (record.verdict == QLatin1String(TestRecord::kFail))
        color = ResultLine::Fail;
    object.insert(QStringLiteral("color"), ResultLine::color_name(color));
    object.insert(QStringLiteral("shown"), false);
    if (!m_strRecordEvent.isEmpty())
        object.insert(QStringLiteral("event"), m_strRecordEvent);
    CliJson::printLine(object);
}
