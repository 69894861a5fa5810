#!/usr/bin/env python3
"""Re-addressing checks of camsim, run by camsim-readdress-selftest.sh inside the netns harness.

Expects camsim started by that script: four cameras all on 192.168.77.10
(--ip-pool 1) with moved addresses, camera 1 back at its old address after a
reboot, camera 3 keeping its address on modify-IP, per-camera reboot and upgrade
times. Talks to camsim as a station would (UDP discovery, HTTP with the curl
command, a bare RTSP request) and reads its log. Standard library only, never
station code; every loop is bounded in count and time.
"""

import datetime
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import discovery_probe as probe  # noqa: E402

SHARED = "192.168.77.10"
MASK = "255.255.0.0"
GATEWAY = "192.168.77.1"
DEFAULT_USER = "(null)"
DEFAULT_PASSWORD = "qkTRwmNXbpEa"
SESSION_BODY = b'{"Ch":1,"Data":{},"Dev":1,"Type":0}'
SEARCH_SECONDS = 2.0
REBOOT_SECONDS = 4  # --reboot-seconds; camera 1 has 2 of its own
CAMERA1_REBOOT_SECONDS = 2

failures = []
checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)
    return condition


def serial(index):
    return f"ABCD{index + 1:012d}"


def mac(index):
    return f"02:4C:53:00:00:{index + 1:02X}"


# --- the log ---------------------------------------------------------------


def read_log():
    entries = []
    with open(os.environ["CAMSIM_LOG"], "rb") as f:
        for raw in f:
            try:
                entries.append(json.loads(raw))
            except ValueError:
                pass  # a line still being written
    return entries


def events(name, camera=None, kind=None):
    """Event lines; kind None is the HTTP side's (its lines carry no kind)."""
    return [e for e in read_log() if e.get("event") == name and e.get("kind") == kind
            and (camera is None or e.get("camera") == camera)]


def wait_until(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    for _ in range(int(seconds / step) + 2):
        if predicate():
            return True
        if time.monotonic() >= deadline:
            break
        time.sleep(step)
    return predicate()


def stamp(entry):
    return datetime.datetime.fromisoformat(entry["t"])


# --- discovery -------------------------------------------------------------


def drain(rx):
    rx.settimeout(0)
    for _ in range(probe.MAX_DATAGRAMS):
        try:
            rx.recvfrom(65536)
        except (BlockingIOError, socket.timeout):
            break


def search(rx, tx, expect):
    """MAC -> reply of one search; waits for expect cameras (plus a short grace for more)."""
    drain(rx)
    tx.sendto(probe.search_request(), ("255.255.255.255", probe.PORT))
    replies, errors = probe.collect(rx, SEARCH_SECONDS,
                                    lambda r: len({x.mac for x in r if x.type == 4117}) >= expect)
    check(not errors, f"search: unreadable replies {errors[:3]}")
    found = {}
    for reply in replies:
        if reply.type == 4117:
            check(reply.mac.upper() not in found, f"search: {reply.mac} answered twice")
            found[reply.mac.upper()] = reply
    return found


def modify(rx, tx, index, new_ip):
    """The one 4118 reply to re-addressing camera index, or None."""
    drain(rx)
    tx.sendto(probe.modify_request(new_ip, MASK, GATEWAY, mac(index)), ("255.255.255.255", probe.PORT))
    replies, errors = probe.collect(rx, SEARCH_SECONDS, lambda r: any(x.type == 4118 for x in r))
    check(not errors, f"modify camera {index}: unreadable replies {errors[:3]}")
    confirmations = [r for r in replies if r.type == 4118]
    check(len(confirmations) == 1, f"modify camera {index}: {len(confirmations)} replies, expected 1")
    return confirmations[0] if confirmations else None


def interface_addresses():
    return probe.camera_addresses(os.environ["LS_NETNS_CAMERA"], os.environ.get("LS_CAMERA_IFACE", "cam0"))


# --- HTTP and RTSP ---------------------------------------------------------


def curl(url, body=None, extra=(), max_time=5):
    """(curl exit code, HTTP status, parsed JSON body or None); default credentials, no tokens."""
    with tempfile.TemporaryDirectory() as scratch:
        body_file = os.path.join(scratch, "body")
        args = ["curl", "-s", "--max-time", str(max_time), "--connect-timeout", "2", "-o", body_file,
                "-w", "%{http_code}", "--noproxy", "*", "-H", "User-Agent: curl/4.7.2"]
        if body is not None:
            args += ["--digest", "-u", f"{DEFAULT_USER}:{DEFAULT_PASSWORD}", "-H",
                     "Content-Type: application/json; charset=utf-8", "--data-binary", "@-"]
        args += list(extra) + [url]
        done = subprocess.run(args, input=body, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=max_time + 10)
        status = int(done.stdout.decode() or "0")
        try:
            data = json.loads(open(body_file, "rb").read()) if os.path.exists(body_file) else None
        except ValueError:
            data = None
        return done.returncode, status, data


def who_answers(ip):
    """Serial number of the camera whose HTTP listener answers a login at ip:80; None when none does."""
    code, status, data = curl(f"http://{ip}/digest/frmUserLogin", SESSION_BODY)
    if code != 0 or status != 200 or not isinstance(data, dict):
        return None
    return data.get("Data", {}).get("SerialNumber")


def post(ip, endpoint, body=SESSION_BODY):
    return curl(f"http://{ip}/digest/{endpoint}", body)


def rtsp_camera(ip):
    """Index of the camera whose RTSP listener takes a connection at ip:554 (from camsim's log); None if none."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    with s:
        s.settimeout(2)
        try:
            s.connect((ip, 554))
        except OSError:
            return None
        peer = "%s:%d" % s.getsockname()
        s.sendall(f"OPTIONS rtsp://{ip}:554/ RTSP/1.0\r\nCSeq: 1\r\n\r\n".encode())
        try:
            answered = s.recv(4096).startswith(b"RTSP/1.0")
        except OSError:
            answered = False
        check(answered, f"RTSP at {ip}: no answer to OPTIONS")

    def accepted_by():
        return [e["camera"] for e in events("connect", kind="rtsp") if e.get("peer") == peer]

    wait_until(accepted_by, 3)
    cameras = accepted_by()
    return cameras[0] if len(cameras) == 1 else None


# --- the checks ------------------------------------------------------------


def check_shared_address(rx, tx):
    found = search(rx, tx, 4)
    check(sorted(found) == sorted(mac(i) for i in range(4)), f"search: {len(found)} cameras answered, expected 4")
    for m, reply in found.items():
        check(reply.ip == SHARED and reply.source == SHARED,
              f"search: {reply.serial} reports {reply.ip} from {reply.source}, expected {SHARED}")
    check(len({r.serial for r in found.values()}) == len(found), "search: serial numbers not distinct")

    # With one listener per address every connection lands on camera 0.
    answers = [who_answers(SHARED) for _ in range(6)]
    check(answers == [serial(0)] * 6, f"HTTP at {SHARED}: answered by {answers}, expected camera 0 only")
    dormant = sorted(e["camera"] for e in events("dormant"))
    check(dormant == [1, 2, 3], f"HTTP dormant events for cameras {dormant}, expected 1, 2, 3")
    dormant = sorted(e["camera"] for e in events("dormant", kind="rtsp"))
    check(dormant == [1, 2, 3], f"RTSP dormant events for cameras {dormant}, expected 1, 2, 3")
    check(rtsp_camera(SHARED) == 0, f"RTSP at {SHARED}: not camera 0")


def check_move_out(rx, tx):
    reply = modify(rx, tx, 2, "192.168.77.30")
    if reply:
        check(reply.code == 0 and reply.serial == serial(2) and reply.ip == "192.168.77.30",
              f"modify camera 2: code {reply.code}, serial {reply.serial}, ip {reply.ip}")
        check(reply.source == "192.168.77.30", f"modify camera 2: reply from {reply.source}")
    check(who_answers("192.168.77.30") == serial(2), "HTTP at .30: not camera 2 after its move")
    check(who_answers(SHARED) == serial(0), f"HTTP at {SHARED}: not camera 0 after camera 2 left")
    addresses = interface_addresses()
    check({SHARED, "192.168.77.30"} <= addresses, f"after moving camera 2 the interface holds {sorted(addresses)}")
    check(events("awake", camera=2), "no HTTP awake event for camera 2 at its own address")
    check(rtsp_camera("192.168.77.30") == 2, "RTSP at .30: not camera 2")
    check(rtsp_camera(SHARED) == 0, f"RTSP at {SHARED}: not camera 0 after camera 2 left")


def check_modify_keep(rx, tx):
    reply = modify(rx, tx, 3, "192.168.77.40")
    if reply:
        check(reply.code == 0 and reply.ip == "192.168.77.40",
              f"modify-keep camera 3: code {reply.code}, reports {reply.ip}; expected a plain success")
        check(reply.source == SHARED, f"modify-keep camera 3: reply from {reply.source}, expected {SHARED}")
    found = search(rx, tx, 4)
    check(mac(3) in found and found[mac(3)].ip == SHARED,
          f"modify-keep camera 3: reports {found[mac(3)].ip if mac(3) in found else None} after the move")
    check("192.168.77.40" not in interface_addresses(), "modify-keep camera 3: .40 put on the interface")
    lines = [e for e in read_log() if e.get("type") == 4118 and e.get("camera") == 3]
    check(lines and lines[-1].get("kept") is True and lines[-1].get("result") == 0, "log: modify-keep line")


def check_upgrade_time():
    # Camera 2 upgrades in 1 s of its own; the global time is a minute.
    code, status, data = curl("http://192.168.77.30/digest/upload", extra=[
        "-H", "Content-Type: multipart/form-data", "-F", f"selfile=@{os.path.abspath(__file__)}",
        "-F", 'param={"uploadType":"Update"}'], max_time=10)
    check(status == 200 and data == {"Result": 0}, f"upload to camera 2: {code} {status} {data}")
    seen = []

    def done():
        _, _, reply = post("192.168.77.30", "GetProgress")
        seen.append(((reply or {}).get("Data") or {}).get("Progress"))
        return seen[-1] == 100

    check(wait_until(done, 8, step=0.3), f"camera 2: progress {seen[-5:]}, did not reach 100 in its own 1 s")


def reboot(ip, index):
    code, status, data = post(ip, "frmDeviceReboot")
    check(status == 200 and data == {"Result": 0}, f"reboot camera {index} at {ip}: {code} {status} {data}")
    return check(wait_until(lambda: events("discovery-off", camera=index, kind="discovery"), 3),
                 f"camera {index}: no discovery-off event after its reboot")


def check_reboot_silent(rx, tx):
    if not reboot("192.168.77.30", 2):
        return
    found = search(rx, tx, 3)
    check(sorted(found) == sorted(mac(i) for i in (0, 1, 3)),
          f"while camera 2 reboots: answered {sorted(r.serial for r in found.values())}")
    # Its search line must fall inside the reboot, or the test proved nothing.
    check(not events("discovery-on", camera=2, kind="discovery"), "camera 2 rebooted faster than the search")
    code, _, _ = curl("http://192.168.77.30/digest/frmUserLogin", SESSION_BODY, max_time=3)
    check(code == 7, f"while camera 2 reboots its HTTP is reachable (curl exit {code})")
    check(wait_until(lambda: events("discovery-on", camera=2, kind="discovery"), REBOOT_SECONDS + 6),
          "camera 2: no discovery-on event after its reboot")
    found = search(rx, tx, 4)
    check(mac(2) in found and found[mac(2)].ip == "192.168.77.30",
          f"after its reboot camera 2: {found[mac(2)].ip if mac(2) in found else 'absent'}")
    check(wait_until(lambda: who_answers("192.168.77.30") == serial(2), 3), "after its reboot camera 2: no HTTP")


def check_reboot_old_address(rx, tx):
    reply = modify(rx, tx, 1, "192.168.77.31")
    check(reply is not None and reply.code == 0, "modify camera 1 to .31")
    check(who_answers("192.168.77.31") == serial(1), "HTTP at .31: not camera 1")
    if not reboot("192.168.77.31", 1):
        return
    found = search(rx, tx, 3)
    check(mac(1) not in found, "camera 1 answered discovery while rebooting")
    check(wait_until(lambda: events("discovery-on", camera=1, kind="discovery"), CAMERA1_REBOOT_SECONDS + 6),
          "camera 1: no discovery-on event after its reboot")
    reverted = events("address-reverted", camera=1, kind="discovery")
    check(reverted and reverted[-1].get("detail") == f"192.168.77.31 -> {SHARED}", f"log: address-reverted {reverted}")
    found = search(rx, tx, 4)
    check(mac(1) in found and found[mac(1)].ip == SHARED and found[mac(1)].source == SHARED,
          f"after its reboot camera 1: {found[mac(1)].ip if mac(1) in found else 'absent'}, expected {SHARED}")
    check("192.168.77.31" not in interface_addresses(), "after camera 1 went back .31 is still on the interface")
    # Back on the shared address, behind camera 0.
    check(who_answers(SHARED) == serial(0), f"HTTP at {SHARED}: not camera 0 after camera 1 came back")
    check(len(events("dormant", camera=1)) == 2, "camera 1 not dormant again after coming back")

    # Per-camera reboot time: camera 1 is down 2 s, camera 2 the global 4 s.
    def downtime(index):
        down = events("reboot", camera=index)
        up = events("online", camera=index)
        if not down or not up:
            return None
        return (stamp(up[-1]) - stamp(down[-1])).total_seconds()

    one, two = downtime(1), downtime(2)
    # The log's times have milliseconds; a reboot never ends early.
    check(one is not None and two is not None and one >= CAMERA1_REBOOT_SECONDS - 0.002
          and two >= REBOOT_SECONDS - 0.002 and one < two, f"reboot times: camera 1 {one} s, camera 2 {two} s")


def check_holder_leaves(rx, tx):
    awake = len(events("awake", camera=1))
    reply = modify(rx, tx, 0, "192.168.77.50")
    check(reply is not None and reply.code == 0, "modify camera 0 to .50")
    # Cameras 1 and 3 wait at the shared address: the lower index takes over.
    check(who_answers(SHARED) == serial(1), f"HTTP at {SHARED}: not camera 1 after camera 0 left")
    check(who_answers("192.168.77.50") == serial(0), "HTTP at .50: not camera 0")
    check(len(events("awake", camera=1)) == awake + 1, "no HTTP awake event for camera 1 taking over")
    check(not events("awake", camera=3), "camera 3 woke up behind camera 1")
    check(rtsp_camera(SHARED) == 1, f"RTSP at {SHARED}: not camera 1 after camera 0 left")


def check_move_onto_listener(rx, tx):
    # Camera 2 listens on .30; camera 0 goes there too and waits.
    reply = modify(rx, tx, 0, "192.168.77.30")
    check(reply is not None and reply.code == 0, "modify camera 0 to .30")
    check(who_answers("192.168.77.30") == serial(2), "HTTP at .30: camera 2 lost its listener")
    check(rtsp_camera("192.168.77.30") == 2, "RTSP at .30: camera 2 lost its listener")
    dormant = events("dormant", camera=0)
    check(dormant and dormant[-1].get("detail", "").startswith("192.168.77.30:80"), f"camera 0 dormant: {dormant}")
    found = search(rx, tx, 4)
    where = {m: r.ip for m, r in found.items()}
    expected = {mac(0): "192.168.77.30", mac(1): SHARED, mac(2): "192.168.77.30", mac(3): SHARED}
    check(where == expected, f"final addresses {where}, expected {expected}")
    addresses = interface_addresses()
    check(addresses == {"192.168.77.2", SHARED, "192.168.77.30"}, f"final interface addresses {sorted(addresses)}")


def main():
    rx, tx = probe.open_sockets(os.environ.get("LS_STATION_IP", "192.168.77.1"), 4 * 1024 * 1024)
    with rx, tx:
        check_shared_address(rx, tx)
        check_move_out(rx, tx)
        check_modify_keep(rx, tx)
        check_upgrade_time()
        check_reboot_silent(rx, tx)
        check_reboot_old_address(rx, tx)
        check_holder_leaves(rx, tx)
        check_move_onto_listener(rx, tx)
    print(f"camsim-readdress-selftest: {checks - len(failures)}/{checks} checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
