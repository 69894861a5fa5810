#pragma once

// Small helpers shared by the tab files of DeviceConfig: texts, the boxes'
// items, and moving what ConfigReplies read into widgets. A field the reply
// gave nothing usable for leaves its widget alone.

#include "configreplies.h"
#include "public_translate.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <optional>

namespace deviceconfig {

inline QString T(const char* key)
{
    return PUBLIC_Translate(QString::fromLatin1(key));
}

inline QString item_text(const ConfigReplies::Item& item)
{
    return item.translated ? T(item.text) : QString::fromLatin1(item.text);
}

inline void add_item(QComboBox* box, const ConfigReplies::Item& item)
{
    box->addItem(item_text(item), item.data);
}

inline void fill(QComboBox* box, const ConfigReplies::Items& items)
{
    box->clear();
    for (const ConfigReplies::Item& item : items)
        add_item(box, item);
}

inline void set_range(QAbstractSlider* slider, ConfigReplies::Range range)
{
    slider->setRange(range.min, range.max);
}

inline void set_range(QSpinBox* spin, ConfigReplies::Range range)
{
    spin->setRange(range.min, range.max);
}

inline void set_index(QComboBox* box, const std::optional<int>& index)
{
    // The reader's index is inside the items it was given; a box that holds
    // other items by now is left alone.
    if (index && *index >= 0 && *index < box->count())
        box->setCurrentIndex(*index);
}

inline void set_value(QAbstractSlider* slider, const std::optional<int>& value)
{
    if (value)
        slider->setValue(*value);
}

inline void set_value(QSpinBox* spin, const std::optional<int>& value)
{
    if (value)
        spin->setValue(*value);
}

inline void set_text(QLineEdit* edit, const std::optional<QString>& text)
{
    if (text)
        edit->setText(*text);
}

inline void set_checked(QAbstractButton* button, const std::optional<bool>& checked)
{
    if (checked)
        button->setChecked(*checked);
}

inline void set_position(QButtonGroup* group, const std::optional<int>& id)
{
    if (!id)
        return;
    if (QAbstractButton* button = group->button(*id))
        button->setChecked(true);
}

} // namespace deviceconfig
