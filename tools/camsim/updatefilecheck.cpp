/*
 * Inspects the first 140 bytes of a streamed upload and hashes everything from offset 100 onward.
 * It then judges whether the file is a sound update container. add() may be called with pieces of
 * any size, and verdict() can be asked at any time. Before the full header has arrived, verdict()
 * answers "short" or empty.
 */
#include "updatefilecheck.h"

#include <QtEndian>

namespace {
constexpr int kNameOffset = 100; // the digest covers name and payload
constexpr int kHeadSize = 140;

quint32 u32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
} // namespace

UpdateFileCheck::UpdateFileCheck() = default;

void UpdateFileCheck::add(const char* data, qint64 size)
{
    if (size <= 0)
        return;
    // Example: pieces of 60 and 80 bytes. The first fills the head to 60 and hashes nothing, since
    // skip is 100. The second tops the head up to 140 and, with skip 40, hashes its last 40 bytes
    // (file bytes 100 to 139).
    const qint64 start = m_size;
    if (m_head.size() < kHeadSize)
        m_head.append(data, int(qMin<qint64>(size, kHeadSize - m_head.size())));
    // The part of this piece from offset 100 on goes into the digest.
    const qint64 skip = qMax<qint64>(0, kNameOffset - start);
    if (skip < size)
        m_md5.addData(data + skip, int(size - skip));
    m_size += size;
}

QString UpdateFileCheck::verdict() const
{
    if (m_head.size() < 4 || !m_head.startsWith("FPUA"))
        return QString();
    // Checked before any field is read: once 140 bytes have arrived, the head holds all 140, so
    // every offset read below lies inside it.
    if (m_size < kHeadSize)
        return QStringLiteral("short");
    if (u32(m_head, 4) != 0x100 || u32(m_head, 24) != 36 || u32(m_head, 32) != 40 || u32(m_head, 40) != 44)
        return QStringLiteral("header");
    if (m_head.mid(44, 4) != "*PPS" || u32(m_head, 48) != 9)
        return QStringLiteral("item-magic");
    if (u32(m_head, 88) != 40 || m_head.at(kNameOffset + 39) != '\0')
        return QStringLiteral("name-length");
    // The length stored at offset 60 must equal everything after offset 100.
    if (qint64(u32(m_head, 60)) != m_size - kNameOffset)
        return QStringLiteral("item-length");
    if (m_head.mid(72, 16) != m_md5.result())
        return QStringLiteral("md5");
    return QStringLiteral("ok");
}
