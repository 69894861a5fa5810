#pragma once

#include <QString>

// The pre-test cursor of the batch pipeline: the device to be tested next.
struct PreTestInfo
{
    int row = 0;
    QString serialNo;
    qint64 time = 0; // seconds since the epoch; 0: none
};
