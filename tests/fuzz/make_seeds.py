#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_discovery_reply: discovery datagrams as
cameras send them, the station's own requests (which come back on the
discovery port), and the broken framing and XML the reader must survive.

Usage: make_seeds.py [OUT_DIR]   (default: corpus/discovery_reply next to this file)

The output is deterministic; rerunning it rewrites the same files. Inputs the
fuzzer adds later (named by their SHA-1) are left alone.
"""

import os
import struct
import sys

MAGIC = b"\x00\x00\x01\xca"


def frame(xml: bytes, declared=None, magic=MAGIC) -> bytes:
    length = len(xml) if declared is None else declared
    return magic + struct.pack("<i", length) + xml


def packed(high: int, mid: int, low: int) -> int:
    """Upper 16 bits, bits 8-15, bits 0-7: how cameras pack dates and versions."""
    return (high << 16) | (mid << 8) | low


NUMERIC_V4 = b'<Version Version="%d" Date="%d"/>' % ((4 << 16) | 2, packed(2024, 1, 10))
NUMERIC_V3 = b'<Version Version="%d" Date="%d"/>' % ((3 << 16) | 9, packed(2021, 6, 1))
TEXT_FORM = b'<Version MainVersion="3" SubVersion="1" DateTime="2024-01-10"/>'
BREL_WITH_DATE = (b'<BrelVersion swVersion="B1.7.3" hwVersion="H2"/>\n  <Version Date="%d"/>'
                  % packed(2023, 11, 30))
BREL_DATE_ZERO = (b'<BrelVersion swVersion="B1.7.3" hwVersion="H2"/>\n  <Version Date="0" Version="%d"/>'
                  % packed(2022, 2, 28))
BREL_ONLY = b'<BrelVersion swVersion="B1.7.3" hwVersion="H2"/>'


def net_block(name: bytes, index: int = 17, gateway: bytes = b"192.168.77.1") -> bytes:
    return (b"  <%s>\n"
            b"   <MacAddress>02:4c:53:00:00:%02x</MacAddress>\n"
            b"   <LocalIp>192.168.77.%d</LocalIp>\n"
            b"   <NetMask>255.255.0.0</NetMask>\n"
            b"   <GateWay>%s</GateWay>\n"
            b"   <Dns1>192.168.77.1</Dns1>\n"
            b"   <Dns2>0.0.0.0</Dns2>\n"
            b"  </%s>\n") % (name, index, 10 + index, gateway, name)


def reply(msg_type: bytes = b"4117", code: bytes = b"0", serial: bytes = b"LSIM00000A1B",
          device_type: bytes = b"IPC", version: bytes = NUMERIC_V4, network: bytes = None,
          http_port: bytes = b"80", root: bytes = b"MESSAGE", extra: bytes = b"") -> bytes:
    """A camera's reply, laid out as firmware writes it (one-space indent)."""
    if network is None:
        network = net_block(b"Eth0")
    return (b'<%s VERSION="1">\n'
            b' <HEADER TYPE="%s"/>\n'
            b' <Result CODE="%s"/>\n'
            b" <PARAMETERS>\n"
            b"  <SerialNo>%s</SerialNo>\n"
            b"  <DeviceType>%s</DeviceType>\n"
            b"  <SubType>normal</SubType>\n"
            b"  <DeviceName>Line camera 17</DeviceName>\n"
            b"  <HttpPort>%s</HttpPort>\n"
            b"  <User>admin</User>\n"
            b"  <Password>admin123</Password>\n"
            b"  %s\n"
            b"%s"
            b"  <RtspPort>554</RtspPort>\n"
            b"%s"
            b" </PARAMETERS>\n"
            b"</%s>\n") % (root, msg_type, code, serial, device_type, http_port, version, network, extra, root)


SEARCH_REQUEST = (b'<MESSAGE VERSION="1">\n'
                  b' <HEADER TYPE="4117"/>\n'
                  b" <DeviceID/>\n"
                  b" <Sensor/>\n"
                  b"</MESSAGE>\n")
MODIFY_REQUEST = (b'<MESSAGE VERSION="1">\n'
                  b' <HEADER TYPE="4118"/>\n'
                  b" <PARAMETERS>\n"
                  b"  <LocalIp>192.168.77.200</LocalIp>\n"
                  b"  <NetMask>255.255.0.0</NetMask>\n"
                  b"  <GateWay>192.168.77.1</GateWay>\n"
                  b"  <MacAddress>02:4c:53:00:00:11</MacAddress>\n"
                  b" </PARAMETERS>\n"
                  b"</MESSAGE>\n")


def seeds():
    valid = reply()
    yield "valid-numeric-eth0-4117", frame(valid)
    yield "valid-numeric-wifi-4117", frame(reply(network=net_block(b"WIFI", 52)))
    yield "valid-numeric-eth0-and-wifi", frame(reply(network=net_block(b"Eth0") + net_block(b"WIFI", 52)))
    yield "valid-numeric-no-network", frame(reply(network=b""))
    yield "valid-text-version-form", frame(reply(version=TEXT_FORM, network=net_block(b"WIFI", 52)))
    yield "valid-brel-with-date", frame(reply(version=BREL_WITH_DATE))
    yield "valid-brel-date-zero", frame(reply(version=BREL_DATE_ZERO))
    yield "valid-brel-only", frame(reply(version=BREL_ONLY))
    yield "valid-no-version", frame(reply(version=b"<!-- no version -->"))
    yield "old-firmware-ipc-v3", frame(reply(version=NUMERIC_V3))
    yield "old-firmware-ipc-traffic-v3", frame(reply(version=NUMERIC_V3, device_type=b"IPC-TRAFFIC"))
    yield "valid-nvr-uppercase-lf-gateway", frame(reply(serial=b"NVRSERIAL99", device_type=b"NVR", http_port=b"x80",
                                                        network=net_block(b"Eth0", 40, b"192.168.77.1\n")))
    yield "modify-reply-4118-ok", frame(reply(msg_type=b"4118"))
    yield "modify-reply-4118-failed", frame(reply(msg_type=b"4118", code=b"1"))
    yield "own-search-request-4117", frame(SEARCH_REQUEST)
    yield "own-modify-request-4118", frame(MODIFY_REQUEST)
    yield "wrong-root", frame(reply(root=b"MSG"))
    yield "wrong-type-4119", frame(reply(msg_type=b"4119"))
    yield "empty-serial", frame(reply(serial=b""))
    yield "other-magic", frame(valid, magic=b"\xde\xad\xbe\xef")
    yield "length-beyond-datagram", frame(valid, declared=len(valid) + 1000)
    yield "length-negative", frame(valid, declared=-1)
    yield "length-zero", frame(valid, declared=0)
    yield "length-cuts-xml", frame(valid, declared=len(valid) // 2)
    yield "truncated-xml", frame(valid[: len(valid) * 2 // 3])
    yield "header-only", MAGIC + struct.pack("<i", 0)
    yield "header-plus-one", MAGIC + struct.pack("<i", 1) + b"<"
    yield "non-utf8-serial", frame(reply(serial=b"LS\xff\xfe\xc0\xafIM\xed\xa0\x80"))
    yield "receive-buffer-zero-tail", frame(valid) + b"\x00" * 200
    yield "nul-inside-declared-length", frame(valid, declared=len(valid) + 64) + b"\x00" * 64
    # The receive loop passes at most 4096 bytes on; a longer datagram arrives cut.
    unpadded = len(frame(reply(extra=b"  <Reserved></Reserved>\n")))
    yield "longer-than-receive-buffer", frame(reply(extra=b"  <Reserved>%s</Reserved>\n" % (b"0" * (4100 - unpadded))))
    yield "doctype-entities-cdata", frame(
        b'<?xml version="1.0" encoding="UTF-8"?>\n'
        b'<!DOCTYPE MESSAGE [<!ENTITY sn "LSIM&#x41;1">]>\n'
        + reply(serial=b"&sn;<![CDATA[B]]>&amp;&#66;").replace(b"  <RtspPort>", b"  <?pi x?><RtspPort>"))


def main() -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "discovery_reply")
    os.makedirs(out, exist_ok=True)
    count = 0
    for name, data in seeds():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
        count += 1
    print(f"{count} seeds written to {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
