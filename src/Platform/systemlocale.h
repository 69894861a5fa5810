#pragma once

#include <QString>

// The system's default language as a Windows language identifier (LANGID), so
// that the language table keyed by those identifiers serves on every platform.
class SystemLocale
{
public:
    // From LC_ALL, then LC_MESSAGES, then LANG (the first one set).
    static quint16 languageId();

    // "zh_TW.UTF-8" → 0x0404. A language whose territory is unknown gets the
    // identifier of its primary territory; "C", "POSIX" and unknown names give
    // 0x0409 (English, United States).
    static quint16 languageIdForLocale(const QString& localeName);
};
