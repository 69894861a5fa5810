/*
 * Builds the Data objects of the single-line, multi-line and IoT overlay commands from the
 * dialog's values. Each text is rendered into a lattice in a shared buffer and turned into base64
 * at once. Because of this, a later rendering into the same buffer does not disturb a lattice
 * already built. Keys are inserted in the order in which the commands lay them out, and to_json
 * keeps that order.
 */
#include "public_osdcommand.h"

#include "public_osdlattice.h"
#include "public_osdraster.h"

namespace {
void insert_location(OrderedJson& data, const QString& key, int location)
{
    // Only negative locations are left out; a location of 0 would still be sent.
    if (location >= 0)
        data.insert(key, location);
}

OrderedJson lattice_json(const QString& text, int fontSize, PUBLIC_OsdBuffer buffer, PUBLIC_OsdLatticeKeys keys)
{
    // The returned object already holds the base64 text, so the buffer can be reused right
    // afterwards.
    return PUBLIC_OsdLatticeJson(PUBLIC_MakeOsdLattice(text, fontSize, buffer), keys);
}

// The same text is rendered twice into one buffer, first at the main and then at the sub font
// size. Main is encoded before Sub overwrites the buffer.
OrderedJson main_and_sub(const QString& text, int mainFontSize, int subFontSize, PUBLIC_OsdBuffer buffer)
{
    OrderedJson lattices;
    lattices.insert(QStringLiteral("Main"), lattice_json(text, mainFontSize, buffer, PUBLIC_OsdLatticeKeys::Standard));
    lattices.insert(QStringLiteral("Sub"), lattice_json(text, subFontSize, buffer, PUBLIC_OsdLatticeKeys::Standard));
    return lattices;
}
} // namespace

OrderedJson PUBLIC_SingleLineOsdData(const PUBLIC_SingleLineOsd& osd)
{
    OrderedJson data;
    data.insert(QStringLiteral("EnableDateOSD"), osd.timeEnabled ? 1 : 0);
    data.insert(QStringLiteral("DateOSDType"), osd.dateFormat);
    data.insert(QStringLiteral("DateOSDHourType"), osd.hourFormat);
    insert_location(data, QStringLiteral("TimeLocation"), osd.timeLocation);
    data.insert(QStringLiteral("Enable"), osd.titleEnabled ? 1 : 0);
    data.insert(QStringLiteral("Text"), osd.title);
    // QString size counts UTF-16 units, so "Cam1" gives 4.
    data.insert(QStringLiteral("TextLength"), osd.title.size());
    insert_location(data, QStringLiteral("ChanNameLocation"), osd.titleLocation);
    data.insert(QStringLiteral("MainStreamFontSize"), osd.mainFontSize);
    data.insert(QStringLiteral("SubStreamFontSize"), osd.subFontSize);
    data.insert(QStringLiteral("FontName"), PUBLIC_OsdFontName());
    data.insert(QStringLiteral("OSDLattice"),
                main_and_sub(osd.title, osd.mainFontSize, osd.subFontSize, PUBLIC_OsdBuffer::SingleLine));
    return data;
}

OrderedJson PUBLIC_MultiLineOsdData(const PUBLIC_MultiLineOsd& osd)
{
    OrderedJson data;
    data.insert(QStringLiteral("Enable"), osd.enabled ? 1 : 0);
    data.insert(QStringLiteral("Text"), osd.text);
    data.insert(QStringLiteral("TextLength"), osd.text.size());
    insert_location(data, QStringLiteral("Location"), osd.location);
    data.insert(QStringLiteral("MainStreamFontSize"), osd.mainFontSize);
    data.insert(QStringLiteral("SubStreamFontSize"), osd.subFontSize);
    data.insert(QStringLiteral("FontName"), PUBLIC_OsdFontName());
    // The multi-line command names its lattice key MultiOSDLattice where the single-line one uses
    // OSDLattice.
    data.insert(QStringLiteral("MultiOSDLattice"),
                main_and_sub(osd.text, osd.mainFontSize, osd.subFontSize, PUBLIC_OsdBuffer::MultiLine));
    return data;
}

OrderedJson PUBLIC_IotOsdData(const PUBLIC_IotOsd& osd)
{
    // IoT lattices use the Data and Length key names instead of BytesArray and BytesLength.
    const PUBLIC_OsdLatticeKeys keys = PUBLIC_OsdLatticeKeys::Iot;
    // Rendered first title main, second title main, then the sub stream.
    const OrderedJson firstMain = lattice_json(osd.firstTitle, osd.mainFontSize, PUBLIC_OsdBuffer::IotFirstTitle, keys);
    const OrderedJson secondMain =
        lattice_json(osd.secondTitle, osd.mainFontSize, PUBLIC_OsdBuffer::IotSecondTitle, keys);
    const OrderedJson firstSub = lattice_json(osd.firstTitle, osd.subFontSize, PUBLIC_OsdBuffer::IotFirstTitle, keys);
    const OrderedJson secondSub =
        lattice_json(osd.secondTitle, osd.subFontSize, PUBLIC_OsdBuffer::IotSecondTitle, keys);

    // The resulting nesting: Lattice holds Main and Sub, and each of them holds FirstTitle and
    // SecondTitle lattices.
    OrderedJson mainLattices;
    mainLattices.insert(QStringLiteral("FirstTitle"), firstMain);
    mainLattices.insert(QStringLiteral("SecondTitle"), secondMain);
    OrderedJson subLattices;
    subLattices.insert(QStringLiteral("FirstTitle"), firstSub);
    subLattices.insert(QStringLiteral("SecondTitle"), secondSub);
    OrderedJson lattice;
    lattice.insert(QStringLiteral("Main"), mainLattices);
    lattice.insert(QStringLiteral("Sub"), subLattices);

    // With timeLocation -1 the time object carries only Format.
    OrderedJson timeOsd;
    timeOsd.insert(QStringLiteral("Format"), osd.dateFormat);
    insert_location(timeOsd, QStringLiteral("Location"), osd.timeLocation);
    OrderedJson titleOsd;
    titleOsd.insert(QStringLiteral("FirstTitle"), osd.firstTitle);
    titleOsd.insert(QStringLiteral("SecondTitle"), osd.secondTitle);
    insert_location(titleOsd, QStringLiteral("Location"), osd.titleLocation);
    titleOsd.insert(QStringLiteral("Lattice"), lattice);

    // The two font sizes come first, followed by the time and title objects.
    OrderedJson data;
    data.insert(QStringLiteral("MainFontSize"), osd.mainFontSize);
    data.insert(QStringLiteral("SubFontSize"), osd.subFontSize);
    data.insert(QStringLiteral("TimeOsd"), timeOsd);
    data.insert(QStringLiteral("TitleOsd"), titleOsd);
    return data;
}
