echo data > exists
zarvin -c exists > exists.zrv
zarvin -f -d -o exists.zrv exists.zrv
