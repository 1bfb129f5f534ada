#!/usr/bin/env python3
"""Checks a composed stream with ffprobe (an outside oracle): services with
their names and providers, the PIDs of each service, and the durations of
the video and audio streams must agree with the composer's manifest.

    check_ffprobe.py --ffprobe /usr/bin/ffprobe STREAM.ts
"""
import argparse
import json
import subprocess
import sys


def manifest(path):
    m = {"services": [], "streams": []}
    for line in open(path + ".manifest", encoding="utf-8"):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "service":
            f = dict(p.split("=", 1) for p in parts[2:])
            f["sid"] = int(parts[1])
            m["services"].append(f)
        elif parts[0] == "stream":
            m["streams"].append(dict(p.split("=", 1) for p in parts[1:]))
        elif parts[0] == "pid_change":
            f = dict(p.split("=", 1) for p in parts[2:])
            m["pid_change"] = (int(parts[1]), int(f["from"]), int(f["to"]))
        elif len(parts) == 2:
            m[parts[0]] = parts[1]
    return m


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ffprobe", default="ffprobe")
    ap.add_argument("stream")
    a = ap.parse_args()
    m = manifest(a.stream)
    out = subprocess.run([a.ffprobe, "-v", "error", "-show_programs", "-show_streams", "-of", "json", a.stream],
                         check=True, capture_output=True, text=True).stdout
    probe = json.loads(out)
    errors = []
    progs = {p["program_num"]: p for p in probe.get("programs", [])}
    if sorted(progs) != sorted(s["sid"] for s in m["services"]):
        errors.append("services: ffprobe %s, composer %s" % (sorted(progs), [s["sid"] for s in m["services"]]))
    dur_ms = int(m["duration_ms"])
    for s in m["services"]:
        p = progs.get(s["sid"])
        if not p:
            continue
        tags = p.get("tags", {})
        if tags.get("service_name") != s["name"].replace("_", " "):
            errors.append("service %d name %r" % (s["sid"], tags.get("service_name")))
        if tags.get("service_provider") != s["provider"].replace("_", " "):
            errors.append("service %d provider %r" % (s["sid"], tags.get("service_provider")))
        change = m.get("pid_change")
        moved = change and change[0] == s["sid"]
        # After a PID change the PMT names the new video PID, which also
        # carries the PCR; ffprobe lists the old one too.
        pcr = change[2] if moved else int(s["pcr"])
        if p["pmt_pid"] != int(s["pmt"]) or p["pcr_pid"] != pcr:
            errors.append("service %d PMT/PCR PID %d/%d" % (s["sid"], p["pmt_pid"], p["pcr_pid"]))
        want = {int(x) for x in s["audio"].split(",")}
        for k in ("video", "teletext", "subtitle"):
            if int(s[k]):
                want.add(int(s[k]))
        if moved:
            want.add(change[2])
        got = {int(st["id"], 16) for st in p["streams"]}
        if got != want:
            errors.append("service %d PIDs ffprobe %s, composer %s" % (s["sid"], sorted(got), sorted(want)))
        for st in p["streams"]:
            if st["codec_type"] not in ("video", "audio") or (moved and st["codec_type"] == "video"):
                continue
            d = float(st.get("duration", 0)) * 1000
            if abs(d - dur_ms) > 100:
                errors.append("PID 0x%s duration %.0f ms, composed %d ms" % (st["id"], d, dur_ms))
    if errors:
        print("\n".join(errors))
        return 1
    print("ffprobe agrees: %d services" % len(progs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
