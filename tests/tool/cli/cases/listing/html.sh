# -l --html's page opened in a real browser (Debian's headless chromium): it renders, its
# strips are drawn (the screenshot holds the kinds' colours, not a blank page), and it asks
# for nothing outside itself.
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || skip "needs chromium (scripts/deps test)"
command -v gzip >/dev/null || skip "needs gzip (scripts/deps test)"
# A segment each of text, random bytes and bytes made by a rule.
"$WRITE_DATA" text "$SEG" t
"$WRITE_DATA" random "$SEG" r
"$WRITE_DATA" formula "$SEG" f
cat t r f > four
zarvin -c four > four.zrv
printf 'x' | zarvin -c > 'odd <name> & "q".zrv'
gzip -c four > four.gz
zarvin -l --html four.zrv 'odd <name> & "q".zrv' four.gz > page.html || fail "zarvin -l --html failed"
grep -q '<svg' page.html || fail "the page has no picture"
grep -q "<title>segment 2 (frame 1): offset $SEG, $SEG bytes stored as $SEG (ratio 1.000), kind stored, coded as stored</title>" page.html ||
  fail "no hover text"
grep -qi 'http\|src=\|<link\|<script\|@import\|url(' page.html && fail "the page refers to something outside itself"
grep -qF 'odd &lt;name&gt; &amp; &quot;q&quot;.zrv' page.html || fail "the file name is not escaped"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
       --disable-sync --user-data-dir="$PWD/profile")
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$PWD/page.html" > dom.html 2>browser.err ||
  fail "chromium could not load the page: $(tail -n 3 browser.err)"
grep -q '<svg' dom.html || fail "chromium's document has no svg"
timeout 60 "$browser" "${flags[@]}" --window-size=1100,700 --screenshot="$PWD/shot.png" "file://$PWD/page.html" \
  >/dev/null 2>>browser.err || fail "chromium took no screenshot: $(tail -n 3 browser.err)"
# The screenshot holds the colours of plain (blue), stored (red) and formula (yellow) in
# blocks of their own: the strips were drawn.
python3 - shot.png <<'PY' || fail "the screenshot does not show the strips"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat, width, height, ctype = 8, b"", 0, 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and ctype in (2, 6), (depth, ctype)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
bpp = 3 if ctype == 2 else 4
stride = width * bpp
rows, prev = [], bytearray(stride)
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    prev = line
counts = {}
for line in rows:
    for x in range(0, stride, bpp):
        px = line[x:x + 3]
        counts[px] = counts.get(px, 0) + 1
want = {bytes.fromhex("4e79a7"): "plain", bytes.fromhex("e15759"): "stored", bytes.fromhex("edc948"): "formula"}
missing = [name for colour, name in want.items() if counts.get(colour, 0) < 500]
if missing:
    sys.exit("missing colours: " + ", ".join(missing))
PY

