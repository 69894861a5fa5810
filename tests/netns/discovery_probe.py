#!/usr/bin/env python3
"""Minimal discovery client for checking camsim on its own, without station code.

Sends one search request (4117) as a limited broadcast from the station address,
collects the replies for a bounded time and checks that the expected number of
distinct serial numbers arrived. With --modify-to it then re-addresses the first
camera (4118) and checks that the camera really moved. Standard library only.
"""

import argparse
import os
import socket
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

PORT = 10000
MAGIC = b"\x00\x00\x01\xca"
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)
MAX_DATAGRAMS = 100000  # hard bound on one collection loop


def frame(xml_text):
    data = xml_text.encode("utf-8")
    return MAGIC + struct.pack("<i", len(data)) + data


def search_request():
    return frame('<MESSAGE VERSION="1">\n <HEADER TYPE="4117"/>\n <DeviceID/>\n <Sensor/>\n</MESSAGE>\n')


def modify_request(ip, mask, gateway, mac):
    return frame(
        '<MESSAGE VERSION="1">\n <HEADER TYPE="4118"/>\n <PARAMETERS>\n'
        f"  <LocalIp>{ip}</LocalIp>\n  <NetMask>{mask}</NetMask>\n"
        f"  <GateWay>{gateway}</GateWay>\n  <MacAddress>{mac}</MacAddress>\n"
        " </PARAMETERS>\n</MESSAGE>\n"
    )


class Reply:
    """The fields of one reply that the probe checks."""

    def __init__(self, data, source):
        if len(data) <= 8 or data[:4] != MAGIC:
            raise ValueError("bad framing")
        (length,) = struct.unpack("<i", data[4:8])
        if length != len(data) - 8:
            raise ValueError(f"length field {length} but {len(data) - 8} bytes of XML")
        root = ET.fromstring(data[8:].decode("utf-8"))
        if root.tag != "MESSAGE":
            raise ValueError("root is not MESSAGE")
        self.source = source
        self.size = len(data)
        self.type = int(root.find("HEADER").get("TYPE"))
        result = root.find("Result")
        self.is_reply = result is not None
        if not self.is_reply:
            return
        self.code = int(result.get("CODE"))
        params = root.find("PARAMETERS")
        for name in ("SerialNo", "DeviceType", "SubType", "DeviceName", "HttpPort", "User", "Password"):
            if params.find(name) is None:
                raise ValueError(f"missing {name}")
        self.serial = params.findtext("SerialNo")
        block = params.find("Eth0")
        if block is None:
            block = params.find("WIFI")
        self.mac = block.findtext("MacAddress") if block is not None else ""
        self.ip = block.findtext("LocalIp") if block is not None else ""
        self.mask = block.findtext("NetMask") if block is not None else ""


def open_sockets(station_ip, rcvbuf):
    rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rx.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        rx.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, rcvbuf)
    except OSError:
        rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    rx.bind(("", PORT))
    tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    tx.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # Bound to the station address, so the broadcast leaves through that adapter
    # even though the namespace has no default route.
    tx.bind((station_ip, 0))
    return rx, tx


def collect(rx, seconds, done):
    """Reads replies until done(replies) holds (plus a short grace for strays) or time is up."""
    replies = []
    errors = []
    deadline = time.monotonic() + seconds
    grace_end = None
    for _ in range(MAX_DATAGRAMS):
        now = time.monotonic()
        end = deadline if grace_end is None else min(deadline, grace_end)
        if now >= end:
            break
        rx.settimeout(end - now)
        try:
            data, source = rx.recvfrom(65536)
        except socket.timeout:
            break
        try:
            reply = Reply(data, source[0])
        except (ValueError, ET.ParseError, AttributeError, TypeError) as error:
            errors.append(f"{source[0]}: {error}")
            continue
        if not reply.is_reply:
            continue  # our own request, looped back
        replies.append(reply)
        if grace_end is None and done(replies):
            grace_end = time.monotonic() + 0.3
    return replies, errors


def check_search(replies, errors, expect, check_source):
    problems = list(errors)
    serials = {}
    for reply in replies:
        if reply.type != 4117 or reply.code != 0:
            problems.append(f"unexpected reply type {reply.type} code {reply.code}")
            continue
        if reply.serial != reply.serial.upper():
            problems.append(f"serial {reply.serial} is not upper case")
        if reply.serial in serials:
            problems.append(f"serial {reply.serial} answered twice to one request")
        serials[reply.serial] = reply
        if check_source and reply.source != reply.ip:
            problems.append(f"{reply.serial}: sent from {reply.source}, reports {reply.ip}")
    if len(serials) != expect:
        problems.append(f"{len(serials)} distinct serials, expected {expect}")
    return serials, problems


def search(rx, tx, expect, seconds, check_source):
    started = time.monotonic()
    tx.sendto(search_request(), ("255.255.255.255", PORT))
    replies, errors = collect(rx, seconds, lambda r: len({x.serial for x in r}) >= expect)
    serials, problems = check_search(replies, errors, expect, check_source)
    sizes = sorted(r.size for r in replies) or [0]
    print(
        f"probe: search: {len(serials)}/{expect} distinct serials, {len(replies)} replies, "
        f"sizes {sizes[0]}..{sizes[-1]} bytes, {time.monotonic() - started:.2f} s"
    )
    return serials, problems


def camera_addresses(namespace, iface):
    output = subprocess.run(
        ["ip", "-n", namespace, "-4", "-o", "addr", "show", "dev", iface],
        check=True, capture_output=True, text=True, timeout=5,
    ).stdout
    return {line.split()[3].split("/")[0] for line in output.splitlines() if " inet " in line}


def modify(rx, tx, serials, new_ip, seconds):
    problems = []
    target = serials[min(serials)]
    old_ip = target.ip
    tx.sendto(modify_request(new_ip, target.mask, "192.168.77.1", target.mac.upper()), ("255.255.255.255", PORT))
    replies, errors = collect(rx, seconds, lambda r: any(x.type == 4118 for x in r))
    problems += errors
    confirmations = [r for r in replies if r.type == 4118]
    if len(confirmations) != 1:
        problems.append(f"{len(confirmations)} modify replies, expected 1")
    for reply in confirmations:
        if reply.serial != target.serial or reply.code != 0 or reply.ip != new_ip:
            problems.append(f"modify reply: serial {reply.serial} code {reply.code} ip {reply.ip}")
        if reply.source != new_ip:
            problems.append(f"modify reply sent from {reply.source}, expected {new_ip}")
    namespace = os.environ.get("LS_NETNS_CAMERA")
    if namespace:
        present = camera_addresses(namespace, os.environ.get("LS_CAMERA_IFACE", "cam0"))
        if new_ip not in present or old_ip in present:
            problems.append(f"camera interface holds {sorted(present)}: expected {new_ip} instead of {old_ip}")
        else:
            print(f"probe: modify: {target.serial} moved {old_ip} -> {new_ip} on the camera interface")
    return target.serial, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--expect", type=int, required=True, help="number of cameras that must answer")
    parser.add_argument("--station-ip", default=os.environ.get("LS_STATION_IP", "192.168.77.1"))
    parser.add_argument("--seconds", type=float, default=2.0, help="how long to wait for replies")
    parser.add_argument("--rcvbuf", type=int, default=4 * 1024 * 1024)
    parser.add_argument("--check-source", action="store_true",
                        help="every reply must come from the address it reports")
    parser.add_argument("--modify-to", metavar="ADDR", help="re-address the first camera to ADDR, then search again")
    args = parser.parse_args()

    rx, tx = open_sockets(args.station_ip, args.rcvbuf)
    with rx, tx:
        serials, problems = search(rx, tx, args.expect, args.seconds, args.check_source)
        if args.modify_to and serials:
            moved, more = modify(rx, tx, serials, args.modify_to, args.seconds)
            problems += more
            after, more = search(rx, tx, args.expect, args.seconds, args.check_source)
            problems += more
            if moved in after and after[moved].ip != args.modify_to:
                problems.append(f"after the move {moved} still reports {after[moved].ip}")
    for problem in problems[:20]:
        print(f"probe: FAIL: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
