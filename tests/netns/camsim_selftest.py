#!/usr/bin/env python3
"""Feature checks of camsim, run by camsim-selftest.sh inside the netns harness.

Expects camsim started with the options and camera file written by
camsim-selftest.sh (six cameras, overrides, one faulty, one silent). Standard
library only; talks to camsim exactly as a station would, and never uses
station code.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import discovery_probe as probe  # noqa: E402

PACKED_DATE = (2024 << 16) | (1 << 8) | 10
SEARCH_SECONDS = 2.0

failures = []
checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        failures.append(message)
    return condition


def parse_all(rx, seconds, want):
    """Full XML of every reply until want(replies) holds or time is up."""
    import xml.etree.ElementTree as ET

    replies = []
    deadline = time.monotonic() + seconds
    for _ in range(probe.MAX_DATAGRAMS):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        rx.settimeout(left)
        try:
            data, source = rx.recvfrom(65536)
        except socket.timeout:
            break
        root = ET.fromstring(data[8:].decode("utf-8"))
        if root.find("Result") is None:
            continue
        replies.append((source[0], root))
        if want(replies):
            break
    return replies


def by_serial(replies):
    return {root.findtext("PARAMETERS/SerialNo"): (source, root) for source, root in replies}


def send(tx, datagram):
    tx.sendto(datagram, ("255.255.255.255", probe.PORT))


def camera_addresses():
    return probe.camera_addresses(os.environ["LS_NETNS_CAMERA"], os.environ.get("LS_CAMERA_IFACE", "cam0"))


def check_search(rx, tx):
    send(tx, probe.search_request())
    got = by_serial(parse_all(rx, SEARCH_SECONDS, lambda r: len(r) >= 5))
    time.sleep(0.3)
    check(len(got) == 5, f"search: {len(got)} cameras answered, expected 5 (camera 5 is silent)")
    expected = ["ABCD000000000001", "XYZW000000000042", "ABCD000000000003", "ABCD000000000004", "ABCD000000000005"]
    for index, serial in enumerate(expected):
        if not check(serial in got, f"camera {index} ({serial}) did not answer"):
            continue
        source, root = got[serial]
        p = root.find("PARAMETERS")
        check(root.get("VERSION") == "1" and root.find("HEADER").get("TYPE") == "4117", f"{serial}: header")
        check(root.find("Result").get("CODE") == "0", f"{serial}: result code")
        block = p.find("Eth0") if p.find("Eth0") is not None else p.find("WIFI")
        check(source == block.findtext("LocalIp"), f"{serial}: sent from {source}, reports {block.findtext('LocalIp')}")
        if index != 1:
            check(p.findtext("DeviceType") == "IPC" and p.findtext("SubType") == "normal", f"{serial}: type")
            check(p.findtext("User") == "admin" and p.findtext("Password") == "admin123", f"{serial}: credentials")
            check(p.findtext("DeviceName") == f"Camera-{index}", f"{serial}: name {p.findtext('DeviceName')}")
            check(p.findtext("HttpPort") == "80", f"{serial}: http port")
        version = p.find("Version")
        brel = p.find("BrelVersion")
        if index == 0:
            check(brel is not None and brel.get("swVersion") == "V2.3.1" and brel.get("hwVersion") == "H1",
                  "camera 0: BrelVersion")
            check(version is not None and version.get("Date") == str(PACKED_DATE) and version.get("Version") is None,
                  "camera 0: Version Date")
        elif index == 1:
            check(p.findtext("DeviceType") == "NVR" and p.findtext("SubType") == "gundome", "camera 1: type")
            check(p.findtext("User") == "" and p.findtext("Password") == "", "camera 1: empty credentials")
            check(version is not None and version.get("MainVersion") == "3" and version.get("SubVersion") == "2"
                  and version.get("DateTime") == "2024-01-10", "camera 1: text version")
            check(p.find("Eth0") is None and p.find("WIFI") is not None, "camera 1: WIFI block only")
            check(p.findtext("WIFI/GateWay") == "192.168.77.1\n", f"camera 1: gateway {p.findtext('WIFI/GateWay')!r}")
        elif index == 2:
            check(version is not None and version.get("Version") == str((4 << 16) | 2)
                  and version.get("Date") == str(PACKED_DATE), "camera 2: numeric version")
        elif index == 3:
            check(version is not None and version.get("Version") == str((3 << 16) | 2), "camera 3: old firmware")
        elif index == 4:
            check(brel is not None and version is None, "camera 4: BrelVersion without Version")
            check(p.find("Eth0") is not None and p.find("WIFI") is not None, "camera 4: both blocks")
            check(p.findtext("Eth0/MacAddress") == "02:4C:53:AA:BB:CC" and p.findtext("Eth0/LocalIp") == "192.168.79.4",
                  "camera 4: mac/ip override")
        if index != 1:
            check(p.find("Eth0/GateWay") is None or p.findtext("Eth0/GateWay") == "192.168.77.1",
                  f"{serial}: gateway")
    return got


def check_second_adapter(rx):
    ip2 = os.environ.get("LS_STATION_IP2")
    if not ip2:
        return
    tx2 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    with tx2:
        tx2.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        tx2.bind((ip2, 0))
        send(tx2, probe.search_request())
        got = parse_all(rx, SEARCH_SECONDS, lambda r: len(r) >= 5)
    check(len(got) == 5, f"second adapter: {len(got)} replies")
    # The camera addresses live on the first link only; here the kernel picks the link's own.
    check(all(source == "10.77.0.2" for source, _ in got), "second adapter: replies not from 10.77.0.2")


def check_modify(rx, tx, found):
    # Fault injection: camera 2 answers with CODE 5 and keeps its address.
    mac2 = found["ABCD000000000003"][1].findtext("PARAMETERS/Eth0/MacAddress")
    send(tx, probe.modify_request("192.168.80.12", "255.255.255.0", "192.168.80.1", mac2))
    got = parse_all(rx, SEARCH_SECONDS, lambda r: len(r) >= 1)
    check(len(got) == 1, f"faulty modify: {len(got)} replies")
    if got:
        root = got[0][1]
        check(root.find("HEADER").get("TYPE") == "4118" and root.find("Result").get("CODE") == "5",
              "faulty modify: expected TYPE 4118 CODE 5")
        check(root.findtext("PARAMETERS/Eth0/LocalIp") == "192.168.77.12", "faulty modify: address changed")
    check("192.168.77.12" in camera_addresses(), "faulty modify: address moved anyway")

    # Camera 0, MAC given in lower case on purpose.
    mac0 = found["ABCD000000000001"][1].findtext("PARAMETERS/Eth0/MacAddress").lower()
    send(tx, probe.modify_request("192.168.80.10", "255.255.255.0", "192.168.80.1", mac0))
    got = parse_all(rx, SEARCH_SECONDS, lambda r: len(r) >= 1)
    check(len(got) == 1, f"modify: {len(got)} replies")
    if got:
        source, root = got[0]
        p = root.find("PARAMETERS")
        check(root.find("HEADER").get("TYPE") == "4118" and root.find("Result").get("CODE") == "0", "modify: header")
        check(p.findtext("SerialNo") == "ABCD000000000001", "modify: wrong camera answered")
        check((p.findtext("Eth0/LocalIp"), p.findtext("Eth0/NetMask"), p.findtext("Eth0/GateWay"))
              == ("192.168.80.10", "255.255.255.0", "192.168.80.1"), "modify: new values not reported")
        check(source == "192.168.80.10", f"modify: reply sent from {source}")
    addresses = camera_addresses()
    check("192.168.80.10" in addresses and "192.168.77.10" not in addresses,
          f"modify: camera interface holds {sorted(addresses)}")

    # Nobody has this MAC: silence.
    send(tx, probe.modify_request("192.168.80.99", "255.255.255.0", "192.168.80.1", "02:4c:53:ff:ff:ff"))
    check(not parse_all(rx, 0.5, lambda r: True), "modify of an unknown MAC was answered")


def check_refusals(tx):
    send(tx, b"hello")
    send(tx, b"\x00\x00\x01\xca" + b"\x05\x00\x00\x00" + b"<a/>")
    reply = probe.frame('<MESSAGE VERSION="1"><HEADER TYPE="4117"/><Result CODE="0"/><PARAMETERS/></MESSAGE>')
    send(tx, reply)
    send(tx, probe.frame('<MESSAGE VERSION="1"><HEADER TYPE="4119"/></MESSAGE>'))
    send(tx, probe.frame('<MESSAGE VERSION="1"><HEADER TYPE="4117"/>'))
    time.sleep(0.3)


def check_log(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    entries = []
    for line in lines:
        try:
            entries.append(json.loads(line))
        except ValueError:
            check(False, f"log: not JSON: {line[:80]}")
    check(all(line.startswith('{"t":"') for line in lines), "log: lines do not start with t")
    for entry in entries:
        check({"t", "from", "ifindex", "len", "type", "accepted"} <= entry.keys(), f"log: keys {sorted(entry)}")
    searches = [e for e in entries if e.get("type") == 4117 and e["accepted"]]
    check(len(searches) >= 1 and all(e.get("canonical") is True for e in searches), "log: searches not canonical")
    check(searches and searches[0]["answers"] == 5, "log: first search answers")
    modifies = [e for e in entries if e.get("type") == 4118 and e["accepted"]]
    check(len(modifies) == 3, f"log: {len(modifies)} modify lines")
    if len(modifies) == 3:
        check(modifies[0].get("result") == 5 and modifies[0].get("camera") == 2, "log: faulty modify line")
        check(modifies[1].get("localIp") == "192.168.80.10" and modifies[1].get("netMask") == "255.255.255.0"
              and modifies[1].get("gateWay") == "192.168.80.1" and modifies[1].get("mac") == "02:4c:53:00:00:01"
              and modifies[1].get("result") == 0 and modifies[1].get("answers") == 1, "log: modify line")
        check(modifies[2].get("answers") == 0 and "camera" not in modifies[2], "log: unknown MAC line")
    reasons = {e.get("reason") for e in entries if not e["accepted"]}
    for reason in ("short", "bad-length", "reply", "bad-type", "bad-xml"):
        check(reason in reasons, f"log: no refusal with reason {reason} (got {sorted(r for r in reasons if r)})")


def check_termination():
    pids = subprocess.run(["ip", "netns", "pids", os.environ["LS_NETNS_CAMERA"]], capture_output=True, text=True,
                          timeout=5, check=True).stdout.split()
    if not check(len(pids) == 1, f"expected one process in the camera namespace, found {pids}"):
        return
    os.kill(int(pids[0]), signal.SIGTERM)
    for _ in range(30):
        if not os.path.exists(f"/proc/{pids[0]}"):
            break
        time.sleep(0.1)
    check(not os.path.exists(f"/proc/{pids[0]}"), "camsim still running 3 s after TERM")
    check(camera_addresses() == {"192.168.77.2"}, f"after TERM the interface holds {sorted(camera_addresses())}")


def check_unicast(station_ip):
    only_broadcast = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    only_unicast = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    with only_broadcast, only_unicast, tx:
        for s in (only_broadcast, only_unicast):
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        only_broadcast.bind(("255.255.255.255", probe.PORT))
        only_unicast.bind((station_ip, probe.PORT))
        tx.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        tx.bind((station_ip, 0))
        send(tx, probe.search_request())
        unicast = parse_all(only_unicast, SEARCH_SECONDS, lambda r: len(r) >= 3)
        broadcast = parse_all(only_broadcast, 0.3, lambda r: False)
    check(len(unicast) == 3, f"unicast: {len(unicast)} replies to the station address, expected 3")
    check(not broadcast, f"unicast: {len(broadcast)} replies were broadcast")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("features", "unicast"), required=True)
    args = parser.parse_args()
    station_ip = os.environ["LS_STATION_IP"]
    if args.mode == "unicast":
        check_unicast(station_ip)
    else:
        rx, tx = probe.open_sockets(station_ip, 4 * 1024 * 1024)
        with rx, tx:
            found = check_search(rx, tx)
            check_second_adapter(rx)
            if len(found) == 5:
                check_modify(rx, tx, found)
            check_refusals(tx)
        check_log(os.environ["CAMSIM_LOG"])
        check_termination()
    for failure in failures:
        print(f"selftest: FAIL: {failure}", file=sys.stderr)
    print(f"selftest ({args.mode}): {checks} checks, {'FAILED' if failures else 'ok'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
