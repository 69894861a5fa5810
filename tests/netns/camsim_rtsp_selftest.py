#!/usr/bin/env python3
"""Checks of camsim's RTSP side with FFmpeg's command-line tools, run by
camsim-rtsp-selftest.sh. Never uses station code.

--mode loopback starts camsim itself with RTSP on 127.0.0.1: the ports the HTTP
side reports, a stream through the address it hands out, and a clean exit on
SIGTERM while sessions are open.
--mode netns runs inside the netns harness (station namespace) against the
cameras' own addresses and port 554; the camera layout is CAMERAS below, made
by the shell script's camsim options.

Standard library only. Every wait is bounded in count and time, and every
process started here is stopped by its PID.
"""

import argparse
import json
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

DEFAULT_USER = "(null)"
DEFAULT_PASSWORD = "qkTRwmNXbpEa"
SESSION_BODY = b'{"Ch":1,"Data":{},"Dev":1,"Type":0}'
TALK_PATH = "/audioback/ch_00/type_g711u"
NETNS_VIDEO = (480, 270)  # --rtsp-video 480x270@15 in the shell script
LOOPBACK_VIDEO = (320, 180)

failures = []
checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)
    return condition


def quote(text):
    """Percent-encodes a user or password for an rtsp:// address, as the station does."""
    return "".join(c if c.isalnum() or c in "-._~" else "%%%02X" % ord(c) for c in text)


def url(host, port, path, user=None, password=None):
    credentials = f"{quote(user)}:{quote(password)}@" if user is not None else ""
    return f"rtsp://{credentials}{host}:{port}{path}"


def read_log(path):
    entries = []
    with open(path, "rb") as f:
        for raw in f:
            if raw.strip():
                entries.append(json.loads(raw))
    return entries


def rtsp_lines(path, camera=None, event=None):
    return [e for e in read_log(path) if e.get("kind") == "rtsp" and (camera is None or e.get("camera") == camera)
            and (event is None or e.get("event") == event)]


def wait_until(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    for _ in range(int(seconds / step) + 2):
        if predicate():
            return True
        if time.monotonic() >= deadline:
            break
        time.sleep(step)
    return predicate()


def stop(process, grace=3):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            # FFmpeg blocked on a stalled TCP read does not always act on TERM.
            process.kill()
            process.wait(5)


def decoded_frames(address, size, frames=10, seconds=20):
    """Decodes up to frames video frames as 8-bit grey; returns how many whole frames came out."""
    args = ["ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", address, "-an",
            "-frames:v", str(frames), "-f", "rawvideo", "-pix_fmt", "gray", "-"]
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        out, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        stop(process)
        out, err = process.communicate()
    return len(out) // (size[0] * size[1]), err.decode(errors="replace")


def probe(address, seconds=15):
    """ffprobe's view of the streams, or None when the server refuses."""
    args = ["ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
            "stream=codec_name,codec_type,width,height,sample_rate", "-of", "json", address]
    try:
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=seconds,
                              stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    if done.returncode != 0:
        return None, done.stderr.decode(errors="replace")
    return json.loads(done.stdout or b"{}").get("streams", []), ""


def talk(address, seconds, timeout=30):
    args = ["ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
            "-t", str(seconds), "-ac", "1", "-c:a", "pcm_mulaw", "-f", "rtsp", "-rtsp_transport", "tcp", address]
    try:
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                              stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return 124, "timeout"
    return done.returncode, done.stderr.decode(errors="replace")


def refused(host, port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(3)
        try:
            s.connect((host, port))
        except ConnectionRefusedError:
            return True
        except OSError:
            return False
    return False


def sessions_left(log, camera=None):
    """Sessions opened and never closed, per the log."""
    opened = {}
    for e in rtsp_lines(log, camera):
        key = (e["camera"], e.get("session"))
        if e["event"] == "session-open":
            opened[key] = e
        elif e["event"] == "session-close":
            opened.pop(key, None)
    return list(opened.values())


class Progress:
    """Runs FFmpeg on a stream and records (time, frames decoded) as it reports them."""

    def __init__(self, address):
        self.samples = []
        self.process = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i", address, "-an", "-f", "null", "-",
             "-progress", "pipe:1", "-stats_period", "0.5"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.started = time.monotonic()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode(errors="replace").strip()
            if line.startswith("frame="):
                self.samples.append((time.monotonic() - self.started, int(line[6:] or 0)))

    def frames_at(self, t):
        seen = [n for (when, n) in self.samples if when <= t]
        return seen[-1] if seen else 0

    def stop(self):
        stop(self.process)
        self.reader.join(5)


def established(host, port):
    done = subprocess.run(["ss", "-Htn", "state", "established"], stdout=subprocess.PIPE, timeout=10)
    return f"{host}:{port}" in done.stdout.decode()


# --------------------------------------------------------------------------- netns


def host(index):
    return f"192.168.77.{10 + index}"


def run_netns():
    log = os.environ["CAMSIM_LOG"]
    admin = ("admin", "admin123")

    # Camera 4 serves no RTSP: refused, as a closed port. The others listen on 554.
    check(refused(host(4), 554), "no-stream camera 4: connection not refused")
    check(not refused(host(0), 554), "camera 0: port 554 refused")

    # Channel 1 of camera 0 decodes at the configured size; G.711 mu-law beside it.
    streams, err = probe(url(host(0), 554, "/living_comb01.264", *admin))
    video = [s for s in streams or [] if s.get("codec_type") == "video"]
    audio = [s for s in streams or [] if s.get("codec_type") == "audio"]
    check(video and video[0].get("codec_name") == "h264" and (video[0].get("width"), video[0].get("height"))
          == NETNS_VIDEO, f"camera 0 channel 1 video: {streams} {err}")
    check(audio and audio[0].get("codec_name") == "pcm_mulaw" and audio[0].get("sample_rate") == "8000",
          f"camera 0 channel 1 audio: {audio}")
    frames, err = decoded_frames(url(host(0), 554, "/living_comb01.264", *admin), NETNS_VIDEO)
    check(frames == 10, f"camera 0 channel 1: {frames} of 10 frames decoded ({err.strip()[:200]})")

    # A normal model has no channel 2; a "gundome" one has, with the default credentials.
    mark = len(read_log(log))
    streams, err = probe(url(host(0), 554, "/living_comb02.264", *admin))
    check(streams is None, "camera 0 (normal) served channel 2")
    described = [e.get("status") for e in read_log(log)[mark:] if e.get("event") == "request"
                 and e.get("method") == "DESCRIBE" and e.get("path") == "/living_comb02.264"]
    check(described and described[-1] == 404, f"camera 0 channel 2: DESCRIBE statuses {described}")
    for channel in (1, 2):
        frames, err = decoded_frames(url(host(1), 554, f"/living_comb0{channel}.264", DEFAULT_USER,
                                         DEFAULT_PASSWORD), NETNS_VIDEO, frames=5)
        check(frames == 5, f"gundome camera 1 channel {channel}: {frames} of 5 frames ({err.strip()[:200]})")

    # Wrong credentials fail with 401; the wrong-password camera refuses its HTTP password.
    mark = len(read_log(log))
    check(probe(url(host(0), 554, "/living_comb01.264", "admin", "wrong"))[0] is None,
          "camera 0 accepted a wrong password")
    check(probe(url(host(0), 554, "/living_comb01.264"))[0] is None, "camera 0 accepted no credentials")
    check(probe(url(host(3), 554, "/living_comb01.264", *admin))[0] is None,
          "wrong-password camera 3 accepted the HTTP password")
    statuses = [e.get("status") for e in read_log(log)[mark:] if e.get("event") == "request"
                and e.get("method") == "DESCRIBE"]
    check(statuses and set(statuses) == {401}, f"refused DESCRIBEs: statuses {statuses}")
    check(probe(url(host(3), 554, "/living_comb01.264", "admin", "admin123-rtsp"))[0] is not None,
          "wrong-password camera 3 refused its RTSP password")

    # Two viewers of one channel share one pipeline, and both get pictures.
    mark = len(read_log(log))
    results = [None, None]

    def viewer(slot):
        results[slot] = decoded_frames(url(host(0), 554, "/living_comb01.264", *admin), NETNS_VIDEO, frames=30)

    viewers = [threading.Thread(target=viewer, args=(i,)) for i in range(2)]
    for v in viewers:
        v.start()
    for v in viewers:
        v.join(40)
    check(all(r and r[0] == 30 for r in results), f"two viewers of camera 0: frames {[r and r[0] for r in results]}")
    since = read_log(log)[mark:]
    opened = [e for e in since if e.get("event") == "media-open" and e.get("camera") == 0]
    sessions = [e for e in since if e.get("event") == "session-open" and e.get("camera") == 0]
    check(len(sessions) == 2, f"two viewers: {len(sessions)} sessions opened")
    check(len(opened) == 1, f"two viewers: {len(opened)} pipelines built, expected 1 shared")

    # Talk-back: what FFmpeg records arrives as 8000 bytes a second of mu-law.
    mark = len(read_log(log))
    rc, err = talk(url(host(0), 554, TALK_PATH, *admin), 4)
    check(rc == 0, f"talk-back to camera 0: ffmpeg rc {rc} {err.strip()[:200]}")
    wait_until(lambda: any(e.get("final") for e in read_log(log)[mark:] if e.get("event") == "talkback"), 5)
    talks = [e for e in read_log(log)[mark:] if e.get("event") == "talkback" and e.get("camera") == 0]
    final = [e for e in talks if e.get("final")]
    check(len(final) == 1 and abs(final[0]["bytes"] - 32000) <= 3200,
          f"talk-back bytes: {[e['bytes'] for e in final]}, expected about 32000")
    check(any(not e.get("final") and e["bytes"] > 0 for e in talks), "talk-back: no running total while talking")

    # A stalling camera: pictures for 3 s, then nothing while the connection stays up.
    mark = len(read_log(log))
    stalled = Progress(url(host(2), 554, "/living_comb01.264", *admin))
    time.sleep(6.5)
    still_connected = established(host(2), 554)
    time.sleep(3)
    connected_late = established(host(2), 554)
    at_5, at_9 = stalled.frames_at(5.0), stalled.frames_at(9.5)
    before_stop = read_log(log)[mark:]
    stalled.stop()
    check(at_5 >= 15, f"stall camera 2: only {at_5} frames before the stall")
    check(at_9 == at_5, f"stall camera 2: frames went on after the stall ({at_5} at 5 s, {at_9} at 9.5 s)")
    check(still_connected and connected_late, "stall camera 2: TCP connection not kept up")
    check(any(e.get("event") == "stall" and e.get("camera") == 2 for e in before_stop), "stall camera 2: no stall line")
    check(not any(e.get("event") in ("session-close", "disconnect") and e.get("camera") == 2 for e in before_stop),
          "stall camera 2: the session ended while the client still waited")

    # Garbage: packets arrive, nothing decodes.
    packets = subprocess.run(["ffprobe", "-v", "quiet", "-rtsp_transport", "tcp", "-select_streams", "v",
                              "-show_entries", "packet=size", "-of", "csv", "-read_intervals", "%+3",
                              url(host(5), 554, "/living_comb01.264", *admin)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout.decode().split()
    check(len(packets) >= 10, f"garbage camera 5: {len(packets)} video packets")
    frames, _ = decoded_frames(url(host(5), 554, "/living_comb01.264", *admin), NETNS_VIDEO, frames=3, seconds=12)
    check(frames == 0, f"garbage camera 5: {frames} frames decoded")

    # Cut: the connection ends in the middle of a packet, and FFmpeg is not left waiting.
    started = time.monotonic()
    frames, _ = decoded_frames(url(host(6), 554, "/living_comb01.264", *admin), NETNS_VIDEO, frames=3, seconds=20)
    check(frames == 0 and time.monotonic() - started < 15, f"cut camera 6: {frames} frames")
    check(any(e.get("event") == "cut" and e.get("camera") == 6 for e in read_log(log)), "cut camera 6: no cut line")

    # Every session the cameras opened was closed once its client left.
    check(wait_until(lambda: not sessions_left(log), 5), f"sessions left open: {sessions_left(log)}")
    hows = {e.get("how") for e in rtsp_lines(log, event="session-close")}
    check(hows <= {"teardown", "connection-closed", "cut"}, f"session endings: {hows}")
    peers = {e.get("peer", "").split(":")[0] for e in rtsp_lines(log, event="session-open")}
    check(peers == {os.environ.get("LS_STATION_IP", "192.168.77.1")}, f"sessions from {peers}")


# --------------------------------------------------------------------------- loopback


def free_base(count):
    """A base port with count free ports after it on 127.0.0.1."""
    for _ in range(50):
        base = random.randint(20000, 60000 - count)
        sockets = []
        try:
            for port in range(base, base + count):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sockets.append(s)
                s.bind(("127.0.0.1", port))
            return base
        except OSError:
            continue
        finally:
            for s in sockets:
                s.close()
    raise RuntimeError("no free port range on 127.0.0.1")


def http_post(port, endpoint, body, user, password, tokens=None):
    with tempfile.TemporaryDirectory() as scratch:
        head = os.path.join(scratch, "head")
        args = ["curl", "-s", "--max-time", "5", "--noproxy", "*", "--digest", "-u", f"{user}:{password}",
                "-D", head, "--data-binary", "@-", "-H", "Content-Type: application/json"]
        for name, value in (tokens or {}).items():
            args += ["-H", f"{name}: {value}"]
        done = subprocess.run(args + [f"http://127.0.0.1:{port}/digest/{endpoint}"], input=body,
                              stdout=subprocess.PIPE, timeout=15)
        headers = {}
        if os.path.exists(head):
            for line in open(head, "rb").read().decode("latin-1").split("\r\n"):
                name, _, value = line.partition(":")
                headers[name.strip().upper()] = value.strip()
    try:
        reply = json.loads(done.stdout)
    except ValueError:
        reply = None
    return reply, {k: headers[k] for k in ("S-HASH", "C-HASH", "X-HASH") if k in headers}


def check_options(camsim, workdir):
    """Bad RTSP options and overrides stop camsim with exit code 2 before it serves anything."""
    bad_file = os.path.join(workdir, "bad.json")
    with open(bad_file, "w") as f:
        json.dump([{"index": 0, "rtspFault": "sometimes"}], f)
    cases = [["--rtsp-video", "641x360@25"], ["--rtsp-video", "640x360"], ["--rtsp-video", "640x360@0"],
             ["--rtsp-fault", "bogus"], ["--rtsp-fault", "stall:x"], ["--rtsp-fault", "cut:3"],
             ["--rtsp-fault", "garbage@9"], ["--rtsp-bind-loopback", "0"], ["--rtsp-port", "70000"],
             ["--cameras", bad_file]]
    base = free_base(2)
    for extra in cases:
        try:
            rc = subprocess.run([camsim, "--no-discovery", "--count", "2", "--http-bind-loopback", str(base),
                                 "--seconds", "5"] + extra, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, timeout=10).returncode
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 2, f"camsim {' '.join(extra)}: exit code {rc}, expected 2")

    # --no-rtsp: nothing listens where RTSP would be.
    rtsp_base = free_base(1)
    ready = os.path.join(workdir, "ready-none")
    process = subprocess.Popen([camsim, "--no-discovery", "--count", "1", "--http-bind-loopback", str(base),
                                "--rtsp-bind-loopback", str(rtsp_base), "--no-rtsp", "--ready-file", ready,
                                "--seconds", "30"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    try:
        check(wait_until(lambda: os.path.exists(ready), 15) and refused("127.0.0.1", rtsp_base),
              "--no-rtsp: the RTSP port answered")
    finally:
        stop(process)


def run_loopback(camsim):
    http_base = free_base(2)
    rtsp_base = free_base(2)
    with tempfile.TemporaryDirectory() as workdir:
        check_options(camsim, workdir)
        cameras = os.path.join(workdir, "cameras.json")
        with open(cameras, "w") as f:
            json.dump([{"index": 1, "user": ""}], f)
        ready = os.path.join(workdir, "ready")
        log = os.path.join(workdir, "camsim.log")
        out = open(os.path.join(workdir, "camsim.out"), "wb")
        process = subprocess.Popen(
            [camsim, "--no-discovery", "--count", "2", "--http-bind-loopback", str(http_base), "--rtsp-bind-loopback",
             str(rtsp_base), "--rtsp-video", "320x180@10", "--cameras", cameras, "--ready-file", ready, "--log", log,
             "--seconds", "120"], stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            if not wait_until(lambda: os.path.exists(ready) or process.poll() is not None, 15) or \
                    not os.path.exists(ready):
                check(False, "camsim not ready: " + open(os.path.join(workdir, "camsim.out")).read())
                return
            loopback_checks(process, log, http_base, rtsp_base)
        finally:
            stop(process)
            out.close()


def loopback_checks(process, log, http_base, rtsp_base):
    credentials = [("admin", "admin123"), (DEFAULT_USER, DEFAULT_PASSWORD)]
    for i, (user, password) in enumerate(credentials):
        reply, tokens = http_post(http_base + i, "frmUserLogin", SESSION_BODY, user, password)
        data = (reply or {}).get("Data", {})
        check(data.get("RTSPPort") == rtsp_base + i, f"camera {i}: login RTSPPort {data.get('RTSPPort')}, "
                                                     f"expected {rtsp_base + i}")
        live, _ = http_post(http_base + i, "frmGetRtspUrl",
                            b'{"Ch":1,"Data":{"Channel":1,"Ip":"x","StreamType":0},"Dev":1,"Type":0}', user, password,
                            tokens)
        back, _ = http_post(http_base + i, "frmGetRtspUrl",
                            b'{"Ch":1,"Data":{"AudioType":2,"Channel":0,"Ip":"x"},"Dev":1,"Type":1}', user, password,
                            tokens)
        live_url = ((live or {}).get("Data") or {}).get("RtspUrl")
        back_url = ((back or {}).get("Data") or {}).get("RtspUrl")
        check(live_url == f"rtsp://127.0.0.1:{rtsp_base + i}/living_comb01.264", f"camera {i}: live URL {live_url}")
        check(back_url == f"rtsp://127.0.0.1:{rtsp_base + i}{TALK_PATH}", f"camera {i}: talk-back URL {back_url}")
        if live_url:
            address = live_url.replace("rtsp://", f"rtsp://{quote(user)}:{quote(password)}@", 1)
            frames, err = decoded_frames(address, LOOPBACK_VIDEO, frames=5)
            check(frames == 5, f"camera {i}: {frames} of 5 frames through the reported URL ({err.strip()[:200]})")

    # Viewers and a talker still connected when camsim is told to stop.
    viewers = [subprocess.Popen(["ffmpeg", "-nostdin", "-v", "quiet", "-rtsp_transport", transport, "-i",
                                 url("127.0.0.1", rtsp_base, "/living_comb01.264", "admin", "admin123"),
                                 "-f", "null", "-"], stdin=subprocess.DEVNULL)
               for transport in ("tcp", "udp")]
    talker = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "quiet", "-re", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=8000", "-t", "30", "-ac", "1", "-c:a", "pcm_mulaw",
                               "-f", "rtsp", "-rtsp_transport", "tcp",
                               url("127.0.0.1", rtsp_base + 1, TALK_PATH, DEFAULT_USER, DEFAULT_PASSWORD)],
                              stdin=subprocess.DEVNULL)
    try:
        check(wait_until(lambda: len(sessions_left(log)) == 3, 15), f"open sessions before SIGTERM: "
                                                                    f"{len(sessions_left(log))}, expected 3")
        time.sleep(1)
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            rc = process.wait(5)
        except subprocess.TimeoutExpired:
            rc = None
        check(rc == 0, f"camsim after SIGTERM with sessions open: rc {rc}")
        check(time.monotonic() - started < 5, "camsim took too long to stop")
        left = sessions_left(log)
        check(not left, f"sessions not closed at exit: {left}")
        closes = rtsp_lines(log, event="session-close")
        check(closes and all(e.get("how") == "shutdown" for e in closes[-3:]),
              f"endings at exit: {[e.get('how') for e in closes]}")
        finals = [e for e in rtsp_lines(log, 1, "talkback") if e.get("final")]
        check(finals and finals[-1]["bytes"] > 0, "talk-back total not logged at exit")
    finally:
        for client in viewers + [talker]:
            stop(client)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["loopback", "netns"], required=True)
    options = parser.parse_args()
    if options.mode == "loopback":
        camsim = os.environ.get("CAMSIM")
        if not camsim:
            print("CAMSIM not set", file=sys.stderr)
            return 2
        run_loopback(camsim)
    else:
        run_netns()
    print(f"camsim-rtsp-selftest ({options.mode}): {checks - len(failures)}/{checks} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
