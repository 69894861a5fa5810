#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

// What the tabs of the device configuration dialog show of a camera's
// configuration replies, read without widgets. Each reader takes the reply's
// "Data" and returns, field by field, either nothing (the reply has no usable
// value: the widget stays as it is) or a value the widget accepts as it is:
// an index inside the combo box's items, a number inside the widget's range, a
// text. The item tables and ranges below are the ones the dialog builds its
// widgets from, so a reader never picks what the widget does not hold.
class ConfigReplies
{
public:
    // A combo box item: a translation key or a plain text, and its data.
    struct Item
    {
        const char* text;
        bool translated;
        QVariant data;
    };
    using Items = QVector<Item>;

    struct Range
    {
        int min;
        int max;
    };

    // Widget ranges.
    static constexpr Range kVolume{0, 100};
    static constexpr Range kLightBrightness{0, 100};
    static constexpr Range kSharpness{0, 100};
    static constexpr Range kTargetBrightness{0, 100};
    static constexpr Range kEffect{0, 100};
    static constexpr Range kGain{0, 255};
    static constexpr Range kOnvifTimeout{0, 86400};
    // What the motor step and I-frame line edits let the operator type.
    static constexpr Range kMotorStep{0, 1000000};
    // Light switching times: seconds since midnight.
    static constexpr Range kDaySeconds{0, 86399};
    // Overlay position ids: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
    static constexpr Range kPosition{1, 4};

    // Combo box items, in the order the boxes hold them.
    static const Items& ptz_reverse_items();
    static const Items& light_mode_items();
    static const Items& light_control_items();
    static const Items& mirror_items();
    // Without true WDR; the capability reply may add twdr_item() at the end.
    static const Items& wdr_mode_items();
    static const Item& twdr_item();
    static const Items& wdr_level_items();
    static const Items& noise_reduction_items();
    static const Items& defog_items();
    static const Items& slow_shutter_items();
    static const Items& white_balance_items();
    static const Items& ircut_items();
    static const Items& scene_items();
    static const Items& backlight_mode_items();
    static const Items& backlight_level_items();
    static const Items& ae_items();
    static const Items& agc_items();
    static const Items& shutter_items();
    // The receiving-light box: exposure light on/off, or the strategies of
    // cameras with "SupportExposureLight".
    static const Items& light_items();
    static const Items& light_strategy_items();
    static const Items& gamma_items();
    static const Items& frequency_items();
    static const Items& font_items();
    static const Items& date_format_items(bool iot);
    static const Items& time_format_items();

    // Readers. Every optional is empty when the reply has nothing usable.
    struct FactoryInfo
    {
        std::optional<QString> deviceName, deviceModel, manufacturer, country, city;
        bool operator==(const FactoryInfo& o) const;
    };
    static FactoryInfo factory_info(const QJsonObject& data);

    struct Volumes
    {
        std::optional<int> input, output;
        bool operator==(const Volumes& o) const;
    };
    static Volumes volumes(const QJsonObject& data);

    struct Ptz
    {
        std::optional<int> reverseIndex; // into ptz_reverse_items()
        std::optional<int> xMaxStep, yMaxStep;
        bool operator==(const Ptz& o) const;
    };
    static Ptz ptz(const QJsonObject& data);

    struct Light
    {
        std::optional<int> modeIndex, controlIndex;
        std::optional<int> onSeconds, offSeconds;
        std::optional<int> brightness;
        bool operator==(const Light& o) const;
    };
    static Light light(const QJsonObject& data);

    // The capability reply decides two boxes' items and the scene box.
    struct ImageAbility
    {
        bool usable = false; // an empty reply changes nothing
        bool twdr = false;
        bool exposureLight = false;
        bool scene = false;
        Items wdrModes() const;
        const Items& lightItems() const;
        bool operator==(const ImageAbility& o) const;
    };
    static ImageAbility image_ability(const QJsonObject& data);

    struct Image
    {
        bool usable = false; // an empty reply changes nothing
        std::optional<int> mirror, sharpness, wdrMode, wdrLevel, noiseReduction, defog, slowShutter, whiteBalance;
        std::optional<int> gainR, gainG, gainB;
        std::optional<int> ircut, scene, backlightMode, backlightLevel, targetBrightness, ae, agc, shutter;
        std::optional<int> lightStrategy, gamma, frequency;
        bool operator==(const Image& o) const;
    };
    // ability: what the boxes hold now (the capability reply may come later
    // and have the image reply read again).
    static Image image(const QJsonObject& data, const ImageAbility& ability);

    struct Effect
    {
        std::optional<int> brightness, contrast, saturation, hue;
        bool operator==(const Effect& o) const;
    };
    static Effect effect(const QJsonObject& data);

    struct SingleLineOsd
    {
        std::optional<int> fontMain, fontSub; // into font_items()
        std::optional<bool> timeEnabled;
        std::optional<int> dateFormat, hourFormat;
        std::optional<int> timePosition;
        std::optional<bool> titleEnabled;
        std::optional<QString> title;
        std::optional<int> titlePosition;
        bool operator==(const SingleLineOsd& o) const;
    };
    static SingleLineOsd singleline_osd(const QJsonObject& data);

    struct MultiLineOsd
    {
        bool present = false; // the camera has the multi-line overlay
        std::optional<bool> enabled;
        std::optional<QString> text;
        std::optional<int> position;
        bool operator==(const MultiLineOsd& o) const;
    };
    static MultiLineOsd multiline_osd(const QJsonObject& data);

    struct IotOsd
    {
        std::optional<int> fontMain, fontSub;
        std::optional<bool> timeEnabled;
        std::optional<int> dateFormat;
        std::optional<int> timePosition;
        std::optional<bool> titleEnabled;
        std::optional<QString> firstTitle, secondTitle;
        std::optional<int> titlePosition;
        bool operator==(const IotOsd& o) const;
    };
    static IotOsd iot_osd(const QJsonObject& data);

    struct Network
    {
        bool usable = false; // an empty reply changes nothing
        std::optional<bool> dhcp;
        std::optional<QString> ip, mask, gateway, dns1, dns2;
        bool operator==(const Network& o) const;
    };
    static Network network(const QJsonObject& data);

    struct Onvif
    {
        std::optional<bool> adaptiveIp;
        std::optional<int> timeout;
        bool operator==(const Onvif& o) const;
    };
    static Onvif onvif(const QJsonObject& data);

    struct ThirdParty
    {
        bool hikSupported = false;
        bool hikEnabled = false;
        bool operator==(const ThirdParty& o) const;
    };
    static ThirdParty third_party(const QJsonObject& data);

    // The pieces the readers are made of.
    // A whole number held by an int, brought into range; fractions, numbers
    // past int and anything but a number are no value.
    static std::optional<int> number(const QJsonValue& value, Range range);
    // A whole number inside the range, else no value.
    static std::optional<int> number_within(const QJsonValue& value, Range range);
    // The item whose data equals the value: whole numbers for numeric data,
    // strings for text data.
    static std::optional<int> index_of_data(const Items& items, const QJsonValue& value);
    // The value taken as an index of the items.
    static std::optional<int> index_in(const Items& items, const QJsonValue& value);
    static std::optional<QString> text(const QJsonValue& value);
    // Overlay switches: any value turns the box off unless it is 1.
    static std::optional<bool> overlay_switch(const QJsonValue& value);
};
