#pragma once

#include "resultline.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

// Saving the logged-in camera's configuration on the PC: the camera's own
// archive (".tgz"), or an update file (".update") that other cameras take
// through their firmware upload. The camera builds the file on request; it is
// downloaded from the camera's web root and, for the update form, repacked
// into the update container. Lives on the GUI thread or the command line's
// main thread; each download waits in a nested event loop of its own, of at
// most 10 s, that only its own reply ends.
class ConfigExport : public QObject
{
    Q_OBJECT
public:
    enum Type
    {
        DeviceConfig = 0, // the camera's archive as it is
        UpdateFile = 1,   // the archive in the update container
    };
    enum Stage
    {
        Saved = 0,    // the archive was written
        Download = 1, // the download failed
        Generate = 2, // the update file was built (or could not be)
    };

    explicit ConfigExport(QObject* parent = nullptr);
    ~ConfigExport() override;

    // Asks the camera for its configuration, downloads it and stores it at
    // localPath; the outcome comes as sig_export_result. serial: the logged-in
    // camera's serial number (its first 4 characters name the camera type).
    void export_config(Type type, const QString& localPath, const QString& serial);

    // "FOLDER/PREFIX_SECONDS_1.tgz" with the letters and digits among the
    // first 4 characters of the serial number (the camera's text never picks
    // a folder) and the current time; while such a file exists the name is
    // formed again, so an export in the same second waits for the next one.
    static QString archive_path(const QString& folder, const QString& serial);
    // Whether the "FileName" of an export reply names a file on the camera
    // that may be fetched from its web root: 1 to 255 characters, at most one
    // leading "/", then segments of letters, digits and "._-+~,=" separated by
    // single "/", none of them "." or "..", the last one naming the file (no
    // trailing "/"). So no scheme, host, port, query, escape or blank gets in,
    // and an empty name never fetches the web root's page.
    static bool device_file_ok(const QString& fileName);
    // The file an export reply names for download, when the transport status
    // is 0, the camera made the kind requested (the update form only) and its
    // "FileName" passes device_file_ok. False otherwise, fileName untouched.
    static bool read_export_reply(int status, const QJsonObject& reply, int requested, QString* fileName);
    // The download address of a file on the camera: its web root (webUrl, with
    // the trailing "/") and the file name without a leading "/".
    static QUrl download_url(const QString& webUrl, const QString& deviceFile);
    // The downloaded update form is a 4-byte tag and a bare tar: writes the tar
    // to tarPath and its gzip to gzPath, removing tarPath. False, with the
    // reason, when a file cannot be written.
    static bool stage_archive(const QByteArray& download, const QString& tarPath, const QString& gzPath,
                              QString* error = nullptr);
    // The first 4 characters of the serial number read as a hexadecimal number;
    // 0 when they are not one.
    static quint32 type_code(const QString& serial);
    // "/usr/etc/sata/sda0/tarfileupdate.tar.gz" with its terminating zero: 40 bytes.
    static QByteArray item_name();
    // Builds the update file from a gzip archive. False, with the reason,
    // when the archive cannot be read or the file cannot be written; a partly
    // written file is removed.
    static bool write_update_file(const QString& updatePath, const QString& archivePath, const QString& serial,
                                  QString* error = nullptr);
    // The result list's line for an outcome.
    static ResultLine result_line(bool ok, int type, const QString& path);

    static constexpr int kDownloadTimeoutMs = 10000;
    static constexpr int kHeaderSize = 36;
    static constexpr int kItemOffset = 44;
    static constexpr int kItemHeaderSize = 56;
    static constexpr int kPayloadOffset = 140;

signals:
    void sig_export_result(bool ok, int type, int stage, QString path);

private:
    void get_export_file(const QString& localPath, const QString& deviceFile, int type);
    void generate_update_file(const QString& updatePath, const QString& archivePath);

    QString m_strSerial;
    quint64 m_nExport = 0; // replies of an earlier export are dropped
};
