/*
 * Serves one simulated camera over RTSP through the GStreamer RTSP server, or hands the port to a
 * CutResponder when the camera's fault is Cut. start configures digest auth, mounts the live
 * channels and a talk-back recording path, and attaches the listening source to the given main
 * context, so every server and client callback runs on that context's thread. The callbacks record
 * connected clients and open sessions in maps keyed by the library's objects and write a log line
 * per connect, request, session and media event. tick has to be driven periodically to expire
 * sessions and report talk-back byte counts. stop, also run by the destructor, closes everything
 * and disconnects every handler before the objects go away.
 */
#include <gio/gio.h>
#include <gst/rtsp-server/rtsp-server.h>

#include "rtspcamera.h"

#include "closedclients.h"
#include "cutresponder.h"
#include "requestlog.h"
#include "rtsplog.h"
#include "rtsppipeline.h"
#include "simconfig.h"

#include <QUrl>

#include <atomic>
#include <random>
#include <vector>

// Mounted as channel 0, the recording mount that clients send audio into.
const char* const RtspCamera::kTalkBackPath = "/audioback/ch_00/type_g711u";

namespace {

// The role placed in the digest user's token and granted access and construct permission on every
// factory, which is what links the one user to the mounts.
constexpr char kRole[] = "user";
// Key under which each talk-back media stores a boxed shared_ptr to its TalkCounter, read back in
// onSetupRequest.
constexpr char kTalkCounterKey[] = "camsim-talk-counter";

// Destroy-notify for user data that is a heap-allocated shared_ptr. Deleting the box drops one
// reference, so the pointee lives until its last holder (probe, signal or object data) is
// released.
template <typename T> void deleteShared(gpointer data)
{
    delete static_cast<std::shared_ptr<T>*>(data);
}

template <typename T> T& sharedData(gpointer data)
{
    return **static_cast<std::shared_ptr<T>*>(data);
}

// Returns a new reference to the element's static pad, or null when the bin has no element of that
// name. The element reference is dropped on return.
GstPad* staticPad(GstBin* bin, const char* element, const char* pad)
{
    GObjectRef<GstElement> found(gst_bin_get_by_name(bin, element));
    return found ? gst_element_get_static_pad(found.get(), pad) : nullptr;
}

// Media flows for a while after the first buffer, then every RTP packet is dropped.
struct StallState
{
    // How long packets keep flowing, in microseconds, counted from the first buffer.
    gint64 afterUs = 0;
    // Stays -1 until the first buffer. One state is shared by both payloader probes, so they agree
    // on a single start time.
    std::atomic<gint64> firstUs{-1};
    // Ensures a single "stall" line per media even though two pads may cross the limit.
    std::atomic<bool> logged{false};
    RequestLog* log = nullptr;
    int camera = 0;
    QString path;
};

// Example: with afterUs at five seconds, buffers pass for the first five seconds after the first
// one and every buffer or list is dropped after that. The logged seconds come from integer
// division of afterUs.
GstPadProbeReturn stallProbe(GstPad*, GstPadProbeInfo*, gpointer data)
{
    StallState& state = sharedData<StallState>(data);
    const gint64 now = g_get_monotonic_time();
    gint64 expected = -1;
    // Only the first caller finds -1 and stores its time. Later calls leave firstUs unchanged.
    state.firstUs.compare_exchange_strong(expected, now);
    if (now - state.firstUs.load() < state.afterUs)
        return GST_PAD_PROBE_OK;
    if (!state.logged.exchange(true))
        RtspLog::write(*state.log, state.camera, QStringLiteral("stall"),
                       {{QStringLiteral("path"), state.path},
                        {QStringLiteral("seconds"), double(state.afterUs / G_USEC_PER_SEC)}});
    return GST_PAD_PROBE_DROP;
}

// Keeps the encoder's timing but swaps every access unit for random bytes
// framed as one H.264 slice: a decoder sees a stream, but never a picture.
struct GarbageState
{
    std::mt19937 random{std::random_device{}()};
};

// Each encoder buffer is replaced by 200 to 6000 random bytes. Flags and timestamps are copied
// from the original, so timing downstream is unchanged.
GstPadProbeReturn garbageProbe(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GarbageState& state = sharedData<GarbageState>(data);
    GstBuffer* original = GST_PAD_PROBE_INFO_BUFFER(info);
    std::uniform_int_distribution<int> sizes(200, 6000);
    std::uniform_int_distribution<int> bytes(0, 255);
    const gsize size = gsize(sizes(state.random));
    GstBuffer* garbage = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    if (gst_buffer_map(garbage, &map, GST_MAP_WRITE)) {
        for (gsize i = 0; i < map.size; ++i)
            map.data[i] = guint8(bytes(state.random));
        // Start code, then a NAL header of a non-IDR or IDR slice: SPS and PPS
        // stay out, so the payloader never takes garbage for the stream's setup.
        map.data[0] = map.data[1] = map.data[2] = 0;
        map.data[3] = 1;
        // 0x60 sets nal_ref_idc to 3 with the forbidden bit clear. The type is 5 (IDR slice) or 1
        // (non-IDR slice), picked by the random low bit.
        map.data[4] = guint8(0x60 | ((map.data[4] & 1) ? 5 : 1));
        gst_buffer_unmap(garbage, &map);
    }
    gst_buffer_copy_into(garbage, original, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0,
                         -1);
    // The probe owns the buffer it replaces: the original is released and the garbage buffer takes
    // its place in the probe data.
    gst_buffer_unref(original);
    GST_PAD_PROBE_INFO_DATA(info) = garbage;
    return GST_PAD_PROBE_OK;
}

// What the "media-close" line needs; held by the signal connection, so it
// outlives the camera if a media is torn down late.
struct MediaNote
{
    RequestLog* log = nullptr;
    int camera = 0;
    QString path;
};

// Reads only the note, never the camera, so it stays usable after the camera has gone.
void onMediaUnprepared(GstRTSPMedia*, gpointer data)
{
    const MediaNote& note = sharedData<MediaNote>(data);
    RtspLog::write(*note.log, note.camera, QStringLiteral("media-close"), {{QStringLiteral("path"), note.path}});
}

// Filter used by stop: it marks every client for removal.
GstRTSPFilterResult removeClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

// Talk-back payload bytes of one recording media, counted on the streaming thread.
struct RtspCamera::TalkCounter
{
    // Written by countProbe on the streaming thread and read on the loop thread by logTalk, hence
    // atomic.
    std::atomic<qint64> bytes{0};
};

namespace {

// The data is an aliasing shared_ptr to the TalkCounter's atomic. Single buffers and whole lists
// are both counted as payload bytes.
GstPadProbeReturn countProbe(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& counter = **static_cast<std::shared_ptr<std::atomic<qint64>>*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        counter += qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
    else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        counter += qint64(gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info)));
    return GST_PAD_PROBE_OK;
}

} // namespace

// Only stores references. Nothing listens until start.
RtspCamera::RtspCamera(const SimConfig& config, const SimCamera& camera, RequestLog& log, GMainContext* context,
                       ClosedClients& closed)
    : m_config(config), m_camera(camera), m_log(log), m_context(context), m_closed(closed)
{
}

RtspCamera::~RtspCamera()
{
    stop();
}

// Example: channel 1 gives "/living_comb01.264" and channel 2 gives "/living_comb02.264". The zero
// is literal, so the pattern holds for single-digit channels.
QString RtspCamera::livePath(int channel)
{
    return QStringLiteral("/living_comb0%1.264").arg(channel);
}

bool RtspCamera::start(QString* error)
{
    // Reset so that clients closing after a restart are logged as connection-closed, not shutdown.
    m_stopping = false;
    const QString address = m_config.rtspAddress(m_camera);
    const int port = m_config.rtspPort(m_camera);
    // A Cut camera never creates a GStreamer server, so m_server stays null and stop only stops
    // the responder.
    if (m_camera.rtspFault.kind == RtspFault::Kind::Cut) {
        m_cut = std::make_unique<CutResponder>(m_camera.index, m_log, m_context);
        return m_cut->start(address, port, error);
    }

    m_server.reset(gst_rtsp_server_new());
    gst_rtsp_server_set_address(m_server.get(), address.toUtf8().constData());
    gst_rtsp_server_set_service(m_server.get(), QByteArray::number(port).constData());
    // Clients are served on this loop's thread: no thread pool to stop at exit,
    // and every bookkeeping callback below runs on one thread.
    GObjectRef<GstRTSPThreadPool> threads(gst_rtsp_server_get_thread_pool(m_server.get()));
    // With zero threads the pool spawns none, so client work runs in the thread that dispatches
    // the attached source.
    gst_rtsp_thread_pool_set_max_threads(threads.get(), 0);

    QString password = m_camera.digestPassword();
    // Only the server's copy of the password is altered: the client still uses the camera's real
    // one, so authentication fails.
    if (m_camera.rtspFault.kind == RtspFault::Kind::WrongPassword)
        password = RtspFault::wrongPassword(password);
    GObjectRef<GstRTSPAuth> auth(gst_rtsp_auth_new());
    gst_rtsp_auth_set_supported_methods(auth.get(), GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_set_realm(auth.get(), "CamSim");
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
    gst_rtsp_auth_add_digest(auth.get(), m_camera.digestUser().toUtf8().constData(), password.toUtf8().constData(),
                             token);
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(m_server.get(), auth.get());

    GObjectRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(m_server.get()));
    // Channel 1 is always mounted, channel 2 only for a subType containing "gundome", and the
    // talk-back path always as channel 0.
    addMount(mounts.get(), livePath(1), 1);
    if (m_camera.subType.contains(QLatin1String("gundome")))
        addMount(mounts.get(), livePath(2), 2);
    addMount(mounts.get(), QLatin1String(kTalkBackPath), 0);

    m_pool.reset(gst_rtsp_server_get_session_pool(m_server.get()));
    // Both connections pass this as data, which is how stop finds and disconnects them.
    g_signal_connect(m_pool.get(), "session-removed", G_CALLBACK(onSessionRemoved), this);
    g_signal_connect(m_server.get(), "client-connected", G_CALLBACK(onClientConnected), this);

    GError* listenError = nullptr;
    // Listening fails here if the address or port cannot be bound. stop then undoes the mounts and
    // signal connections already made.
    m_source = gst_rtsp_server_create_source(m_server.get(), nullptr, &listenError);
    if (!m_source) {
        *error = QStringLiteral("RTSP on %1:%2: %3")
                     .arg(address)
                     .arg(port)
                     .arg(QString::fromUtf8(listenError ? listenError->message : "cannot listen"));
        g_clear_error(&listenError);
        stop();
        return false;
    }
    // Attaching to m_context rather than the default context decides which thread runs every
    // callback below.
    g_source_attach(m_source, m_context);
    return true;
}

// The Mount record is owned by m_mounts and passed raw as media-configure data. stop disconnects
// that handler before clearing m_mounts, so the pointer is never used after it is freed.
void RtspCamera::addMount(GstRTSPMountPoints* mounts, const QString& path, int channel)
{
    auto mount = std::make_unique<Mount>();
    mount->camera = this;
    mount->path = path;
    mount->channel = channel;
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    if (channel == 0) {
        gst_rtsp_media_factory_set_launch(factory, RtspPipeline::talkBack().toUtf8().constData());
        // Record mode makes clients send media to this path rather than receive it.
        gst_rtsp_media_factory_set_transport_mode(factory, GST_RTSP_TRANSPORT_MODE_RECORD);
        // Each talker records into a pipeline of its own. No jitter buffer delay:
        // what arrived before the TEARDOWN has been counted when the session ends.
        gst_rtsp_media_factory_set_shared(factory, FALSE);
        gst_rtsp_media_factory_set_latency(factory, 0);
    } else {
        const bool garbage = m_camera.rtspFault.kind == RtspFault::Kind::Garbage;
        gst_rtsp_media_factory_set_launch(
            factory, RtspPipeline::live(m_camera.index, channel, m_config.videoFormat(), garbage).toUtf8().constData());
        // Like a camera: every viewer of a channel gets the one encoder's output.
        gst_rtsp_media_factory_set_shared(factory, TRUE);
    }
    // Unicast only: no multicast group is ever joined or sent to.
    gst_rtsp_media_factory_set_protocols(factory,
                                         GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
    gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), mount.get());
    // Not an owning pointer: it is kept only to disconnect the handler in stop.
    mount->factory = factory;
    // The mount points take the factory's reference.
    gst_rtsp_mount_points_add_factory(mounts, path.toUtf8().constData(), factory);
    m_mounts.push_back(std::move(mount));
}

// The order matters: m_stopping first so every close is logged as "shutdown", then the listening
// source so no new client arrives, then clients, sessions, handlers and finally the server. A
// second call returns early because m_server is already reset.
void RtspCamera::stop()
{
    m_stopping = true;
    if (m_cut) {
        m_cut->stop();
        m_cut.reset();
    }
    if (!m_server)
        return;
    if (m_source) {
        g_source_destroy(m_source);
        g_source_unref(m_source);
        m_source = nullptr;
    }
    // Closing a client ends its sessions through onClientClosed.
    gst_rtsp_server_client_filter(m_server.get(), removeClient, nullptr);
    // The keys are copied first because closeSession erases from m_sessions, which would
    // invalidate a running iterator.
    std::vector<GstRTSPSession*> left;
    for (const auto& entry : m_sessions)
        left.push_back(entry.first);
    for (GstRTSPSession* session : left)
        closeSession(session, QStringLiteral("shutdown"));
    // Clients still recorded here get no further callbacks, and their references go to m_closed
    // rather than being dropped here.
    for (auto& entry : m_clients) {
        g_signal_handlers_disconnect_by_data(entry.first, this);
        m_closed.keep(std::move(entry.second.client));
    }
    m_clients.clear();
    for (const auto& mount : m_mounts)
        g_signal_handlers_disconnect_by_data(mount->factory, mount.get());
    if (m_pool)
        g_signal_handlers_disconnect_by_data(m_pool.get(), this);
    g_signal_handlers_disconnect_by_data(m_server.get(), this);
    m_pool.reset();
    m_server.reset();
    m_mounts.clear();
}

// Pool cleanup expires idle sessions through onSessionRemoved, logged as "timeout" since nobody
// set their ending. Each open talk-back session then gets a non-final byte count.
void RtspCamera::tick()
{
    if (m_pool)
        gst_rtsp_session_pool_cleanup(m_pool.get());
    for (const auto& entry : m_sessions) {
        if (entry.second.talk)
            logTalk(entry.second, false);
    }
}

// Unknown sessions are ignored. The ending is set before removal so the close line carries it. If
// there is no pool, or the session is no longer in it, the handler is called directly so the
// record is still forgotten.
void RtspCamera::closeSession(GstRTSPSession* session, const QString& how)
{
    const auto found = m_sessions.find(session);
    if (found == m_sessions.end())
        return;
    found->second.ending = how;
    // Removing it from the pool reaches onSessionRemoved, which logs and forgets it.
    if (!m_pool || !gst_rtsp_session_pool_remove(m_pool.get(), session))
        onSessionRemoved(m_pool.get(), session, this);
}

// The session must have a talk counter. bytes is the running total, and final marks the last line
// for that session.
void RtspCamera::logTalk(const Session& session, bool final)
{
    RtspLog::write(m_log, m_camera.index, QStringLiteral("talkback"),
                   {{QStringLiteral("session"), session.id},
                    {QStringLiteral("peer"), session.peer},
                    {QStringLiteral("bytes"), double(session.talk->bytes.load())},
                    {QStringLiteral("final"), final}});
}

// The peer is captured now, so the disconnect line can still name it after the socket has gone.
// All four handlers use self as data and are disconnected together in onClientClosed or stop.
void RtspCamera::onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    Client entry;
    entry.client = GObjectRef<GstRTSPClient>::borrow(client);
    entry.peer = peerOf(client);
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("connect"),
                   {{QStringLiteral("peer"), entry.peer}});
    self->m_clients[client] = std::move(entry);
    g_signal_connect(client, "closed", G_CALLBACK(onClientClosed), self);
    g_signal_connect(client, "setup-request", G_CALLBACK(onSetupRequest), self);
    g_signal_connect(client, "pre-teardown-request", G_CALLBACK(onPreTeardown), self);
    g_signal_connect(client, "send-message", G_CALLBACK(onSendMessage), self);
}

// An unknown client still gets a disconnect line, with an empty peer.
void RtspCamera::onClientClosed(GstRTSPClient* client, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    const auto found = self->m_clients.find(client);
    const QString peer = found == self->m_clients.end() ? QString() : found->second.peer;
    // A camera forgets the sessions of a control connection that went away,
    // rather than streaming into nowhere until the session times out.
    std::vector<GstRTSPSession*> owned;
    // Collected first because closeSession erases entries from m_sessions.
    for (const auto& entry : self->m_sessions) {
        if (entry.second.client == client)
            owned.push_back(entry.first);
    }
    for (GstRTSPSession* session : owned)
        self->closeSession(session,
                           self->m_stopping ? QStringLiteral("shutdown") : QStringLiteral("connection-closed"));
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("disconnect"), {{QStringLiteral("peer"), peer}});
    g_signal_handlers_disconnect_by_data(client, self);
    if (found != self->m_clients.end()) {
        // Not released here: the library may still run a close of this client
        // later (see ClosedClients).
        self->m_closed.keep(std::move(found->second.client));
        self->m_clients.erase(found);
    }
}

// Only the first SETUP of a session creates a record. Later SETUPs for other streams of the same
// session, and requests without a session, return early.
void RtspCamera::onSetupRequest(GstRTSPClient* client, GstRTSPContext* context, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    if (!context->session || self->m_sessions.count(context->session))
        return; // a further stream of a session already known
    Session session;
    session.session = GObjectRef<GstRTSPSession>::borrow(context->session);
    session.client = client;
    session.id = QString::fromUtf8(gst_rtsp_session_get_sessionid(context->session));
    const auto found = self->m_clients.find(client);
    session.peer = found == self->m_clients.end() ? peerOf(client) : found->second.peer;
    session.path = context->uri ? QString::fromUtf8(context->uri->abspath) : QString();
    // The SETUP address names a stream below the mount ("/living_comb01.264/stream=0").
    bool talk = false;
    for (const auto& mount : self->m_mounts) {
        // The '/' check keeps a path that merely starts with a mount's text from matching.
        // "/living_comb01.264/stream=0" becomes "/living_comb01.264" and is not a talk session.
        if (session.path == mount->path || session.path.startsWith(mount->path + QLatin1Char('/'))) {
            session.path = mount->path;
            talk = mount->channel == 0;
        }
    }
    if (context->trans) {
        const GstRTSPTransport* transport = gst_rtsp_stream_transport_get_transport(context->trans);
        // TCP if the lower transport includes TCP, otherwise udp. Without a stream transport the
        // field stays empty.
        session.transport = transport && (transport->lower_transport & GST_RTSP_LOWER_TRANS_TCP)
                                ? QStringLiteral("tcp")
                                : QStringLiteral("udp");
    }
    if (talk && context->media) {
        auto* counter =
            static_cast<std::shared_ptr<TalkCounter>*>(g_object_get_data(G_OBJECT(context->media), kTalkCounterKey));
        if (counter)
            session.talk = *counter;
    }
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("session-open"),
                   {{QStringLiteral("session"), session.id},
                    {QStringLiteral("peer"), session.peer},
                    {QStringLiteral("path"), session.path},
                    {QStringLiteral("transport"), session.transport}});
    self->m_sessions.emplace(context->session, std::move(session));
}

// Only marks how the session ends. The removal that follows the TEARDOWN is logged by
// onSessionRemoved. Returning OK lets the teardown go ahead.
GstRTSPStatusCode RtspCamera::onPreTeardown(GstRTSPClient*, GstRTSPContext* context, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    const auto found = context->session ? self->m_sessions.find(context->session) : self->m_sessions.end();
    if (found != self->m_sessions.end())
        found->second.ending = QStringLiteral("teardown");
    return GST_RTSP_STS_OK;
}

// Logs one "request" line per response sent, pairing the request's method and path with the
// response status. Other message kinds, and anything that fails to parse, are skipped.
void RtspCamera::onSendMessage(GstRTSPClient* client, GstRTSPContext* context, GstRTSPMessage* message, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    if (!context || !context->request || !message || gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE)
        return;
    GstRTSPMethod method = GST_RTSP_INVALID;
    const gchar* uri = nullptr;
    GstRTSPStatusCode status = GST_RTSP_STS_INVALID;
    if (gst_rtsp_message_parse_request(context->request, &method, &uri, nullptr) != GST_RTSP_OK ||
        gst_rtsp_message_parse_response(message, &status, nullptr, nullptr) != GST_RTSP_OK)
        return;
    const auto found = self->m_clients.find(client);
    RequestLog::Entry extra{
        {QStringLiteral("method"), QString::fromUtf8(gst_rtsp_method_as_text(method))},
        {QStringLiteral("path"), QUrl(QString::fromUtf8(uri)).path()},
        {QStringLiteral("status"), int(status)},
        {QStringLiteral("peer"), found == self->m_clients.end() ? QString() : found->second.peer},
    };
    if (context->session)
        extra.append({QStringLiteral("session"), QString::fromUtf8(gst_rtsp_session_get_sessionid(context->session))});
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("request"), extra);
}

// Reached for pool removals from closeSession, for expiry in tick, and by direct call. Unknown
// sessions are ignored, so each session is logged closed once.
void RtspCamera::onSessionRemoved(GstRTSPSessionPool*, GstRTSPSession* session, gpointer data)
{
    auto* self = static_cast<RtspCamera*>(data);
    const auto found = self->m_sessions.find(session);
    if (found == self->m_sessions.end())
        return;
    // Taken out first: dropping the last reference may tear down a pipeline.
    Session ended = std::move(found->second);
    self->m_sessions.erase(found);
    // A talk session's final byte count is written before its session-close line.
    if (ended.talk)
        self->logTalk(ended, true);
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("session-close"),
                   {{QStringLiteral("session"), ended.id},
                    {QStringLiteral("peer"), ended.peer},
                    {QStringLiteral("path"), ended.path},
                    {QStringLiteral("how"), ended.ending.isEmpty() ? QStringLiteral("timeout") : ended.ending}});
}

// Runs once per media built: once per live channel while it is shared, once per talker. The close
// note belongs to the signal closure and is freed when the closure is.
void RtspCamera::onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data)
{
    const Mount* mount = static_cast<const Mount*>(data);
    const RtspCamera* self = mount->camera;
    // A pipeline is built per live channel however many watch it (shared), and
    // per talker: tests count these lines.
    RtspLog::write(self->m_log, self->m_camera.index, QStringLiteral("media-open"),
                   {{QStringLiteral("path"), mount->path}});
    auto closing = std::make_shared<MediaNote>();
    closing->log = &self->m_log;
    closing->camera = self->m_camera.index;
    closing->path = mount->path;
    g_signal_connect_data(
        media, "unprepared", G_CALLBACK(onMediaUnprepared), new std::shared_ptr<MediaNote>(closing),
        [](gpointer note, GClosure*) { deleteShared<MediaNote>(note); }, GConnectFlags(0));

    GObjectRef<GstElement> element(gst_rtsp_media_get_element(media));
    // Without a bin no probes are added, and a talk-back media gets no counter.
    if (!element || !GST_IS_BIN(element.get()))
        return;
    GstBin* bin = GST_BIN(element.get());

    if (mount->channel == 0) {
        // The counter is held both by the depay0 probe and by the media's data, so the count can
        // be read through the media even if depay0 is missing and nothing is counted.
        auto counter = std::make_shared<TalkCounter>();
        GObjectRef<GstPad> pad(staticPad(bin, "depay0", "src"));
        if (pad) {
            // The probe holds the counter through an aliasing pointer to its atomic.
            gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              countProbe, new std::shared_ptr<std::atomic<qint64>>(counter, &counter->bytes),
                              deleteShared<std::atomic<qint64>>);
        }
        g_object_set_data_full(G_OBJECT(media), kTalkCounterKey, new std::shared_ptr<TalkCounter>(counter),
                               deleteShared<TalkCounter>);
        return;
    }

    const RtspFault& fault = self->m_camera.rtspFault;
    if (fault.kind == RtspFault::Kind::Stall) {
        // One state is shared by both payloader probes, giving one start time and one log line.
        auto state = std::make_shared<StallState>();
        state->afterUs = gint64(fault.seconds) * G_USEC_PER_SEC;
        state->log = &self->m_log;
        state->camera = self->m_camera.index;
        state->path = mount->path;
        for (const char* name : {"pay0", "pay1"}) {
            GObjectRef<GstPad> pad(staticPad(bin, name, "src"));
            if (pad)
                // Payloaders push fragmented frames as buffer lists.
                gst_pad_add_probe(pad.get(),
                                  GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  stallProbe, new std::shared_ptr<StallState>(state), deleteShared<StallState>);
        }
    } else if (fault.kind == RtspFault::Kind::Garbage) {
        GObjectRef<GstPad> pad(staticPad(bin, "enc", "src"));
        if (pad)
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, garbageProbe,
                              new std::shared_ptr<GarbageState>(std::make_shared<GarbageState>()),
                              deleteShared<GarbageState>);
    }
}

// Returns "host:port" of the client's remote end, with an IPv6 host left unbracketed. It returns
// an empty string when there is no connection, no socket or no internet address.
QString RtspCamera::peerOf(GstRTSPClient* client)
{
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    GSocket* socket = connection ? gst_rtsp_connection_get_read_socket(connection) : nullptr;
    GObjectRef<GSocketAddress> address(socket ? g_socket_get_remote_address(socket, nullptr) : nullptr);
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address.get()))
        return QString();
    auto* inet = G_INET_SOCKET_ADDRESS(address.get());
    gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    const QString peer = QStringLiteral("%1:%2").arg(QString::fromUtf8(host)).arg(g_inet_socket_address_get_port(inet));
    g_free(host);
    return peer;
}
