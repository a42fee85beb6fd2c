printf 'this is not a zarvin stream at all' > junk.zrv
refused -l junk.zrv "not a .zrv stream"
: > empty.zrv
refused empty.zrv "not a .zrv stream"
