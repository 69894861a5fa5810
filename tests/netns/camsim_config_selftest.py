#!/usr/bin/env python3
"""Configuration groups of camsim, run by camsim-config-selftest.sh inside the netns harness.

Expects camsim started by that script: three cameras on 192.168.77.10-12, port 80,
user admin / admin123, a 2-second reboot; camera 0 with the default number of
"in progress" calibration answers, camera 1 with CAMERA1_BUSY of them, camera 2
with none and a failed calibration. Drives camsim as the station's device
configuration dialog, PTZ panel and small dialogs would, with the curl command
over HTTP Digest: every group is written and read back (and other channels or
streams keep their own values), the two streams' encoding abilities are
compared, large OSD lattices must come back byte for byte, the lens calibration
goes start -> reboot -> "in progress" -> done, and PTZ commands are found in
the request log with their bodies.

Standard library only; never uses station code. Every loop is bounded in count
and time.
"""

import base64
import json
import os
import random
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import camsim_http_selftest as http  # noqa: E402  (curl, Camera, check)

USER = "admin"
PASSWORD = "admin123"
REBOOT_SECONDS = 2  # --reboot-seconds given by the script
DEFAULT_BUSY = 2  # camsim's default "calibrationBusyPolls"
CAMERA1_BUSY = 4  # "calibrationBusyPolls" of camera 1
CAMERA2_END_STATE = 2  # "calibrationEndState" of camera 2 (which has no busy answers)
SINGLE_LATTICE_BYTES = 10240
MULTI_LATTICE_BYTES = 102400

check = http.check


def camera(index):
    return http.Camera(f"192.168.77.{10 + index}", 80, USER, PASSWORD)


def body(type_, data, ch=1, dev=None):
    envelope = {"Ch": ch, "Data": data, "Type": type_}
    if dev is not None:
        envelope["Dev"] = dev
    return json.dumps(envelope, sort_keys=True, separators=(",", ":")).encode()


def call(cam, endpoint, type_, data=None, ch=1, dev=None, max_time=10):
    """(Result, Data) of one exchange; (None, None) when the camera did not answer 200 with JSON."""
    reply = cam.post(endpoint, body(type_, data or {}, ch, dev), max_time=max_time)
    parsed = reply.json() if reply.status == 200 else None
    if not isinstance(parsed, dict):
        return None, None
    return parsed.get("Result"), parsed.get("Data")


def product_test(cam, test_type, para=None):
    return call(cam, "frmProductTest", 1, {"TestPara": para or {}, "TestType": test_type})


def read_log():
    entries = []
    with open(os.environ["CAMSIM_LOG"], "rb") as f:
        for raw in f:
            try:
                entries.append(json.loads(raw))
            except ValueError:
                pass  # a line still being written
    return entries


def requests_of(camera_index, endpoint, selector=None):
    return [e for e in read_log() if e.get("camera") == camera_index and e.get("endpoint") == endpoint
            and "method" in e and (selector is None or e.get("selector") == selector)]


def contains(whole, part):
    """Whether every key of part is in whole with an equal value (objects compared member by member)."""
    if isinstance(part, dict):
        return isinstance(whole, dict) and all(k in whole and contains(whole[k], v) for k, v in part.items())
    return whole == part


def set_then_get(cam, endpoint, written, expected=None, *, ch=1, read_type=0, write_type=1, read_data=None,
                 dev=None):
    """Writes, reads back; the read must hold expected (default: what was written). Returns the read data."""
    result, _ = call(cam, endpoint, write_type, written, ch, dev)
    check(result == 0, f"{endpoint} ch {ch}: write answered Result {result}")
    result, data = call(cam, endpoint, read_type, read_data, ch, dev)
    check(result == 0 and contains(data, written if expected is None else expected),
          f"{endpoint} ch {ch}: read back {json.dumps(data)[:300]}")
    return data


def lattice(size, seed, key_names=("BytesArray", "BytesLength")):
    raw = random.Random(seed).randbytes(size)
    text = base64.b64encode(raw).decode()
    return {key_names[0]: text, key_names[1]: size, "Width": 96 + seed % 8 * 8, "Height": 33 + seed % 5}


# ---------------------------------------------------------------------------


def check_device_tab(cam):
    result, info = call(cam, "frmGetFactoryInfo", 0)
    check(result == 0 and info and info.get("DeviceName") == "Camera-0" and info.get("Manufacturer"),
          f"factory info before a change: {info}")
    device = {"DeviceName": "Line 3 cam", "DeviceModel": "IPC-X9", "Manufacturer": "Acme Optics",
              "Country": "DE", "City": "Hamburg"}
    result, _ = product_test(cam, "LockCfg", {"DeviceInfo": device})
    check(result == 0, f"LockCfg DeviceInfo: Result {result}")
    result, info = call(cam, "frmGetFactoryInfo", 0)
    check(result == 0 and contains(info, device), f"factory info after LockCfg: {info}")
    logo = base64.b64encode(random.Random(7).randbytes(30000)).decode()
    result, _ = product_test(cam, "LockCfg", {"DeviceInfo": device, "Web": {"Logo": logo}})
    check(result == 0, f"LockCfg with a logo: Result {result}")
    result, info = call(cam, "frmGetFactoryInfo", 0)
    check(result == 0 and (info or {}).get("Web", {}).get("Logo") == logo and contains(info, device),
          "factory info does not carry the logo that was locked in")

    volumes = {"AudioInVol": 35, "AudioOutVol": 90}
    set_then_get(cam, "frmAudioPara", volumes)


def check_ptz_tab(cam):
    result, ptz = product_test(cam, "GetPtzCfg")
    check(result == 0 and ptz and ptz.get("XMaxStep") == 4096 and ptz.get("Ptz", {}).get("YMaxStep") == 1024,
          f"GetPtzCfg before a change: {ptz}")
    locked = {"ReverseMove": 2, "XMaxStep": 3600, "YMaxStep": 900}
    result, _ = product_test(cam, "LockCfg", {"Ptz": locked})
    check(result == 0, f"LockCfg Ptz: Result {result}")
    result, ptz = product_test(cam, "GetPtzCfg")
    check(result == 0 and contains(ptz, locked) and contains(ptz, {"Ptz": locked}), f"GetPtzCfg after LockCfg: {ptz}")
    # The motor dialog sets the step limits alone; the reverse setting stays.
    result, _ = product_test(cam, "MotorCfg", {"XMaxStep": 5000, "YMaxStep": 1200})
    check(result == 0, f"MotorCfg: Result {result}")
    result, ptz = product_test(cam, "GetPtzCfg")
    motor = {"ReverseMove": 2, "XMaxStep": 5000, "YMaxStep": 1200}
    check(result == 0 and contains(ptz, motor) and contains(ptz, {"Ptz": motor}), f"GetPtzCfg after MotorCfg: {ptz}")
    # The factory information is not touched by a PTZ lock.
    result, info = call(cam, "frmGetFactoryInfo", 0)
    check(result == 0 and info.get("DeviceName") == "Line 3 cam", f"factory info after a PTZ lock: {info}")


def check_light_tab(cam):
    light = {"Mode": "Ir_Warm", "Control": 3, "LightOnTime": 19 * 3600 + 30 * 60, "LightOffTime": 6 * 3600 + 15,
             "Brightness": 42}
    set_then_get(cam, "frmIotLightCfg", light)


def check_image_tab(cam):
    result, before = call(cam, "frmVideoParaEx", 0, ch=1)
    check(result == 0 and before and before.get("LightType") and "IcrLightMode" in before,
          f"frmVideoParaEx ch 1 before: {before}")
    image = {"MinorMode": 3, "SharpnessLevel": 77, "WdrType": 1, "WDMode": 60, "NRTfode": 3, "Defog": 1,
             "WhiteBalance": {"Mode": "Custom", "Gain": {"R": 200, "G": 100, "B": 50}}, "Scene": 2,
             "LightCorrectMode": 1, "LightCorrectLevel": 8, "AECompensation": {"Level": 65}, "AeRouteMode": 1,
             "GainMode": 4, "ShutterMode": 33, "ExposureLight": {"Mode": 1}, "GammaMode": 3, "FreqMode": 2}
    after = set_then_get(cam, "frmVideoParaEx", image, ch=1)
    # The light-mode fields the station reads at login survive an image save.
    check(after and after.get("LightType") == before.get("LightType")
          and after.get("IcrLightMode") == before.get("IcrLightMode"), f"light mode lost by an image save: {after}")
    # The revert after a light test writes the light-mode fields back.
    revert = {"LightType": "Warm", "IcrLightMode": 1, "IcrLightAue": 30, "DayNightMode": {"ircutOutTrig": 1}}
    after = set_then_get(cam, "frmVideoParaEx", revert, ch=1)
    check(after and after.get("SharpnessLevel") == 77, f"image fields lost by a light revert: {after}")
    result, other = call(cam, "frmVideoParaEx", 0, ch=2)
    check(result == 0 and other and other.get("SharpnessLevel") == 50 and other.get("LightType") == "Ir",
          f"frmVideoParaEx ch 2 changed by ch 1 writes: {other}")
    set_then_get(cam, "frmVideoParaEx", {"SharpnessLevel": 12, "MinorMode": 1}, ch=2)
    result, first = call(cam, "frmVideoParaEx", 0, ch=1)
    check(result == 0 and first and first.get("SharpnessLevel") == 77, f"ch 1 changed by a ch 2 write: {first}")

    result, ability = call(cam, "frmImageCapability", 0, ch=1)
    check(result == 0 and ability and all(k in ability for k in ("SupportTWDR", "SupportExposureLight",
                                                                 "SupportISPScene")),
          f"frmImageCapability: {ability}")

    effect = {"VideoEffect": {"Brightness": 61, "Contrast": 44, "Saturation": 70, "Hue": 33}}
    set_then_get(cam, "frmVideoEffect", effect, ch=2)
    result, first = call(cam, "frmVideoEffect", 0, ch=1)
    check(result == 0 and first == {"VideoEffect": {"Brightness": 50, "Contrast": 50, "Saturation": 50, "Hue": 50}},
          f"frmVideoEffect ch 1 changed by a ch 2 write: {first}")


def bitrate_kbps(name):
    name = name.lower()
    if "kbps" in name:
        return int(name.replace("kbps", ""))
    if "mbps" in name:
        return int(name.replace("mbps", "")) * 1000
    return int(name)


def check_video_encode_tab(cam):
    reports = {}
    for stream in (0, 1):
        result, report = call(cam, "frmVideoCompressAbility", 0, {"AbilityType": stream})
        check(result == 0 and isinstance(report, dict), f"ability of stream {stream}: {report}")
        report = report or {}
        reports[stream] = report
        fps = report.get("FpsRange")
        check(isinstance(fps, list) and len(fps) == 2 and 0 < fps[0] <= fps[1], f"stream {stream} FpsRange {fps}")
        resolutions = report.get("Resolution", [])
        check(len(resolutions) >= 3 and all(isinstance(r, list) and len(r) == 3 and isinstance(r[0], str)
                                            and isinstance(r[1], int) and isinstance(r[2], int) for r in resolutions),
              f"stream {stream}: resolutions {resolutions}")
        check(len({r[1] for r in resolutions}) == len(resolutions), f"stream {stream}: resolution values repeat")
        for key in ("VideoEncType", "H264PROFILE", "BitrateType", "Bitrate"):
            items = report.get(key, [])
            check(len(items) >= 2 and all(len(i) == 2 and isinstance(i[0], str) for i in items),
                  f"stream {stream}: {key} {items}")
        names = [b[0] for b in report.get("Bitrate", [])]
        try:
            kbps = [bitrate_kbps(n) for n in names]
        except ValueError:
            kbps = []
        check(kbps and kbps == sorted(kbps), f"stream {stream}: bit-rate names {names}")
    check(reports[0] != reports[1], "the two streams report the same abilities")
    main_rates = [b[0] for b in reports[0].get("Bitrate", [])]
    check(main_rates[:1] + main_rates[-1:] == ["512kbps", "8mbps"], f"main stream bit rates {main_rates}")
    check(reports[0].get("Resolution", [[None]])[0][0] != reports[1].get("Resolution", [[None]])[0][0],
          "both streams start with the same resolution")

    originals = {}
    for stream in (0, 1):
        result, current = call(cam, "frmVideoIPCSetPara", 0, {"AbilityType": stream})
        check(result == 0 and current and current.get("AbilityType") == stream,
              f"frmVideoIPCSetPara stream {stream}: {current}")
        originals[stream] = current or {}
    main = {"AbilityType": 0, "StreamType": 1, "Resolution": 16, "VideoFrameRate": 0, "VideoEncType": 0,
            "VideoH264Profile": 1, "IFrameInterval": 40, "BitrateType": 1, "VideoBitrate": -1, "Bit": 3500,
            "PicQuality": 2}
    set_then_get(cam, "frmVideoIPCSetPara", main, read_data={"AbilityType": 0})
    result, sub = call(cam, "frmVideoIPCSetPara", 0, {"AbilityType": 1})
    check(result == 0 and sub == originals[1], f"stream 1 changed by a stream 0 save: {sub}")
    second = {"AbilityType": 1, "StreamType": 0, "Resolution": 4, "VideoFrameRate": 12, "VideoEncType": 1,
              "VideoH264Profile": 0, "IFrameInterval": 24, "BitrateType": 0, "VideoBitrate": 256, "PicQuality": 0}
    set_then_get(cam, "frmVideoIPCSetPara", second, read_data={"AbilityType": 1})
    result, again = call(cam, "frmVideoIPCSetPara", 0, {"AbilityType": 0})
    check(result == 0 and contains(again, main), f"stream 0 changed by a stream 1 save: {again}")
    result, other = call(cam, "frmVideoIPCSetPara", 0, {"AbilityType": 0}, ch=2)
    check(result == 0 and other == originals[0], f"channel 2 stream 0 changed by channel 1: {other}")


def check_osd_tab(cam, cam_index):
    # Single-line: the station sends flat fields and the lattices under "OSDLattice";
    # the camera answers every field under "OSDLattice".
    fields = {"EnableDateOSD": 1, "DateOSDType": 2, "DateOSDHourType": 1, "TimeLocation": 2, "Enable": 1,
              "Text": "Line 7 cam", "TextLength": 10, "ChanNameLocation": 3, "MainStreamFontSize": 40,
              "SubStreamFontSize": 20, "FontName": "Microsoft YaHei"}
    lattices = {"Main": lattice(SINGLE_LATTICE_BYTES, 1), "Sub": lattice(SINGLE_LATTICE_BYTES, 2)}
    check(len(lattices["Main"]["BytesArray"]) == 13656, "single-line lattice is not 13656 characters")
    written = dict(fields, OSDLattice=lattices)
    set_then_get(cam, "frmSingleLineOSD", written, {"OSDLattice": dict(fields, **lattices)}, read_type=10,
                 write_type=11)
    result, other = call(cam, "frmSingleLineOSD", 10, ch=2)
    check(result == 0 and "Main" not in (other or {}).get("OSDLattice", {}), "single-line OSD leaked to channel 2")

    multi_fields = {"Enable": 1, "Text": "Line 1\n\nLine 3", "TextLength": 14, "Location": 4,
                    "MainStreamFontSize": 30, "SubStreamFontSize": 15, "FontName": "Microsoft YaHei"}
    multi = {"Main": lattice(MULTI_LATTICE_BYTES, 3), "Sub": lattice(MULTI_LATTICE_BYTES, 4)}
    check(len(multi["Main"]["BytesArray"]) == 136536, "multi-line lattice is not 136536 characters")
    written = dict(multi_fields, MultiOSDLattice=multi)
    data = set_then_get(cam, "frmMultiLineOSD", written, {"MultiOSDLattice": dict(multi_fields, **multi)},
                        read_type=10, write_type=11)
    got = (data or {}).get("MultiOSDLattice", {})
    for stream in ("Main", "Sub"):
        text = got.get(stream, {}).get("BytesArray", "")
        check(text == multi[stream]["BytesArray"], f"multi-line {stream} lattice came back with {len(text)} chars")
    sets = [e for e in requests_of(cam_index, "frmMultiLineOSD") if '"Type":11' in e.get("body", "")]
    check(sets and sets[-1].get("status") == 200 and not sets[-1].get("bodyTruncated")
          and len(sets[-1].get("body", "")) > 2 * 136536, "multi-line OSD write not logged whole")

    iot = {"MainFontSize": 30, "SubFontSize": 15, "TimeOsd": {"Format": 1, "Location": 2},
           "TitleOsd": {"FirstTitle": "Dock A", "SecondTitle": "Gate 4", "Location": 3,
                        "Lattice": {"Main": {"FirstTitle": lattice(SINGLE_LATTICE_BYTES, 5, ("Data", "Length")),
                                             "SecondTitle": lattice(SINGLE_LATTICE_BYTES, 6, ("Data", "Length"))},
                                    "Sub": {"FirstTitle": lattice(SINGLE_LATTICE_BYTES, 7, ("Data", "Length")),
                                            "SecondTitle": lattice(SINGLE_LATTICE_BYTES, 8, ("Data", "Length"))}}}}
    data = set_then_get(cam, "frmIotOsdCfg", iot)
    # What the station does not send (the enable switches) keeps its value.
    check(data and data.get("TimeOsd", {}).get("Enable") == 1 and data.get("TitleOsd", {}).get("Enable") == 1,
          f"IoT OSD lost its enable switches: {json.dumps(data)[:200]}")


def check_network_tab(cam):
    result, network = call(cam, "frmNetworkSettings", 0)
    check(result == 0 and network and network.get("DVRIP") == cam.base.split("//")[1].split(":")[0],
          f"frmNetworkSettings: {network}")
    # The dialog sends the last reply back with its changes; the camera keeps them (it does not move).
    changed = dict(network or {}, UseDhcp=0, DVRIPMask="255.255.255.0", GatewayIpAddr="192.168.77.254",
                   DnsServer1IpAddr="192.168.77.53", DnsServer2IpAddr="192.168.77.54")
    set_then_get(cam, "frmNetworkSettings", changed)
    set_then_get(cam, "frmOnvifPara", {"adaptiveIp": 0, "Timeout": 120})
    data = set_then_get(cam, "frmThirdPartyProtocols", {"HK": {"Enable": 1}})
    check(data and data.get("HK", {}).get("Supported") is True, f"third-party switch lost Supported: {data}")


def check_small_dialogs(cam):
    res = [{"Id": 8, "Name": "doorbell", "AudioDataType": 1,
            "AudioData": base64.b64encode(random.Random(9).randbytes(50000)).decode()}]
    set_then_get(cam, "frmAudioAlarmCfg", {"ResList": res}, dev=1)
    custom = {"UploadType": 1, "AudioDataType": 1, "AudioData": base64.b64encode(b"RIFF....WAVE").decode(),
              "AudioDataMd5": "0123456789abcdef0123456789abcdef"}
    set_then_get(cam, "frmIotSetCustomAudio", custom, dev=1)


def check_ptz_commands(cam, cam_index):
    sent = [
        ("frmProductTest", {"TestPara": {"Cmd": 3, "Speed": 10}, "TestType": "Ptz"}),
        ("frmProductTest", {"TestPara": {"Cmd": 0, "Speed": 10}, "TestType": "Ptz"}),
        ("frmPTZControl", {"Cmd": 25, "IsStop": 0, "Speed": 7}),
        ("frmPTZControl", {"Cmd": 11, "IsStop": 1, "Speed": 0}),
        ("frmProductTest", {"TestPara": {"OperationType": "Set", "PresetNo": 17}, "TestType": "Preset"}),
        ("frmProductTest", {"TestPara": {"OperationType": "Call", "PresetNo": 250}, "TestType": "Preset"}),
        ("frmAutoLensCorrection", {}),
    ]
    for endpoint, data in sent:
        result, _ = call(cam, endpoint, 1, data)
        check(result == 0, f"{endpoint} {data}: Result {result}")
    logged = []
    for e in read_log():
        if e.get("camera") == cam_index and e.get("endpoint") in ("frmProductTest", "frmPTZControl",
                                                                   "frmAutoLensCorrection"):
            try:
                envelope = json.loads(e.get("body", ""))
            except ValueError:
                continue
            data = envelope.get("Data", {})
            if e["endpoint"] != "frmProductTest" or data.get("TestType") in ("Ptz", "Preset"):
                logged.append((e["endpoint"], data))
    check(logged[-len(sent):] == sent, f"PTZ commands in the log: {logged[-len(sent):]}")


def wait_refused(cam, seconds):
    return http.wait_until(lambda: http.refused(cam), seconds)


def wait_back(cam, seconds):
    return http.wait_until(lambda: not http.refused(cam), seconds)


def check_calibration(cam, cam_index, busy, end_state):
    result, state = call(cam, "frmBinocularAdjust", 0)
    check(result == 0 and state == {"AdjustState": 3}, f"camera {cam_index}: state before calibrating: {state}")
    result, _ = call(cam, "frmBinocularAdjust", 1)
    check(result == 0, f"camera {cam_index}: calibration start answered Result {result}")
    check(wait_refused(cam, 3), f"camera {cam_index}: no reboot after the calibration start")
    check(wait_back(cam, REBOOT_SECONDS + 5), f"camera {cam_index}: not back after the calibration reboot")
    check(any(e.get("event") == "reboot" and e.get("camera") == cam_index and e.get("detail") == "calibration"
              for e in read_log()), f"camera {cam_index}: no reboot event for the calibration")
    check(cam.login().status == 200, f"camera {cam_index}: login after the calibration reboot")
    answers = []
    for _ in range(busy + 3):
        result, state = call(cam, "frmBinocularAdjust", 0)
        answers.append((result, (state or {}).get("AdjustState")))
    expected = [(1, 1)] * busy + [(0, end_state)] * 3
    check(answers == expected, f"camera {cam_index}: state answers {answers}, expected {expected}")
    # Each curl request is logged twice: its Digest challenge (401), then the answer.
    notes = [e.get("note") for e in requests_of(cam_index, "frmBinocularAdjust") if e["status"] == 200][-(busy + 3):]
    check(notes == ["calibrating"] * busy + ["calibrated"] + [None, None],
          f"camera {cam_index}: log notes {notes}")


def main():
    cams = [camera(i) for i in range(3)]
    for i, cam in enumerate(cams):
        reply = cam.login()
        if not check(reply.status == 200, f"camera {i}: login status {reply.status}"):
            print("camsim-config-selftest: cameras unreachable", file=sys.stderr)
            return 1
    check_device_tab(cams[0])
    check_ptz_tab(cams[0])
    check_light_tab(cams[0])
    check_image_tab(cams[0])
    check_video_encode_tab(cams[0])
    check_osd_tab(cams[0], 0)
    check_network_tab(cams[0])
    check_small_dialogs(cams[0])
    check_ptz_commands(cams[0], 0)
    # Settings survive a reboot; the session does not.
    check_calibration(cams[0], 0, DEFAULT_BUSY, 3)
    result, volumes = call(cams[0], "frmAudioPara", 0)
    check(result == 0 and volumes == {"AudioInVol": 35, "AudioOutVol": 90}, f"volumes after a reboot: {volumes}")
    check_calibration(cams[1], 1, CAMERA1_BUSY, 3)
    check_calibration(cams[2], 2, 0, CAMERA2_END_STATE)
    # Another camera's groups were never touched.
    result, info = call(cams[1], "frmGetFactoryInfo", 0)
    check(result == 0 and info.get("DeviceName") == "Camera-1", f"camera 1 factory info: {info}")

    print(f"camsim-config-selftest: {http.checks - len(http.failures)}/{http.checks} checks passed")
    return 1 if http.failures else 0


if __name__ == "__main__":
    sys.exit(main())
