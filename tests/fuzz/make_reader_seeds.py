#!/usr/bin/env python3
"""Writes the seed corpora of the reader fuzzers (fuzz_station_settings,
fuzz_label_config, fuzz_language, fuzz_info_replies, fuzz_osd_lattice, fuzz_command_reply,
fuzz_config_export): files as the tool writes
them, replies as the camera simulator and the protocol examples give them, and
a few broken ones.

Usage: make_reader_seeds.py   (writes into corpus/<target> next to this file)

Deterministic; inputs the fuzzer adds later (named by their SHA-1) are kept.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def settings():
    keys = ["IrLightTest", "WarmLightTest", "IRCutNightTest", "IRCutDayTest", "HornTest", "MicTest", "WifiTest",
            "4GTest", "PTZTest", "PrintTest", "RestoreTest"]
    full = "[FullScreen]\nShowPtzMenu=true\n\n[AutoTest]\n" + "".join("%s=%s\n" % (k, "true" if i % 2 else "false")
                                                                      for i, k in enumerate(keys))
    full += "\n[AutoTestOther]\nRestoreConfirm=false\n"
    write("station_settings", "full.ini", full)
    write("station_settings", "hand.ini", "[AutoTest]\nRestoreTest = no\nWifiTest=On\r\n4GTest=YES\nPTZTest=1,2\n")
    write("station_settings", "quoted.ini", '[AutoTest]\nHornTest="true"\nMicTest=@Invalid()\n[General]\nx=1\n')
    write("station_settings", "empty.ini", "")
    write("station_settings", "bom.ini", b"\xef\xbb\xbf[FullScreen]\nShowPtzMenu=off\n")


def label():
    body = ("[Printer]\nUniversalPrint=false\nBrand=Postek\nDPI=300\n[Basic]\nLabelWidth=40\nLabelHeight=20\n"
            "PrintMode=0\nPaperSpacing=2\nPrintNum=1\nPrintDarkness=8\n[OriginCorrect]\nXOffset=0.5\nYOffset=-1\n"
            "[Qrcode]\nShow=true\nSize=6\nUseSN=false\n[SN]\nShow=true\nShowEnglish=false\nFontSize=20\n"
            "[Labels]\n0=0, 10, 10, 120, 120, , 0\n1=1, 150, 20, 200, 30, SN:, 1\n2=4, 150, 60, 200, 30, , 2\n")
    write("label_config", "designer.ini", body)
    write("label_config", "short.ini", "[labels]\n0=1, 2, 3\n1=\"a,b\", x, 5, 6, 7, text\n[QrCode]\nshow=0\n")
    write("label_config", "dpi203.ini", "[Printer]\nDPI=203\nUniversalPrint=1\n[Basic]\nLabelWidth=abc\n")
    write("label_config", "empty.ini", "")


def language():
    for code in ("en-us", "zh-cn"):
        path = os.path.join(TOP, "language", code + ".json")
        if os.path.exists(path):
            with open(path, "rb") as f:
                write("language", code + ".json", f.read())
    write("language", "small.json", json.dumps({"Name": "Small", "Tips": {"LoginTips": "Log in"},
                                                "Public": {"SetSuccess": 1, "": "empty"}}))
    write("language", "array.json", "[1, 2, 3]")
    write("language", "broken.json", '{"Tips": {"LoginTips": "x"')


def replies():
    with open(os.path.join(TOP, "tools", "camsim", "endpoints.json"), encoding="utf-8") as f:
        endpoints = json.load(f)

    def reply(data, result=0):
        return json.dumps({"Result": result, "Data": data}, ensure_ascii=False)

    for name in ("frmNetLtepara", "frmDevicePara", "frmAliIoTCfg", "frmBinocularAdjust", "frmVideoParaEx"):
        entry = endpoints.get(name, {})
        if "data" in entry:
            write("info_replies", name + ".json", reply(entry["data"]))
    write("info_replies", "sd.json", reply({"HDInfoList": [{"HDNo": 1, "Capacity": 30436, "FreeSpace": 30012,
                                                            "Status": 0}, {"HDNo": 2, "Capacity": 1024}]}))
    abilities = endpoints.get("frmVideoCompressAbility", {}).get("variants", {})
    for key, variant in sorted(abilities.items()):
        write("info_replies", "ability-%s.json" % ("main" if key == "0" else "sub"), reply(variant["data"]))
    settings = endpoints.get("frmVideoIPCSetPara", {}).get("variants", {})
    for key, variant in sorted(settings.items()):
        data = dict(abilities.get(key, {}).get("data", {}))
        data.update(variant["data"])
        write("info_replies", "settings-%s.json" % ("main" if key == "0" else "sub"), reply(data))
    write("info_replies", "lte-off.json", reply({"Enable": 0, "Info": {"InsertedStatus": 1, "LinkStatus": 1}}))
    write("info_replies", "lte-nosim.json", reply({"Enable": 1, "Info": {"InsertedStatus": 0, "LinkStatus": 1}}))
    write("info_replies", "lte-noservice.json", reply({"Enable": 1, "Info": {"InsertedStatus": 1, "LinkStatus": 2}}))
    write("info_replies", "refused.json", reply({}, 5))
    write("info_replies", "wifi.json", json.dumps({"Result": 0, "Data": {"Ssid": "line"}, "LsQuality": 80}))
    write("info_replies", "custom-bitrate.json", reply({"VideoBitrate": -1, "Bit": 3000, "Bitrate": [["8Mbps", 1]]}))


def osd():
    import struct

    def seed(name, size, mode, text):
        raw = text.encode("utf-16-le") if mode & 1 else text.encode("utf-8")
        write("osd_lattice", name, struct.pack("<H", (size + 10) % 1011) + bytes([mode]) + raw)

    seed("title-ascii", 32, 0, "Camera 01")
    seed("title-chinese-utf16", 48, 1, "\u524d\u95e8\u6444\u50cf\u673a")
    seed("iot-first", 24, 2, "Gate")
    seed("iot-second", 24, 4, "Yard")
    seed("multiline", 20, 6, "Line one\n\nLine three")
    seed("size-zero", 0, 0, "x")
    seed("size-negative", -10, 6, "x")
    seed("size-1000", 1000, 6, "A\nB")
    seed("emoji-and-combining", 64, 0, "\U0001F600 e\u0301 \u200f\u0627")


def command_replies():
    """Header lines, an empty line, the body: as the camera answers a login or a command."""
    tokens = ("S-HASH: 3f2a9c0d5e6b7a8190a1b2c3d4e5f601\nC-HASH: 0a1b2c3d4e5f60718293a4b5c6d7e8f9\n"
              "X-HASH: 99aa88bb77cc66dd55ee44ff33001122\n")
    login = {"Result": 0, "Data": {"SerialNumber": "ABCD000000000001", "ChanNum": 1, "RTSPPort": 554,
                                   "DVRType": 1, "AlarmInPortNum": 0, "AlarmOutPortNum": 0}}
    write("command_reply", "login", "HTTP/1.1 200 OK\nContent-Type: application/json\n" + tokens + "\n" +
          json.dumps(login))
    write("command_reply", "x-only", "X-HASH: 1234\n\n" + json.dumps({"Result": 0}))
    write("command_reply", "challenge", 'WWW-Authenticate: Digest realm="IPC", nonce="abc", qop="auth"\n'
          "S-HASH: old\n\n")
    write("command_reply", "refused", "\n" + json.dumps({"Result": 5, "Data": {}}))
    write("command_reply", "no-blank", "S-HASH:tight\nX-HASH: S-HASH both\n\n" + json.dumps({"Data": {}}))
    write("command_reply", "result-past-int", "\n" + json.dumps({"Result": 4294967296}))
    write("command_reply", "result-fraction", "\n" + '{"Result": 0.75}')
    write("command_reply", "not-json", "C-HASH: \x01bad\n\nnot json")


def config_export():
    """Serial number, export reply, empty line, downloaded bytes (4-byte tag and a tar)."""
    tar = b"ipc_config/" + b"\0" * 89 + b"0000644\0" + b"\0" * 400
    for kind, name in ((0, "export/ipc_config_0.tgz"), (1, "export/ipc_config_1.bin")):
        reply = json.dumps({"Result": 0, "Data": {"ExportType": kind, "FileName": name}})
        write("config_export", "camsim-%d" % kind, ("ABCD000000000001\n" + reply + "\n\n").encode() +
              b"TAG0" + tar)
    write("config_export", "rooted", "abcd0001\n" + json.dumps({"Data": {"ExportType": 1, "FileName": "/a/b.bin"}}) +
          "\n\n")
    write("config_export", "escape", "ZZ\n" + json.dumps({"Data": {"ExportType": 1, "FileName": "//evil:81/x"}}) +
          "\n\nab")
    write("config_export", "traversal", "12\n" + json.dumps({"Data": {"ExportType": 0, "FileName": "a/../../b"}}))
    write("config_export", "wrong-kind", "\u6444\u50cf\n" + json.dumps({"Data": {"ExportType": 0,
                                                                            "FileName": "x.bin"}}) + "\n\n\0")


if __name__ == "__main__":
    settings()
    label()
    language()
    replies()
    osd()
    command_replies()
    config_export()
