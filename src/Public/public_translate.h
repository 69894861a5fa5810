#pragma once

#include <QJsonObject>
#include <QString>

// The translation catalogue: every text the tool shows is looked up by a dotted
// key ("Tips.LoginTips") in the JSON file of the language settled at start-up.

extern QJsonObject gLanguageJson;

// Fills ./config/language.ini from ./language/*.json when it lists no language.
void PUBLIC_InitLanguageList();
// Settles Language/LanguageType: the saved one, else the system language's.
void PUBLIC_SelectLanguage();
// Loads ./language/<type>.json into gLanguageJson.
void PUBLIC_LoadLanguage();
// The text for key in the loaded language; see the look-up rules in the source.
QString PUBLIC_Translate(const QString& key);

// Language code for a Windows language identifier ("zh-cn" for any unlisted one).
QString PUBLIC_LanguageCodeForId(quint16 languageId);
