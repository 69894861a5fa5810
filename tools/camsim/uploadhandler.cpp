/*
 * Wraps libmicrohttpd's post processor, which calls iterate() for each chunk of each form field. A
 * file part is hashed and checked chunk by chunk, and closeFilePart() files it as a Part when the
 * next part starts or when the upload ends. Calls go: construct, then feed() for each body chunk,
 * then finish() once. finish() releases the processor, so later feed() calls return false and a
 * second finish() returns the same result.
 */
#include "uploadhandler.h"

#include <QJsonArray>

namespace {
constexpr size_t kPostBuffer = 64 * 1024;
// A "param" chunk that would take the value past 64 KiB is dropped whole. A later, smaller chunk
// may still fit.
constexpr int kMaxParamBytes = 64 * 1024;
} // namespace

QJsonObject UploadHandler::Result::toJson() const
{
    QJsonArray parts;
    for (const Part& part : files) {
        parts.append(QJsonObject{{QStringLiteral("field"), part.name},
                                 {QStringLiteral("filename"), part.fileName},
                                 {QStringLiteral("size"), double(part.size)},
                                 {QStringLiteral("md5"), QString::fromLatin1(part.md5Hex)},
                                 {QStringLiteral("update"), part.update}});
    }
    QJsonObject out{{QStringLiteral("wellFormed"), wellFormed}, {QStringLiteral("files"), parts}};
    // A null param means no "param" field arrived at all. An empty one was present but carried no
    // bytes.
    if (!param.isNull())
        out.insert(QStringLiteral("param"), QString::fromUtf8(param));
    if (!otherFields.isEmpty())
        out.insert(QStringLiteral("otherFields"), QJsonArray::fromStringList(otherFields));
    return out;
}

UploadHandler::UploadHandler(MHD_Connection* connection)
    : m_processor(MHD_create_post_processor(connection, kPostBuffer, &UploadHandler::iterate, this))
{
}

UploadHandler::~UploadHandler() = default;

bool UploadHandler::feed(const char* data, size_t size)
{
    // Once post processing has failed, every later chunk is refused.
    if (!m_processor || m_failed)
        return false;
    if (MHD_post_process(m_processor.get(), data, size) != MHD_YES)
        m_failed = true;
    return !m_failed;
}

UploadHandler::Result UploadHandler::finish()
{
    if (m_processor) {
        // Destroying the processor flushes the last part; MHD_NO means the body ended early.
        const bool complete = MHD_destroy_post_processor(m_processor.release()) == MHD_YES;
        closeFilePart();
        // Even a complete, error-free body counts as malformed when it carried no file part.
        m_result.wellFormed = complete && !m_failed && !m_result.files.isEmpty();
    }
    return m_result;
}

MHD_Result UploadHandler::iterate(void* self, MHD_ValueKind, const char* key, const char* fileName, const char*,
                                  const char*, const char* data, uint64_t offset, size_t size)
{
    auto* handler = static_cast<UploadHandler*>(self);
    // A null key is treated as an empty field name.
    const QString name = QString::fromUtf8(key ? key : "");
    if (fileName) {
        const QString file = QString::fromUtf8(fileName);
        // A part starts under a new name, or again at offset 0 once bytes were counted.
        const bool samePart = handler->m_inFile && name == handler->m_currentName && file == handler->m_currentFile &&
                              !(offset == 0 && handler->m_size > 0);
        if (!samePart) {
            handler->closeFilePart();
            handler->m_inFile = true;
            handler->m_currentName = name;
            handler->m_currentFile = file;
            handler->m_md5 = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
            handler->m_update = std::make_unique<UpdateFileCheck>();
            handler->m_size = 0;
        }
        if (size > 0) {
            handler->m_md5->addData(data, int(size));
            handler->m_update->add(data, qint64(size));
            handler->m_size += qint64(size);
        }
        return MHD_YES;
    }
    // A plain field ends any file part still open, so that part is recorded first.
    handler->closeFilePart();
    if (name == QLatin1String("param")) {
        if (handler->m_result.param.isNull())
            handler->m_result.param = QByteArray("");
        if (handler->m_result.param.size() + qint64(size) <= kMaxParamBytes)
            handler->m_result.param.append(data, int(size));
    } else if (!handler->m_result.otherFields.contains(name)) {
        handler->m_result.otherFields.append(name);
    }
    return MHD_YES;
}

void UploadHandler::closeFilePart()
{
    // Repeat calls without an open part add nothing, so finish() and iterate() may both call this.
    if (!m_inFile)
        return;
    m_result.files.append(Part{m_currentName, m_currentFile, m_size, m_md5->result().toHex(), m_update->verdict()});
    m_inFile = false;
    m_md5.reset();
    m_update.reset();
    m_size = 0;
}
