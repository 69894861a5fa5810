#pragma once

#include "public_orderedjson.h"

#include <QString>

// Turning one overlay text into the lattice object a camera takes: the text is
// rasterised into one of the process-wide bit buffers and the whole buffer is
// sent in Base64. The buffers are shared without a lock: GUI thread only.

constexpr int PUBLIC_OSD_SINGLELINE_BUFFER_SIZE = 10240;
constexpr int PUBLIC_OSD_MULTILINE_BUFFER_SIZE = 102400;

// The process-wide buffers. Single-line titles share one; IoT models have one
// per title; multi-line text has a larger one.
enum class PUBLIC_OsdBuffer
{
    SingleLine,
    IotFirstTitle,
    IotSecondTitle,
    MultiLine,
};

// Start and size of a process-wide buffer; it holds the bits of the last
// lattice made in it.
unsigned char* PUBLIC_OsdBufferData(PUBLIC_OsdBuffer buffer);
int PUBLIC_OsdBufferSize(PUBLIC_OsdBuffer buffer);

// One rasterised text for one stream.
struct PUBLIC_OsdLattice
{
    QString base64; // the whole buffer; empty when nothing was drawn
    int length = 0; // the buffer size when drawn, else 0
    int width = 0;  // from the raster request (0 when nothing was drawn)
    int height = 0;
    int rowWidth = 0;
};

// Clears the buffer and rasterises text at fontSize points into it, with the
// multi-line rasteriser for PUBLIC_OsdBuffer::MultiLine and the single-line one
// otherwise.
PUBLIC_OsdLattice PUBLIC_MakeOsdLattice(const QString& text, int fontSize, PUBLIC_OsdBuffer buffer);

// The lattice as the camera reads it: "BytesArray", "BytesLength", "Width",
// "Height" for the single-line and multi-line commands; "Data", "Length",
// "Width", "Height" for IoT models.
enum class PUBLIC_OsdLatticeKeys
{
    Standard,
    Iot,
};
OrderedJson PUBLIC_OsdLatticeJson(const PUBLIC_OsdLattice& lattice, PUBLIC_OsdLatticeKeys keys);
