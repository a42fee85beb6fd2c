# A name that is not UTF-8 keeps the JSON valid: each stray byte is U+FFFD.
cp "$CLI_DATA/text.zrv" "$(printf 'caf\xe9\xff.zrv')"
cp "$CLI_DATA/text.zrv" "$(printf 'caf\xc3\xa9.zrv')"
zarvin -l --json caf*.zrv > list.json
python3 -c '
import json, sys
names = sorted(f["name"] for f in json.load(open("list.json", encoding="utf-8"))["files"])
sys.exit(names != ["caf\u00e9.zrv", "caf\ufffd\ufffd.zrv"])' || fail "-l --json: $(cat -v list.json)"
