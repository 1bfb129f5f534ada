#!/usr/bin/env python3
"""Writes what ffprobe (an outside oracle) finds of a transport stream's
video and audio streams, one line each:

    pid=256 kind=video first=963000 last=1319400 duration_ts=360000 frame_ticks=3600

first: PTS of the first packet in file order; last: the highest PTS;
duration_ts: ffprobe's stream duration; frame_ticks: 90 kHz ticks a frame.

    ffprobe_pts.py --ffprobe /usr/bin/ffprobe STREAM.ts OUT
"""
import argparse
import json
import subprocess


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ffprobe", default="ffprobe")
    ap.add_argument("stream")
    ap.add_argument("out")
    a = ap.parse_args()
    out = subprocess.run([a.ffprobe, "-v", "error", "-show_entries",
                          "stream=index,id,codec_type,duration_ts,r_frame_rate:packet=stream_index,pts",
                          "-of", "json", a.stream], check=True, capture_output=True, text=True).stdout
    j = json.loads(out)
    first, last = {}, {}
    for p in j.get("packets", []):
        if "pts" not in p:
            continue
        i, t = p["stream_index"], int(p["pts"])
        first.setdefault(i, t)
        last[i] = max(last.get(i, t), t)
    lines = []
    for s in j["streams"]:
        i = s["index"]
        if s.get("codec_type") not in ("video", "audio") or i not in first:
            continue
        num, den = (int(x) for x in s.get("r_frame_rate", "0/1").split("/"))
        frame = 90000 * den // num if num else 0
        lines.append("pid=%d kind=%s first=%d last=%d duration_ts=%s frame_ticks=%d" % (
            int(s["id"], 16), s["codec_type"], first[i], last[i], s.get("duration_ts", "0"), frame))
    with open(a.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
