#pragma once

#include <QMetaType>
#include <QString>

// Where one device of the batch pipeline stands.
struct UpgradeStatus
{
    int row = 0;            // table row of the device
    int status = 0;         // UpgradePipeline::Status
    bool busy = false;      // an upgrade step is working on the device
    QString assignedIp;     // the address the re-addressing gave it
    int ipReported = 0;     // the final address's success line was written
    int firmwareResult = 0; // 1: firmware uploaded
    int configResult = 0;   // 1: package uploaded, 2: package did not match
};
Q_DECLARE_METATYPE(UpgradeStatus)
