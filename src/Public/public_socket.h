#pragma once

#include <QMetaType>
#include <QtGlobal>

// A socket handle as it travels in queued signals (registered as "SOCKET").
using SOCKET = quint32;

constexpr SOCKET PUBLIC_INVALID_SOCKET = ~SOCKET(0);
