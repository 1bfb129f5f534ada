#!/bin/bash
# Makes the decoder's test streams and their reference decodes:
#   make_streams.sh OUTDIR
# For each stream NAME: NAME.es (elementary video), NAME.ps (program stream),
# NAME.ts (transport stream, MPEG-2 only), and NAME.ref, libmpeg2's own
# decode of the elementary stream (mpeg2dec's PGM frames: coded width, luma
# rows, then U and V rows side by side).
set -euo pipefail
OUT="${1:?outdir}"
HERE="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$OUT"
cd "$OUT"

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
src() {  # src SIZE RATE FRAMES
  echo -f lavfi -i "testsrc2=size=$1:rate=$2" -frames:v "$3" -pix_fmt yuv420p -an
}

# name | encoder options | elementary format
ff $(src 352x288 25 9) -c:v mpeg1video -g 6 -bf 2 -b:v 1500k -f mpeg1video m1_352p.es
ff -fflags +genpts -f mpegvideo -i m1_352p.es -c copy -f mpeg m1_352p.ps
ff $(src 720x576 25 12) -c:v mpeg2video -flags +ilme+ildct -top 1 -g 6 -bf 2 -b:v 6M -f mpeg2video m2_720i.es
ff $(src 704x480 30000/1001 8) -c:v mpeg2video -g 4 -bf 1 -b:v 5M -f mpeg2video m2_704p.es
ff $(src 702x576 25 6) -c:v mpeg2video -g 3 -bf 1 -b:v 5M -f mpeg2video m2_702p.es
ff $(src 1920x1080 25 5) -c:v mpeg2video -flags +ilme+ildct -top 0 -g 4 -bf 1 -b:v 15M -f mpeg2video m2_1920i.es
python3 "$HERE/make_field_stream.py" m2_fields.es
for s in m2_720i m2_704p m2_1920i; do
  ff -fflags +genpts -f mpegvideo -i $s.es -c copy -f vob $s.ps
  ff -fflags +genpts -f mpegvideo -i $s.es -c copy -f mpegts -mpegts_start_pid 0x100 $s.ts
done
# Line-21 captions in the user data after each GOP header, and what ffmpeg's
# caption decoder reads of them.
ff $(src 352x288 25 60) -c:v mpeg2video -g 2 -bf 0 -b:v 2M -f mpeg2video m2_cc.in
python3 "$HERE/make_caption_stream.py" m2_cc.in m2_cc.es
rm m2_cc.in
ff -f lavfi -i "movie=m2_cc.es[out0+subcc]" -map 0:s -f srt m2_cc.srt
# A size change with no end code between the sequences.
cat m2_720i.es m2_704p.es >m2_change.es
for es in *.es; do
  mpeg2dec -o pgmpipe "$es" >"${es%.es}.ref" 2>/dev/null
done
touch streams.stamp
