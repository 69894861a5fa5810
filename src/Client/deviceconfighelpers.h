#pragma once

// Small helpers shared by the tab files of DeviceConfig: texts, and moving
// reply values into widgets. A key the reply lacks leaves its widget alone.

#include "configvalue.h"
#include "public_translate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QJsonObject>
#include <QJsonValue>
#include <QLineEdit>
#include <QSpinBox>

#include <cstddef>
#include <utility>

namespace deviceconfig {

inline QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

// Cameras send switches as numbers or as JSON booleans; the station layer
// reads them the same way.
inline bool flag(const QJsonValue& value)
{
    return ConfigValue::flag(value);
}

// The item whose data equals the value (numbers compared as integers).
inline void select_data(QComboBox* box, const QJsonValue& value)
{
    int index = -1;
    if (value.isDouble())
        index = box->findData(value.toInt());
    else if (value.isString())
        index = box->findData(value.toString());
    if (index >= 0)
        box->setCurrentIndex(index);
}

inline void select_index(QComboBox* box, const QJsonValue& value)
{
    if (!value.isDouble())
        return;
    const int index = value.toInt(-1);
    if (index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

inline void set_number(QAbstractSlider* slider, const QJsonValue& value)
{
    if (value.isDouble())
        slider->setValue(value.toInt());
}

inline void set_number(QSpinBox* spin, const QJsonValue& value)
{
    if (value.isDouble())
        spin->setValue(value.toInt());
}

// Line edits filled from the reply's string members of the paired keys.
template <std::size_t N> void set_texts(const QJsonObject& data, const std::pair<const char*, QLineEdit*> (&fields)[N])
{
    for (const auto& field : fields) {
        const QJsonValue value = data.value(QLatin1String(field.first));
        if (value.isString())
            field.second->setText(value.toString());
    }
}

// Position ids 1 to 4; 0 (or anything else) leaves the buttons as they are.
inline void select_position(QButtonGroup* group, const QJsonValue& value)
{
    if (QAbstractButton* button = group->button(value.toInt(0)))
        button->setChecked(true);
}

} // namespace deviceconfig
