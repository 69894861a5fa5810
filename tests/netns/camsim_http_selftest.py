#!/usr/bin/env python3
"""Checks of camsim's HTTP side, run by camsim-http-selftest.sh.

--mode loopback starts camsim itself (discovery off, HTTP on 127.0.0.1 only)
and drives it with the curl command as a station would: digest login, session
tokens, X-HASH rotation, faults, held requests, switched-off and rebooting
cameras, uploads with upgrade progress, export downloads, 50 requests at once.
--mode netns runs inside the netns harness (station namespace) and only checks
that each camera serves HTTP on its own address and port 80.

Standard library only; never uses station code. Every loop is bounded in count
and time, and every process started here is stopped by its PID.
"""

import argparse
import copy
import gzip
import hashlib
import io
import json
import os
import random
import re
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import urllib.error
import urllib.request

DEFAULT_USER = "(null)"
DEFAULT_PASSWORD = "qkTRwmNXbpEa"
SESSION_BODY = b'{"Ch":1,"Data":{},"Dev":1,"Type":0}'
STATION_HEADERS = ["User-Agent: curl/4.7.2", "Content-Type: application/json; charset=utf-8"]
REBOOT_SECONDS = 2
UPGRADE_SECONDS = 2
OFFLINE_AFTER = 2
OFFLINE_AT = 6

failures = []
checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)
    return condition


class Reply:
    def __init__(self, exit_code, status, headers, body, seconds):
        self.exit_code = exit_code
        self.status = status
        self.headers = headers
        self.body = body
        self.seconds = seconds

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except ValueError:
            return None


def curl(url, *, user=None, password=None, body=None, headers=(), max_time=5, extra=()):
    """One request with the curl command; headers of the last response only."""
    with tempfile.TemporaryDirectory() as scratch:
        head_file = os.path.join(scratch, "head")
        body_file = os.path.join(scratch, "body")
        args = ["curl", "-s", "--max-time", str(max_time), "--connect-timeout", "3", "-D", head_file,
                "-o", body_file, "-w", "%{http_code}", "--noproxy", "*"]
        if user is not None:
            args += ["--digest", "-u", f"{user}:{password}"]
        for header in headers:
            args += ["-H", header]
        if body is not None:
            args += ["--data-binary", "@-"]
        args += list(extra) + [url]
        started = time.monotonic()
        done = subprocess.run(args, input=body, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=max_time + 10)
        seconds = time.monotonic() - started
        status = int(done.stdout.decode() or "0")
        headers_out = {}
        if os.path.exists(head_file):
            blocks = [b for b in open(head_file, "rb").read().split(b"\r\n\r\n") if b.strip()]
            if blocks:
                for line in blocks[-1].split(b"\r\n")[1:]:
                    name, _, value = line.decode("latin-1").partition(":")
                    headers_out[name.strip().upper()] = value.strip()
        data = open(body_file, "rb").read() if os.path.exists(body_file) else b""
        return Reply(done.returncode, status, headers_out, data, seconds)


class Camera:
    """Station-side view of one simulated camera: address and current tokens."""

    def __init__(self, host, port, user, password):
        self.base = f"http://{host}:{port}"
        self.user = user
        self.password = password
        self.tokens = {}

    def post(self, endpoint, body, *, tokens=True, user=None, password=None, max_time=5, keep=True):
        headers = list(STATION_HEADERS)
        if tokens:
            headers += [f"{name}: {value}" for name, value in self.tokens.items() if value]
        reply = curl(f"{self.base}/digest/{endpoint}", user=user or self.user,
                     password=self.password if password is None else password, body=body, headers=headers,
                     max_time=max_time)
        if keep and reply.status == 200:
            for name in ("S-HASH", "C-HASH", "X-HASH"):
                if reply.headers.get(name):
                    self.tokens[name] = reply.headers[name]
        return reply

    def login(self):
        self.tokens = {}
        return self.post("frmUserLogin", SESSION_BODY, tokens=False)


def read_log(path):
    lines = []
    with open(path, "rb") as f:
        for raw in f:
            lines.append(json.loads(raw))
    return lines


def http_lines(path, camera, endpoint):
    return [e for e in read_log(path) if e.get("camera") == camera and e.get("endpoint") == endpoint]


def wait_until(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    for _ in range(int(seconds / step) + 2):
        if predicate():
            return True
        if time.monotonic() >= deadline:
            break
        time.sleep(step)
    return predicate()


def refused(camera):
    reply = curl(f"{camera.base}/digest/frmKeepSessionAlive", max_time=2)
    return reply.exit_code == 7  # couldn't connect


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


def start_camsim(camsim, workdir, args):
    ready = os.path.join(workdir, "ready")
    log = os.path.join(workdir, "camsim.log")
    out = open(os.path.join(workdir, "camsim.out"), "wb")
    process = subprocess.Popen([camsim, "--no-discovery", "--ready-file", ready, "--log", log, "--seconds", "120"]
                               + args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(ready) or process.poll() is not None, 10)
    if not os.path.exists(ready):
        stop(process)
        out.close()
        raise RuntimeError("camsim not ready: " + open(os.path.join(workdir, "camsim.out")).read())
    return process, log


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(5)


# ---------------------------------------------------------------------------


def check_login_and_tokens(cam0, cam1, log):
    wrong = cam0.post("frmUserLogin", SESSION_BODY, tokens=False, password="wrong", keep=False)
    check(wrong.status == 401, f"wrong password: status {wrong.status}, expected 401")
    check("WWW-AUTHENTICATE" in wrong.headers and "Digest" in wrong.headers["WWW-AUTHENTICATE"],
          "wrong password: no fresh Digest challenge")
    entries = http_lines(log, 0, "frmUserLogin")
    check(any(e["digest"] == "wrong" and e["status"] == 401 for e in entries), "log: no digest wrong line")

    reply = cam0.login()
    check(reply.status == 200, f"login camera 0 with default credentials: status {reply.status}")
    data = (reply.json() or {}).get("Data", {})
    check((reply.json() or {}).get("Result") == 0, "login: Result not 0")
    check(data.get("SerialNumber") == "ABCD000000000001", f"login: SerialNumber {data.get('SerialNumber')}")
    for key, value in {"ChanNum": 1, "AlarmInPortNum": 1, "AlarmOutPortNum": 1, "RTSPPort": 554,
                       "RTMPPort": 1935, "DVRType": 0}.items():
        check(data.get(key) == value, f"login: {key} = {data.get(key)}")
    for name in ("S-HASH", "C-HASH", "X-HASH"):
        check(re.fullmatch(r"[0-9A-Fa-f]{32}", reply.headers.get(name, "")) is not None,
              f"login: {name} header {reply.headers.get(name)!r}")
    entries = http_lines(log, 0, "frmUserLogin")
    ok = [e for e in entries if e["status"] == 200]
    check(ok and ok[-1]["body"] == SESSION_BODY.decode(), "log: raw login body not kept exactly")
    check(ok and ok[-1]["headers"].get("User-Agent") == "curl/4.7.2", "log: User-Agent not logged")
    check(ok and ok[-1]["digest"] == "ok" and ok[-1]["tokens"] == "not-required", "log: login digest/tokens")

    # A camera that announces a user accepts only that user.
    check(cam1.post("frmUserLogin", SESSION_BODY, tokens=False, user=DEFAULT_USER,
                    password=DEFAULT_PASSWORD, keep=False).status == 401, "camera 1 accepted default credentials")
    check(cam1.login().status == 200, "camera 1 refused its own user")

    body = b'{"Ch":1,"Data":{},"Dev":1,"Type":0}'
    bare = cam0.post("frmDevicePara", body, tokens=False, keep=False)
    check(bare.status == 403 and bare.body == b"", f"request without tokens: status {bare.status}")
    saved = dict(cam0.tokens)
    cam0.tokens["C-HASH"] = "0" * 32
    check(cam0.post("frmDevicePara", body, keep=False).status == 403, "request with a wrong C-HASH not refused")
    cam0.tokens = saved
    info = cam0.post("frmDevicePara", body)
    check(info.status == 200 and (info.json() or {}).get("Data", {}).get("SoftwareVersion") == "V2.3.1",
          f"device info with tokens: {info.status} {info.body[:80]!r}")
    entries = http_lines(log, 0, "frmDevicePara")
    check([e["tokens"] for e in entries if e["digest"] == "ok"] == ["missing", "wrong", "ok"],
          f"log: token states {[e['tokens'] for e in entries if e['digest'] == 'ok']}")

    alive = cam0.post("frmKeepSessionAlive", SESSION_BODY)
    check(alive.status == 200 and alive.json() == {"Result": 0}, f"keep-alive: {alive.status} {alive.body!r}")
    bad = cam0.post("frmKeepSessionAlive", b'{"Type":0}')
    check(bad.status == 200 and (bad.json() or {}).get("Result") not in (None, 0), "keep-alive with a wrong body")

    # The default-credentials route sends no token at all to these endpoints.
    progress = cam0.post("GetProgress", b'{"Ch":1,"Data":{},"Dev":1,"Type":0}', tokens=False, keep=False)
    check(progress.status == 200, f"GetProgress without tokens: {progress.status}")


def check_endpoints(cam0, log):
    test = cam0.post("frmProductTest", b'{"Ch":1,"Data":{"TestPara":{},"TestType":"FillLight"},"Type":1}')
    check(test.json() == {"Result": 0}, f"FillLight: {test.body!r}")
    sd = cam0.post("frmProductTest", b'{"Ch":1,"Data":{"TestPara":{},"TestType":"SDInfo"},"Type":1}')
    disks = (sd.json() or {}).get("Data", {}).get("HDInfoList")
    check(disks == [{"HDNo": 1, "Capacity": 30436, "FreeSpace": 30012, "Status": 0}], f"SDInfo: {sd.body!r}")
    lte = cam0.post("frmNetLtepara", b'{"Ch":1,"Data":{},"Dev":1,"Type":0}')
    info = (lte.json() or {}).get("Data", {}).get("Info", {})
    check(len(info.get("CCID", "")) == 20 and len(info.get("IMEI", "")) == 15, f"LTE: {lte.body!r}")
    light = cam0.post("frmVideoParaEx", b'{"Ch":1,"Data":{},"Type":0}')
    data = (light.json() or {}).get("Data", {})
    check(data.get("LightType") in ("Ir", "Warm", "Ir_Warm") and data.get("IcrLightMode") in (0, 1, 2),
          f"light mode: {light.body[:120]!r}")
    iot = cam0.post("frmAliIoTCfg", b'{"Ch":1,"Data":{},"Dev":1,"Type":0}')
    check("sn=ABCD000000000001" in (iot.json() or {}).get("Data", {}).get("QRCode", ""), f"IoT: {iot.body!r}")

    # A write is stored and read back; other channels keep the defaults.
    write = cam0.post("frmVideoEffect",
                      b'{"Ch":1,"Data":{"VideoEffect":{"Brightness":77,"Contrast":40,"Hue":50,"Saturation":50}},'
                      b'"Type":1}')
    check(write.json() == {"Result": 0}, f"write video effect: {write.body!r}")
    read = cam0.post("frmVideoEffect", b'{"Ch":1,"Data":{},"Type":0}')
    check((read.json() or {}).get("Data", {}).get("VideoEffect", {}).get("Brightness") == 77,
          f"read back video effect: {read.body!r}")
    other = cam0.post("frmVideoEffect", b'{"Ch":2,"Data":{},"Type":0}')
    check((other.json() or {}).get("Data", {}).get("VideoEffect", {}).get("Brightness") == 50,
          f"channel 2 video effect: {other.body!r}")
    osd = cam0.post("frmSingleLineOSD", b'{"Ch":1,"Data":{},"Type":10}')
    check("OSDLattice" in (osd.json() or {}).get("Data", {}), f"single-line OSD read: {osd.body[:80]!r}")
    ability = cam0.post("frmVideoCompressAbility", b'{"Ch":1,"Data":{"AbilityType":1},"Type":0}')
    check((ability.json() or {}).get("Data", {}).get("FpsRange") == [1, 25], f"sub-stream ability: {ability.body!r}")

    unknown = cam0.post("frmNoSuchThing", b'{"Ch":1,"Data":{},"Type":0}')
    check(unknown.json() == {"Result": 0, "Data": {}}, f"unknown endpoint: {unknown.body!r}")
    check(any(e.get("note") == "unknown-endpoint" for e in http_lines(log, 0, "frmNoSuchThing")),
          "unknown endpoint not logged as unknown")
    check(curl(f"{cam0.base}/digest/frmUserLogin").status == 404, "GET of a command endpoint not 404")
    check(curl(f"{cam0.base}/other", body=b"{}").status == 404, "POST outside /digest/ not 404")

    export = cam0.post("frmExportConfig", b'{"Ch":1,"Data":{"ExportType":0},"Type":1}')
    data = (export.json() or {}).get("Data", {})
    check(data.get("ExportType") == 0 and data.get("FileName"), f"export type 0: {export.body!r}")
    if data.get("FileName"):
        got = curl(f"{cam0.base}/{data['FileName']}")
        try:
            names = tarfile.open(fileobj=io.BytesIO(gzip.decompress(got.body))).getnames()
        except (OSError, tarfile.TarError):
            names = []
        check(got.status == 200 and names, f"export type 0 download: {got.status}, not a tgz")
    export = cam0.post("frmExportConfig", b'{"Ch":1,"Data":{"ExportType":1},"Type":1}')
    name = (export.json() or {}).get("Data", {}).get("FileName")
    if check(name, f"export type 1: {export.body!r}"):
        got = curl(f"{cam0.base}/{name}")
        try:
            names = tarfile.open(fileobj=io.BytesIO(got.body[4:])).getnames()
        except tarfile.TarError:
            names = []
        check(got.status == 200 and names, "export type 1 download: not 4 bytes + tar")


def check_faults(cam0, cam1, cam3, log):
    horn = cam0.post("frmProductTest", b'{"Ch":1,"Data":{"TestPara":{},"TestType":"Horn"},"Type":1}')
    check(horn.status == 200 and horn.json() == {"Result": 7}, f"result fault: {horn.body!r}")
    status = cam0.post("frmPTZControl", b'{"Ch":1,"Data":{"Cmd":1,"IsStop":0,"Speed":5},"Type":1}')
    check(status.status == 500 and status.body == b"", f"status fault: {status.status} {status.body!r}")
    nojson = cam0.post("frmGetFactoryInfo", b'{"Ch":1,"Data":{},"Type":0}')
    check(nojson.status == 200 and nojson.body == b"not json", f"nojson fault: {nojson.body!r}")
    counted = [cam0.post("frmAudioPara", b'{"Ch":1,"Data":{},"Type":0}').status for _ in range(3)]
    check(counted == [503, 503, 200], f"fault limited to 2 hits: {counted}")

    # Held: the request is accepted and never answered until curl gives up;
    # the camera answers other requests meanwhile.
    outcome = {}

    def held_request():
        started = time.monotonic()
        outcome["reply"] = cam1.post("frmKeepSessionAlive", SESSION_BODY, max_time=6, keep=False)
        outcome["seconds"] = time.monotonic() - started

    holder = threading.Thread(target=held_request)
    holder.start()
    time.sleep(1.0)
    check(cam1.post("frmDevicePara", SESSION_BODY).status == 200, "camera 1 stuck behind a held request")
    holder.join(15)
    held = outcome.get("reply")
    check(held is not None and held.exit_code == 28 and outcome["seconds"] >= 5.0,
          f"hold: curl exit {held.exit_code if held else None} after {outcome.get('seconds', 0):.1f} s")
    check(wait_until(lambda: any(e.get("heldMs", 0) >= 5000 for e in http_lines(log, 1, "frmKeepSessionAlive")), 3),
          "hold: no log line with heldMs >= 5000")

    # drop-tokens hits the first login of camera 3 only.
    first = cam3.login()
    check(first.status == 200 and not any(n in first.headers for n in ("S-HASH", "C-HASH", "X-HASH")),
          f"drop-tokens: login reply carried tokens {first.headers}")
    check(cam3.post("frmDevicePara", SESSION_BODY).status == 403, "drop-tokens: tokenless request accepted")
    second = cam3.login()
    check(second.status == 200 and "S-HASH" in second.headers, "second login of camera 3 without tokens")
    data = (second.json() or {}).get("Data", {})
    check("ChanNum" not in data and "RTSPPort" not in data and data.get("RTMPPort") == 1935,
          f"login-omit: {data}")
    sd = cam3.post("frmProductTest", b'{"Ch":1,"Data":{"TestPara":{},"TestType":"SDInfo"},"Type":1}')
    check((sd.json() or {}).get("Data") == {"HDInfoList": []}, f"endpointData override: {sd.body!r}")


def check_rotation(cam2, log):
    login = cam2.login()
    check(login.status == 200, "camera 2 login")
    first = dict(cam2.tokens)
    reply = cam2.post("frmKeepSessionAlive", SESSION_BODY)
    new_x = reply.headers.get("X-HASH")
    check(reply.status == 200 and new_x and new_x != first["X-HASH"], f"rotate: no new X-HASH ({new_x})")
    check("S-HASH" not in reply.headers and "C-HASH" not in reply.headers, "rotate: S-HASH/C-HASH sent again")
    stale = copy.copy(cam2)
    stale.tokens = first
    check(stale.post("frmKeepSessionAlive", SESSION_BODY, keep=False).status == 403, "rotate: old X-HASH accepted")
    check(cam2.post("frmKeepSessionAlive", SESSION_BODY).status == 200, "rotate: new X-HASH refused")
    check(cam2.post("frmKeepSessionAlive", SESSION_BODY).status == 200, "rotate: second new X-HASH refused")


def challenge_of(camera):
    reply = curl(f"{camera.base}/digest/frmUserLogin", body=SESSION_BODY, max_time=5)
    return reply.headers.get("WWW-AUTHENTICATE", "")


def check_standard_client(cam1):
    """A client other than libcurl logs in: Python's own Digest handler, which
    takes only "algorithm=MD5" as RFC 7616 writes it."""
    first, second = challenge_of(cam1), challenge_of(cam1)
    check(re.search(r"algorithm=MD5(,|$)", first) is not None, f"challenge algorithm: {first!r}")
    realms = {m.group(1) for m in (re.search(r'realm="([^"]*)"', c) for c in (first, second)) if m}
    nonces = {m.group(1) for m in (re.search(r'nonce="([^"]*)"', c) for c in (first, second)) if m}
    check(len(realms) == 1, f"one realm for a camera: {realms}")
    check(len(nonces) == 2, "every challenge has a nonce of its own")

    url = f"{cam1.base}/digest/frmUserLogin"
    passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
    passwords.add_password(None, url, cam1.user, cam1.password)
    opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(passwords))
    request = urllib.request.Request(url, data=SESSION_BODY, method="POST",
                                     headers={"Content-Type": "application/json; charset=utf-8"})
    try:
        with opener.open(request, timeout=5) as reply:
            status, body, headers = reply.status, reply.read(), reply.headers
    except (urllib.error.URLError, ValueError, OSError) as error:
        check(False, f"urllib Digest login refused: {error!r}")
        return
    check(status == 200, f"urllib login status {status}")
    check(json.loads(body or b"{}").get("Result") == 0, f"urllib login body {body!r}")
    check(re.fullmatch(r"[0-9A-Fa-f]{32}", headers.get("S-HASH", "")) is not None, "urllib login: no S-HASH")

    # The same answer sent twice (same nonce, same count) is taken once.
    challenge = challenge_of(cam1)
    fields = dict(re.findall(r'(\w+)="?([^",]*)"?', challenge.split(" ", 1)[1]))
    uri = "/digest/frmUserLogin"

    def md5(text):
        return hashlib.md5(text.encode()).hexdigest()

    ha1 = md5(f"{cam1.user}:{fields.get('realm')}:{cam1.password}")
    response = md5(f"{ha1}:{fields.get('nonce')}:00000001:0a4f113b:auth:{md5('POST:' + uri)}")
    answer = (f'Digest username="{cam1.user}", realm="{fields.get("realm")}", nonce="{fields.get("nonce")}", '
              f'uri="{uri}", algorithm=MD5, response="{response}", qop=auth, nc=00000001, cnonce="0a4f113b"')
    sent = [curl(f"{cam1.base}{uri}", body=SESSION_BODY, headers=[f"Authorization: {answer}"]) for _ in range(2)]
    check(sent[0].status == 200, f"hand-made Digest answer: status {sent[0].status}")
    check(sent[1].status == 401 and "stale=true" in sent[1].headers.get("WWW-AUTHENTICATE", ""),
          f"replayed Digest answer: status {sent[1].status}")

    wrong = urllib.request.HTTPPasswordMgrWithDefaultRealm()
    wrong.add_password(None, url, cam1.user, "not-the-password")
    opener = urllib.request.build_opener(urllib.request.HTTPDigestAuthHandler(wrong))
    try:
        opener.open(urllib.request.Request(url, data=SESSION_BODY, method="POST"), timeout=5)
        check(False, "urllib login with a wrong password accepted")
    except urllib.error.HTTPError as error:
        check(error.code == 401, f"urllib wrong password: status {error.code}")


def check_concurrency(cam0):
    results = []
    lock = threading.Lock()

    def one(i):
        reply = cam0.post("frmProductTest",
                          b'{"Ch":1,"Data":{"TestPara":{},"TestType":"SDInfo"},"Type":1}', keep=False, max_time=10)
        with lock:
            results.append(reply.status)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(50)]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join(30)
    check(results.count(200) == 50, f"50 concurrent requests: {sorted(results)}")
    check(time.monotonic() - started < 20, "50 concurrent requests too slow")


def check_upload(cam0, workdir, log):
    firmware = os.path.join(workdir, "fw.update")
    payload = os.urandom(300 * 1024)
    with open(firmware, "wb") as f:
        f.write(payload)
    free = cam0.post("frmSysUpdateFree", b'{"Ch":1,"Data":{},"Dev":1,"Type":1}', tokens=False, keep=False,
                     user=DEFAULT_USER, password=DEFAULT_PASSWORD)
    check(free.status == 200, f"frmSysUpdateFree on the default route: {free.status}")
    param = '{"uploadType":"Update"}'
    reply = curl(f"{cam0.base}/digest/upload", headers=["Content-Type: multipart/form-data"],
                 extra=["-F", f"selfile=@{firmware}", "-F", f"param={param}"], max_time=20)
    check(reply.status == 200 and reply.json() == {"Result": 0}, f"upload: {reply.status} {reply.body!r}")
    entry = [e for e in http_lines(log, 0, "upload") if e["status"] == 200]
    if check(entry, "upload: no log line"):
        upload = entry[-1]["upload"]
        files = upload.get("files", [])
        check(files and files[0]["field"] == "selfile" and files[0]["filename"] == "fw.update"
              and files[0]["size"] == len(payload) and files[0]["md5"] == hashlib.md5(payload).hexdigest(),
              f"upload: logged part {files}")
        check(upload.get("param") == param, f"upload: param {upload.get('param')!r}")
    seen = []
    deadline = time.monotonic() + UPGRADE_SECONDS + 4
    for _ in range(40):
        poll = cam0.post("GetProgress", b'{"Ch":1,"Data":{},"Dev":1,"Type":0}', tokens=False, keep=False,
                         user=DEFAULT_USER, password=DEFAULT_PASSWORD)
        value = (poll.json() or {}).get("Data", {}).get("Progress")
        seen.append(value)
        if value == 100 or time.monotonic() > deadline:
            break
        time.sleep(0.3)
    check(seen and seen[-1] == 100 and seen == sorted(seen) and len(set(seen)) > 2,
          f"progress did not climb to 100: {seen}")
    broken = curl(f"{cam0.base}/digest/upload", headers=["Content-Type: multipart/form-data"],
                  extra=["-F", "param=x"], max_time=5)
    check((broken.json() or {}).get("Result") not in (None, 0), f"upload without a file part: {broken.body!r}")


def check_power(cam0, cam3, cam4, log):
    # Camera 3 switches off OFFLINE_AFTER seconds after its first login (in check_faults).
    check(wait_until(lambda: refused(cam3), OFFLINE_AFTER + 4), "offline-after: camera 3 still answers")
    check(any(e.get("event") == "offline" and e.get("camera") == 3 for e in read_log(log)), "offline event")
    # Camera 4 (lax tokens) switches off OFFLINE_AT seconds after start.
    check(wait_until(lambda: refused(cam4), OFFLINE_AT + 4), "offline-at: camera 4 still answers")

    before = dict(cam0.tokens)
    reboot = cam0.post("frmDeviceReboot", b'{"Ch":1,"Data":{},"Dev":1,"Type":0}')
    check(reboot.status == 200 and reboot.json() == {"Result": 0}, f"reboot: {reboot.body!r}")
    check(wait_until(lambda: refused(cam0), 2), "reboot: camera 0 did not go away")
    check(wait_until(lambda: not refused(cam0), REBOOT_SECONDS + 4), "reboot: camera 0 did not come back")
    cam0.tokens = before
    check(cam0.post("frmKeepSessionAlive", SESSION_BODY, keep=False).status == 403,
          "after reboot the old tokens are still accepted")
    check(cam0.login().status == 200 and cam0.post("frmKeepSessionAlive", SESSION_BODY).status == 200,
          "after reboot a new login does not work")


def check_lax(cam4):
    check(cam4.post("frmDevicePara", SESSION_BODY, tokens=False).status == 200, "lax tokens: tokenless refused")


def run_loopback(camsim):
    workdir = tempfile.mkdtemp(prefix="camsim-http.")
    cameras = [
        {"index": 0, "user": "", "password": ""},
        {"index": 2, "rotateXHash": True},
        {"index": 3, "loginOmit": ["ChanNum", "RTSPPort"], "offlineAfter": OFFLINE_AFTER,
         "endpointData": {"frmProductTest/SDInfo": {"HDInfoList": []}}},
        {"index": 4, "laxTokens": True, "offlineAt": OFFLINE_AT},
    ]
    with open(os.path.join(workdir, "cameras.json"), "w") as f:
        json.dump(cameras, f)
    base = free_base(5)
    args = ["--count", "5", "--http-bind-loopback", str(base), "--cameras", os.path.join(workdir, "cameras.json"),
            "--reboot-seconds", str(REBOOT_SECONDS), "--upgrade-seconds", str(UPGRADE_SECONDS),
            "--fault", "frmProductTest/Horn:result:7@0", "--fault", "frmPTZControl:status:500@0",
            "--fault", "frmGetFactoryInfo:nojson@0", "--fault", "frmAudioPara:status:503#2@0",
            "--fault", "frmKeepSessionAlive:hold:30@1", "--fault", "frmUserLogin:drop-tokens#1@3"]
    process, log = start_camsim(camsim, workdir, args)
    try:
        cam = [Camera("127.0.0.1", base + i, "admin", "admin123") for i in range(5)]
        cam[0].user, cam[0].password = DEFAULT_USER, DEFAULT_PASSWORD
        check(cam[4].login().status == 200, "camera 4 login")
        check_lax(cam[4])  # early: camera 4 switches off OFFLINE_AT seconds after start
        check_login_and_tokens(cam[0], cam[1], log)
        check_endpoints(cam[0], log)
        check_faults(cam[0], cam[1], cam[3], log)
        check_rotation(cam[2], log)
        check_standard_client(cam[1])
        check_concurrency(cam[0])
        check_upload(cam[0], workdir, log)
        check_power(cam[0], cam[3], cam[4], log)
        lines = read_log(log)
        check(all("t" in e and "camera" in e for e in lines), "log: lines without t/camera")
    finally:
        stop(process)
    check(process.returncode == 0, f"camsim exit code {process.returncode}")
    if failures:
        print(f"camsim kept in {workdir}", file=sys.stderr)
    else:
        subprocess.run(["rm", "-rf", "--", workdir], check=False)


def run_netns():
    cams = int(os.environ.get("LS_CAMS", "2"))
    for i in range(cams):
        camera = Camera(f"192.168.77.{10 + i}", 80, "admin", "admin123")
        reply = camera.login()
        check(reply.status == 200, f"camera {i} at 192.168.77.{10 + i}:80: login status {reply.status}")
        check(camera.post("frmKeepSessionAlive", SESSION_BODY).status == 200, f"camera {i}: keep-alive")
    log = os.environ.get("CAMSIM_LOG")
    if log:
        peers = {e.get("peer", "").split(":")[0] for e in read_log(log) if "method" in e}
        check(peers == {os.environ.get("LS_STATION_IP", "192.168.77.1")}, f"netns: requests from {peers}")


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
    print(f"camsim-http-selftest ({options.mode}): {checks - len(failures)}/{checks} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
