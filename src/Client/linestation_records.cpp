// The line records: every result the window shows goes to the records store,
// and one line under the result list says where they are kept.
#include "linestation.h"
#include "ui_linestation.h"

#include "configexport.h"
#include "pipelinestation.h"
#include "public_translate.h"
#include "recordsstore.h"
#include "recordsview.h"
#include "stationrecorder.h"
#include "stationsettings.h"
#include "stationturn.h"

#include <QDir>

namespace {
// Looks up the translated text for a key, reading the key as Latin-1.
QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}
} // namespace

void LineStation::init_records()
{
    StationSettings settings;
    settings.read();
    m_pRecordsStore = new RecordsStore(this);
    m_pRecorder = new StationRecorder(this);
    // The recorder stamps records with the station name from the settings and takes lines from
    // both the turn and the batch pipeline.
    m_pRecorder->set_station(settings.recordsStation);
    m_pRecorder->watch(m_pTurn);
    m_pRecorder->watch(m_pPipelineStation);
    // Each recorded line goes two ways: into the records store, and as a TestRecord into
    // m_records, which is what export_records later writes as CSV.
    connect(m_pRecorder, &StationRecorder::sig_recorded, this, [this](const LineRecord& record) {
        m_pRecordsStore->append(record);
        m_records.append(record.to_test_record());
    });
    // Connected before open() so that state changes during opening already reach the label.
    connect(m_pRecordsStore, &RecordsStore::sig_state, this, &LineStation::show_records_state);

    ui->btn_records->setText(T("LineStation.Records"));
    ui->label_records_state->setAccessibleName(T("LineStation.RecordsState"));

    // The folder is created before open(), because open() is handed this same folder.
    QDir().mkpath(StationSettings::records_folder());
    // An empty configured database falls back to the station's default records path;
    // slot_click_records makes the same choice, so the view reads the store this window writes.
    const QString url = settings.recordsDatabase.isEmpty() ? StationSettings::records_path() : settings.recordsDatabase;
    m_pRecordsStore->open(url, StationSettings::records_folder());
    // Shows the state open() left behind, whether or not a sig_state was sent while it ran.
    show_records_state(m_pRecordsStore->state());
    connect(ui->btn_records, &QPushButton::clicked, this, &LineStation::slot_click_records);
}

void LineStation::record_export(const ResultLine& line, const QString& serial)
{
    // A line with no verdict is not recorded at all.
    if (line.verdict.isEmpty())
        return;
    TestRecord record;
    record.time = QDateTime::currentDateTime();
    record.serialNumber = serial;
    record.item = line.item;
    record.verdict = line.verdict;
    record.value = line.value;
    record.text = line.text;
    // Tied to the logged-in camera's record, unlike record_modify_ip, which ties its record to the
    // device found by search.
    m_pRecorder->record(record, m_pLogin->record());
}

// Records an IP change as item "ModifyIp", with pass or fail taken from ok and the requested
// address from m_strModifyIp as the value.
void LineStation::record_modify_ip(const PUBLIC_SearchDeviceInfo& device, bool ok, const QString& text)
{
    TestRecord record;
    record.time = QDateTime::currentDateTime();
    record.item = QStringLiteral("ModifyIp");
    record.verdict = QString::fromLatin1(ok ? TestRecord::kPass : TestRecord::kFail);
    record.value = m_strModifyIp;
    record.text = text;
    m_pRecorder->record(record, device);
}

void LineStation::show_records_state(const RecordsStore::State& state)
{
    QString text;
    bool bad = false;
    // Closed and Opening leave the label empty; only Error counts as bad.
    switch (state.mode) {
    case RecordsStore::Mode::Closed:
    case RecordsStore::Mode::Opening:
        break;
    case RecordsStore::Mode::LocalOnly:
        text = T("LineStation.RecordsLocal");
        break;
    case RecordsStore::Mode::LineConnected:
        text = T("LineStation.RecordsLine").arg(state.line);
        break;
    case RecordsStore::Mode::LineAway:
        // Kept on this station meanwhile: nothing is lost, the line waits.
        text = T("LineStation.RecordsLineAway").arg(state.forwardWaiting).arg(state.error);
        break;
    case RecordsStore::Mode::Error:
        text = T("LineStation.RecordsError").arg(state.error).arg(state.waiting);
        bad = true;
        break;
    }
    // In LineAway the forward queue is already in the text, so only state.waiting counts: with
    // waiting 2 and forwardWaiting 3, LineAway shows 2 and other modes show 5.
    const int waiting = state.waiting + (state.mode == RecordsStore::Mode::LineAway ? 0 : state.forwardWaiting);
    // The Error text already carries state.waiting, so no waiting suffix is added to it.
    if (!bad && waiting > 0)
        text += QStringLiteral(" ") + T("LineStation.RecordsWaiting").arg(waiting);
    ui->label_records_state->setText(text);
    ui->label_records_state->setStyleSheet(bad ? QStringLiteral("color: #d40000;") : QString());
    // The reason once in the result list, in red, where the operator looks.
    if (bad && state.error != m_strRecordsError)
        slot_set_list_info(text, color_of(ResultLine::Fail));
    // The remembered error is cleared once the state is not bad, so the same error is listed only
    // once while it lasts, and again if it clears and comes back.
    m_strRecordsError = bad ? state.error : QString();
}

void LineStation::slot_click_records()
{
    // One view at a time: another click brings the open one forward. A closed
    // one is only waiting to be deleted.
    for (RecordsView* open : findChildren<RecordsView*>()) {
        // Views are children of this window; a hidden one is passed over.
        if (open->isVisible()) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return;
        }
    }
    StationSettings settings;
    settings.read();
    const QString url = settings.recordsDatabase.isEmpty() ? StationSettings::records_path() : settings.recordsDatabase;
    // Parented to this window so that findChildren finds it on the next click.
    auto* view = new RecordsView(url, this);
    view->show();
}
